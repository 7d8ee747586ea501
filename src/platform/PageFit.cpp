#include "platform/PageFit.h"

#include <algorithm>
#include <cstring>

namespace platform {

namespace {

// Room left on the desktop around a window that opens at its own choice of
// factor: a frame on either side, a title bar and a little air.
constexpr int kFrameRoomX = 32;
constexpr int kFrameRoomY = 64;

}  // namespace

int WholeScale(int areaW, int areaH, int pageW, int pageH)
{
    if (pageW <= 0 || pageH <= 0)
        return 1;
    return std::max(1, std::min(areaW / pageW, areaH / pageH));
}

PagePlacement PlacePage(int areaW, int areaH, int pageW, int pageH)
{
    PagePlacement at;
    at.scale = WholeScale(areaW, areaH, pageW, pageH);
    // A page larger than the area keeps its top left corner in view.
    at.x = std::max(0, (areaW - pageW * at.scale) / 2);
    at.y = std::max(0, (areaH - pageH * at.scale) / 2);
    return at;
}

bool AreaToPage(const PagePlacement& at, int pageW, int pageH, int ax, int ay, int& px, int& py)
{
    const int scale = std::max(1, at.scale);
    // Floor division: a point one pixel left of the page is outside, not at 0.
    auto floorDiv = [](int a, int b) { return a >= 0 ? a / b : -((-a + b - 1) / b); };
    const int x = floorDiv(ax - at.x, scale);
    const int y = floorDiv(ay - at.y, scale);
    px = std::clamp(x, 0, std::max(0, pageW - 1));
    py = std::clamp(y, 0, std::max(0, pageH - 1));
    return x == px && y == py;
}

int OpeningScale(int usableW, int usableH, int pageW, int pageH, int wanted)
{
    if (wanted > 0)
        return std::min(wanted, WholeScale(usableW, usableH, pageW, pageH));
    return WholeScale(usableW - kFrameRoomX, usableH - kFrameRoomY, pageW, pageH);
}

void ChangedRows(const uint8_t* page, int pitch, int rowBytes, int rows, std::vector<uint8_t>& shown, int& first,
                 int& last)
{
    const size_t row = static_cast<size_t>(rowBytes);
    first = 0;
    last = rows - 1;
    if (shown.size() != row * static_cast<size_t>(rows)) {
        shown.resize(row * static_cast<size_t>(rows));
    } else {
        auto same = [&](int y) {
            return std::memcmp(page + static_cast<size_t>(y) * pitch, &shown[static_cast<size_t>(y) * row], row) == 0;
        };
        while (first < rows && same(first))
            ++first;
        if (first == rows) {
            last = first - 1;
            return;
        }
        while (last > first && same(last))
            --last;
    }
    for (int y = first; y <= last; ++y)
        std::memcpy(&shown[static_cast<size_t>(y) * row], page + static_cast<size_t>(y) * pitch, row);
}

}  // namespace platform
