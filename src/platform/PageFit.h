#pragma once
// Where the page sits in a window or on the screen: scaled by the largest
// whole factor that fits, centred, with black borders around it. Whole
// factors keep every page pixel a sharp square; the same placement serves
// drawing and turning pointer positions back into page positions.

#include "platform/Platform.h"

#include <bit>
#include <cstdint>
#include <vector>

namespace platform {

struct PagePlacement {
    int x = 0, y = 0;  // top left corner of the page in the area
    int scale = 1;     // whole factor, at least 1
};

// The largest whole factor at which a page fits an area; at least 1, so an
// area smaller than the page shows its top left part.
int WholeScale(int areaW, int areaH, int pageW, int pageH);

// The page at WholeScale, centred in the area.
PagePlacement PlacePage(int areaW, int areaH, int pageW, int pageH);

// A point of the area -> the page point under it, clamped to the page.
// Returns false when the point lies in the border around the page.
bool AreaToPage(const PagePlacement& at, int pageW, int pageH, int ax, int ay, int& px, int& py);

// The factor a window opens at on a desktop whose usable area (without
// panels) is usableW x usableH: `wanted` when it fits there, else the largest
// that does (at least 1). With wanted = 0 the largest that fits comfortably,
// leaving room for the window's frame and title.
int OpeningScale(int usableW, int usableH, int pageW, int pageH, int wanted);

// The rows of a page (`rows` rows of `rowBytes` bytes, `pitch` apart) that
// differ from `shown`, the page as last put on the screen, which is then
// brought up to date: [first, last], or first > last when none differs. A
// `shown` of another size (the first frame) makes every row new.
void ChangedRows(const uint8_t* page, int pitch, int rowBytes, int rows, std::vector<uint8_t>& shown, int& first,
                 int& last);

struct PageArea {
    int x = 0, y = 0, w = 0, h = 0;  // in page pixels
};

// Calls run(first, count) for each run of set bits in `bits`, lowest first.
template <class F>
void ForEachRun(uint64_t bits, F&& run)
{
    while (bits) {
        const int first = std::countr_zero(bits);
        const int count = std::countr_one(bits >> first);
        run(first, count);
        bits = first + count >= 64 ? 0 : bits & (~uint64_t(0) << (first + count));
    }
}

// The parts of a page of 16-bit pixels (`width` x `rows`, rows `pitch` bytes
// apart) that differ from `shown`, which is then brought up to date: the page
// is cut into bands of `bandRows` rows, and each band with a change gives one
// area, as wide as the changed pixels of its rows. With `only` (whose tile
// height is then the band), just its tiles are compared, and each run of them
// in a band gives its own area. A `shown` of another size (the first frame)
// makes the whole page one area.
std::vector<PageArea> ChangedAreas(const uint8_t* page, int pitch, int width, int rows, int bandRows,
                                   std::vector<uint8_t>& shown, const PageChanges* only = nullptr);

}  // namespace platform
