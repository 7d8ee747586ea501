#include "platform/PageFit.h"

#include <algorithm>
#include <cstring>
#include <utility>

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

namespace {

// Where row `now` differs from `was`, both `width` 16-bit pixels: [x0, x1],
// or false when they are the same.
bool DifferentSpan(const uint8_t* now, const uint8_t* was, int width, int& x0, int& x1)
{
    const size_t bytes = static_cast<size_t>(width) * 2;
    if (std::memcmp(now, was, bytes) == 0)
        return false;
    // Eight bytes (four pixels) at a time from either end, then the pixels.
    const size_t words = bytes / 8;
    auto word = [](const uint8_t* p, size_t i) {
        uint64_t v;
        std::memcpy(&v, p + i * 8, 8);
        return v;
    };
    auto pixel = [](const uint8_t* p, int x) {
        uint16_t v;
        std::memcpy(&v, p + static_cast<size_t>(x) * 2, 2);
        return v;
    };
    size_t lo = 0;
    while (lo < words && word(now, lo) == word(was, lo))
        ++lo;
    x0 = static_cast<int>(lo * 4);
    while (x0 < width && pixel(now, x0) == pixel(was, x0))
        ++x0;
    x1 = width - 1;
    // Whole words from the right end only where the row is made of them.
    if (bytes % 8 == 0) {
        size_t hi = words;
        while (hi > lo + 1 && word(now, hi - 1) == word(was, hi - 1))
            --hi;
        x1 = std::min(x1, static_cast<int>(hi * 4) - 1);
    }
    while (x1 > x0 && pixel(now, x1) == pixel(was, x1))
        --x1;
    return true;
}

}  // namespace

std::vector<PageArea> ChangedAreas(const uint8_t* page, int pitch, int width, int rows, int bandRows,
                                   std::vector<uint8_t>& shown, const PageChanges* only)
{
    std::vector<PageArea> areas;
    if (width <= 0 || rows <= 0)
        return areas;
    const size_t rowBytes = static_cast<size_t>(width) * 2;
    if (shown.size() != rowBytes * static_cast<size_t>(rows)) {
        shown.resize(rowBytes * static_cast<size_t>(rows));
        for (int y = 0; y < rows; ++y)
            std::memcpy(&shown[static_cast<size_t>(y) * rowBytes], page + static_cast<size_t>(y) * pitch, rowBytes);
        areas.push_back(PageArea{0, 0, width, rows});
        return areas;
    }
    if (only && (only->rows.empty() || only->tileW <= 0 || only->tileH <= 0))
        only = nullptr;
    const int band = only ? only->tileH : std::max(1, bandRows);
    // The stretches of a band to compare: all of it, or each run of tiles.
    std::vector<std::pair<int, int>> runs;
    for (int top = 0, index = 0; top < rows; top += band, ++index) {
        const int bottom = std::min(rows, top + band);
        runs.clear();
        if (!only) {
            runs.emplace_back(0, width);
        } else if (static_cast<size_t>(index) < only->rows.size()) {
            ForEachRun(only->rows[static_cast<size_t>(index)], [&](int first, int count) {
                const int from = first * only->tileW;
                if (from < width)
                    runs.emplace_back(from, std::min(width, (first + count) * only->tileW));
            });
        }
        for (const auto& [from, to] : runs) {
            int left = to, right = -1, firstRow = -1, lastRow = -1;
            for (int y = top; y < bottom; ++y) {
                const uint8_t* now = page + static_cast<size_t>(y) * pitch + static_cast<size_t>(from) * 2;
                uint8_t* was = &shown[static_cast<size_t>(y) * rowBytes + static_cast<size_t>(from) * 2];
                int x0 = 0, x1 = 0;
                if (!DifferentSpan(now, was, to - from, x0, x1))
                    continue;
                std::memcpy(was + static_cast<size_t>(x0) * 2, now + static_cast<size_t>(x0) * 2,
                            static_cast<size_t>(x1 - x0 + 1) * 2);
                left = std::min(left, from + x0);
                right = std::max(right, from + x1);
                if (firstRow < 0)
                    firstRow = y;
                lastRow = y;
            }
            if (firstRow >= 0)
                areas.push_back(PageArea{left, firstRow, right - left + 1, lastRow - firstRow + 1});
        }
    }
    return areas;
}

}  // namespace platform
