#include "graphics/Palette.h"

#include "util/DebugLog.h"
#include "util/Stream.h"

#include <cstdlib>

CPalette::CPalette() { Resize(256); }

void CPalette::Resize(int count) {
    if (count < 0) count = 0;
    entries_.assign(size_t(count) * 3, 0);
    count_ = count;
}

bool CPalette::SetColor(int index, int red, int green, int blue) {
    if (entries_.empty()) {
        DebugLog("Fehler: CPalette.SetColor Keine Palette da.");
        return false;
    }
    if (index < 0 || index >= count_) {
        DebugLog("CPalette::SetColor Index out of bounds (%d>%d)\n", index, count_);
        return false;
    }
    entries_[size_t(index) * 3] = uint8_t(red);
    entries_[size_t(index) * 3 + 1] = uint8_t(green);
    entries_[size_t(index) * 3 + 2] = uint8_t(blue);
    return true;
}

// The caller is meant to stay below Count; an index outside the table reads
// as black instead of running past the entries.
uint8_t CPalette::GetRed(int index) const {
    if (entries_.empty()) {
        DebugLog("Fehler: CPalette.GetRed Keine Palette da.");
        return 0;
    }
    return (index >= 0 && index < count_) ? entries_[size_t(index) * 3] : 0;
}

uint8_t CPalette::GetGreen(int index) const {
    if (entries_.empty()) {
        DebugLog("Fehler: CPalette.GetGreen Keine Palette da.");
        return 0;
    }
    return (index >= 0 && index < count_) ? entries_[size_t(index) * 3 + 1] : 0;
}

uint8_t CPalette::GetBlue(int index) const {
    if (entries_.empty()) {
        DebugLog("Fehler: CPalette.GetBlue Keine Palette da.");
        return 0;
    }
    return (index >= 0 && index < count_) ? entries_[size_t(index) * 3 + 2] : 0;
}

uint32_t CPalette::GetRGB(int index) const {
    if (index < 0 || index >= count_) return 0;
    const uint8_t* e = &entries_[size_t(index) * 3];
    return (uint32_t(e[0]) << 16) | (uint32_t(e[1]) << 8) | e[2];
}

int CPalette::FindColor(uint32_t rgb) const {
    const int r = (rgb >> 16) & 0xFF, g = (rgb >> 8) & 0xFF, b = rgb & 0xFF;
    for (int i = 0; i < count_; ++i) {
        const uint8_t* e = &entries_[size_t(i) * 3];
        if (e[0] == r && e[1] == g && e[2] == b) return i;
    }
    // Nearest colour, but only when it is reasonably close; far away colours
    // fall back to entry 0 rather than to some arbitrary neighbour.
    int best = 0;
    int bestDistance = 945;
    for (int i = 0; i < count_; ++i) {
        const uint8_t* e = &entries_[size_t(i) * 3];
        const int d = 3 * (std::abs(e[0] - r) + std::abs(e[1] - g) + std::abs(e[2] - b));
        if (d < bestDistance) {
            bestDistance = d;
            best = i;
        }
    }
    return best;
}

bool CPalette::LoadAt(CFile* file) {
    if (!file || !file->IsOpen()) {
        DebugLog("Fehler: CPalette.LoadAt Could'nt load Palette.");
        return false;
    }
    Resize(256);
    // A short file leaves the remaining entries black.
    file->Read(entries_.data(), unsigned(entries_.size()));
    return true;
}
