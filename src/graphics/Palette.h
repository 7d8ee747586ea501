#pragma once
// A colour table: Count entries of red, green, blue.

#include <cstdint>
#include <vector>

class CFile;


class CPalette {
public:
    // 256 entries, all black.
    CPalette();
    CPalette(const CPalette& other) = default;
    CPalette& operator=(const CPalette& other) = default;
    ~CPalette() = default;

    // Drops the old entries; `count` black entries (0: no entries at all).
    void Resize(int count);
    int GetCount() const { return count_; }
    bool SetColor(int index, int red, int green, int blue);
    uint8_t GetRed(int index) const;
    uint8_t GetGreen(int index) const;
    uint8_t GetBlue(int index) const;
    // The entry as 0xRRGGBB (0 when the index is outside the table).
    uint32_t GetRGB(int index) const;
    // Index of the exact colour, else of the nearest one that is close enough, else 0.
    int FindColor(uint32_t rgb) const;
    // Reads a 768-byte palette block from the current position of an open file.
    bool LoadAt(CFile* file);

    const uint8_t* Entries() const { return entries_.empty() ? nullptr : entries_.data(); }

private:
    std::vector<uint8_t> entries_;
    int count_ = 0;
};
