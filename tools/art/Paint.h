#pragma once
// Shared pieces of the art builder: the named palette every drawing uses, a
// few cairo shorthands, the pixel buffer that leaves cairo, and the sprite
// sheet that collects animation frames and remembers where each one landed.

#include <cairo.h>

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace art {

// Sprites, tiles and skin pieces are keyed with this colour.
constexpr uint32_t kColourKey = 0xFF00FF;

// Colours by name, read from a palette file of "name #rrggbb" lines. The set
// variants differ only in their palette file, so every drawing asks for
// colours by role ("brass", "outline", ...), never by value.
class Palette {
public:
    bool Load(const std::string& path);
    uint32_t Get(const std::string& name) const;

private:
    std::map<std::string, uint32_t> colours_;
};

// The palette the drawing functions use; set once per set being built.
void UsePalette(const Palette* palette);
uint32_t C(const char* name);

// cairo shorthands.
void SetRgb(cairo_t* cr, uint32_t rgb, double alpha = 1.0);
void Colour(cairo_t* cr, const char* name, double alpha = 1.0);
void Ellipse(cairo_t* cr, double cx, double cy, double rx, double ry);
void RoundRect(cairo_t* cr, double x, double y, double w, double h, double r);
// Fills the current path with a palette colour and outlines it.
void FillOutline(cairo_t* cr, const char* fill, double width = 1.5, const char* line = "outline");
// Fills the current path with a vertical three-stop gradient.
void FillVertical(cairo_t* cr, double y0, double y1, const char* top, const char* mid, const char* bottom);
void FillHorizontal(cairo_t* cr, double x0, double x1, const char* left, const char* mid, const char* right);
// A round cartoon eye looking towards (lookX, lookY) in -1..1.
void Eye(cairo_t* cr, double cx, double cy, double r, double lookX, double lookY,
         const char* pupil = "pupil");
// An angry brow slanting down towards the face's centre line.
void Brow(cairo_t* cr, double x0, double y0, double x1, double y1, double width = 1.6);
// Bold text centred on (cx, cy).
void CentredText(cairo_t* cr, const char* text, double cx, double cy, double size,
                 bool bold = true, const char* family = "DejaVu Sans");
// Text outline + fill, centred, as the arcade titles and numbers use.
void OutlinedText(cairo_t* cr, const char* text, double cx, double cy, double size,
                  const char* fill, const char* line, double lineWidth);

// Pixels as 0xRRGGBB, rows top first.
struct Pixels {
    int width = 0;
    int height = 0;
    bool keyed = false;
    std::vector<uint32_t> rgb;
};

// Converts a cairo ARGB32 surface. Keyed: pixels less than half covered become
// the colour key and the rest become fully opaque, so no pink fringe survives;
// opaque: everything is composed over black. Opaque colours that would land on
// the key (also after reduction to 5-6-5) are nudged away from it.
Pixels FromSurface(cairo_surface_t* surface, bool keyed);

// Draws a fresh width × height picture with the given function.
using DrawFn = std::function<void(cairo_t*)>;
Pixels Render(int width, int height, bool keyed, const DrawFn& draw);

void Blit(Pixels& dst, const Pixels& src, int x, int y);

// Writes the picture as the game's VEZ image (24 bits, with a run list and the
// key 0xFF00FF when keyed) and, when previewDir is not empty, as a PNG there.
bool WriteImage(const Pixels& pixels, const std::string& vezPath, const std::string& previewPng);
bool WritePng(const Pixels& pixels, const std::string& path);

// One frame of an animation as the set file names it.
struct FrameRef {
    std::string src;
    int x = 0, y = 0, w = 0, h = 0;
    double delay = 0.0;
    bool keyed = true;
};
struct AnimationRef {
    std::string name;
    std::vector<FrameRef> frames;
};
struct ImageRef {
    std::string name;
    FrameRef area;  // w == 0: the whole file
};

using FrameFn = std::function<void(cairo_t*, int frame)>;

// A sprite sheet: every animation starts a new row of cells, frames left to
// right, wrapping after `columns` cells.
class Sheet {
public:
    Sheet(std::string file, int cellW, int cellH, int columns);
    // Adds an animation of n frames, all shown for `delay` seconds.
    void AddAnimation(const std::string& name, int frames, double delay, const FrameFn& draw);
    // Same, with one delay per frame.
    void AddAnimation(const std::string& name, const std::vector<double>& delays, const FrameFn& draw);
    // Adds a still picture filling one cell.
    void AddImage(const std::string& name, const DrawFn& draw);
    Pixels Compose() const;
    const std::string& File() const { return file_; }
    const std::vector<AnimationRef>& Animations() const { return animations_; }
    const std::vector<ImageRef>& Images() const { return images_; }

private:
    struct Cell {
        int x, y;
        Pixels pixels;
    };
    void NextRow();
    std::pair<int, int> Place();

    std::string file_;
    int cellW_, cellH_, columns_;
    int col_ = 0, row_ = -1;
    std::vector<Cell> cells_;
    std::vector<AnimationRef> animations_;
    std::vector<ImageRef> images_;
};

}  // namespace art
