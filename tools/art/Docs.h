#pragma once
// Overview pictures of a set for the documentation (PNG).

#include <string>
#include <vector>

#include "Paint.h"

namespace art {

bool WriteSheetOverview(const Sheet& sheet, const std::string& path);
bool WriteTileOverview(const Pixels& tiles, int columns, const std::string& path);
bool WritePlayfield(const Pixels& background, const Pixels& tracks, const Pixels& sidebar,
                    const std::vector<Sheet>& sheets, int columns, const std::string& path);

// Lays pictures over each other (keyed ones with their key clear) and saves the result.
struct Layer {
    const Pixels* pixels;
    int sx, sy, w, h;  // area of the picture
    int x, y;          // where it goes
};
bool WriteLayers(int width, int height, const std::vector<Layer>& layers, const std::string& path);

}  // namespace art
