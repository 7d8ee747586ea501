#pragma once
// Where the page sits in a window or on the screen: scaled by the largest
// whole factor that fits, centred, with black borders around it. Whole
// factors keep every page pixel a sharp square; the same placement serves
// drawing and turning pointer positions back into page positions.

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

// Which parts of a page may differ from the page presented before it: a word
// of bits per row of tiles of tileW x tileH pixels, bit i for the tile at
// column i. No rows: it may differ anywhere. It holds only against the
// present before of the same source.
struct PageChanges {
    const void* source = nullptr;  // the page, which must be the one presented last
    int tileW = 0, tileH = 0;
    std::vector<uint64_t> rows;
};

// What draws the page tells the display, just before presenting it, where it
// may have changed; the display takes that with the page (and an untaken one
// is replaced by the next).
void HintPresent(PageChanges changes);
PageChanges TakePresentHint();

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
