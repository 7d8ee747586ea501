#pragma once
// PNG pictures of the page, for players to share: 8-bit RGB, compressed with
// a small deflate of our own (fixed codes, matches found through a hash
// chain), so the game needs no compression library.

#include <cstdint>
#include <string>
#include <vector>

class CGfxPage;

// A whole PNG file of `width` x `height` pixels; `rgb` holds 3 bytes per
// pixel, rows top down. Empty for a size of 0 or a buffer of the wrong size.
std::vector<uint8_t> EncodePng(int width, int height, const std::vector<uint8_t>& rgb);

// The page's pixels as 8-bit RGB, each pixel repeated `scale` times across
// and down. Empty for depths other than 15, 16, 24 and 32 or a scale below 1.
std::vector<uint8_t> PageRgb(const CGfxPage& page, int scale);

// Writes the page `scale` times its size as a PNG file through
// SaveFileSafely; false (with the reason in the log) when it cannot.
bool SavePagePng(const CGfxPage& page, int scale, const std::string& path);
