/*
 * Turns cairo drawings into pixel buffers and packs them into sprite sheets. The drawing helpers
 * look up colours by name in one palette shared through a pointer, so UsePalette has to come
 * before the drawing. Render runs a draw function on a fresh surface, and FromSurface converts the
 * result to 0xRRGGBB pixels, with the colour key where a keyed picture is clear. Sheet renders
 * each frame as it is added and remembers its cell; Compose then copies the cells into one
 * picture.
 */
#include "Paint.h"

#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>

namespace art {

namespace {
// Borrowed, not owned: the palette has to outlive the drawing done with it.
const Palette* g_palette = nullptr;
}

// Entries are added to what is already loaded, and a repeated name takes the later value. A line
// without a well-formed value stops the loading, but the colours read before it stay.
bool Palette::Load(const std::string& path) {
    std::ifstream in(path);
    if (!in) {
        std::fprintf(stderr, "art: cannot read palette %s\n", path.c_str());
        return false;
    }
    std::string line;
    int lineNo = 0;
    while (std::getline(in, line)) {
        ++lineNo;
        auto hash = line.find("//");
        if (hash != std::string::npos) line.resize(hash);
        std::istringstream words(line);
        std::string name, value;
        if (!(words >> name)) continue;
        if (!(words >> value) || value.size() != 7 || value[0] != '#') {
            std::fprintf(stderr, "art: %s:%d: expected 'name #rrggbb'\n", path.c_str(), lineNo);
            return false;
        }
        colours_[name] = static_cast<uint32_t>(std::stoul(value.substr(1), nullptr, 16));
    }
    return true;
}

uint32_t Palette::Get(const std::string& name) const {
    auto it = colours_.find(name);
    if (it == colours_.end()) {
        // A missing colour is a mistake in the palette file; make it loud but keep drawing.
        std::fprintf(stderr, "art: palette has no colour '%s'\n", name.c_str());
        return 0x00FF00;
    }
    return it->second;
}

void UsePalette(const Palette* palette) { g_palette = palette; }

// Without a palette everything comes out grey, which tells that case from the green of a missing
// name.
uint32_t C(const char* name) { return g_palette ? g_palette->Get(name) : 0x808080; }

void SetRgb(cairo_t* cr, uint32_t rgb, double alpha) {
    cairo_set_source_rgba(cr, ((rgb >> 16) & 0xFF) / 255.0, ((rgb >> 8) & 0xFF) / 255.0,
                          (rgb & 0xFF) / 255.0, alpha);
}

void Colour(cairo_t* cr, const char* name, double alpha) { SetRgb(cr, C(name), alpha); }

// Adds to the path without drawing. The new sub-path keeps cairo from joining the ellipse to an
// earlier point. The path survives the restore, while the scale does not, so a later stroke keeps
// an even line width. Neither radius may be zero, as cairo rejects such a scale.
void Ellipse(cairo_t* cr, double cx, double cy, double rx, double ry) {
    cairo_save(cr);
    cairo_translate(cr, cx, cy);
    cairo_scale(cr, rx, ry);
    cairo_new_sub_path(cr);
    cairo_arc(cr, 0, 0, 1, 0, 2 * M_PI);
    cairo_close_path(cr);
    cairo_restore(cr);
}

// Only the corners are given; cairo joins each arc to the next with a straight line, which makes
// the sides. The radius should be at most half the shorter side, or the arcs overlap.
void RoundRect(cairo_t* cr, double x, double y, double w, double h, double r) {
    cairo_new_sub_path(cr);
    cairo_arc(cr, x + w - r, y + r, r, -M_PI / 2, 0);
    cairo_arc(cr, x + w - r, y + h - r, r, 0, M_PI / 2);
    cairo_arc(cr, x + r, y + h - r, r, M_PI / 2, M_PI);
    cairo_arc(cr, x + r, y + r, r, M_PI, 3 * M_PI / 2);
    cairo_close_path(cr);
}

void FillOutline(cairo_t* cr, const char* fill, double width, const char* line) {
    Colour(cr, fill);
    // The outline needs the same path, so the fill keeps it; the stroke then clears it. Half the
    // line width falls inside the shape and covers the edge of the fill.
    cairo_fill_preserve(cr);
    Colour(cr, line);
    cairo_set_line_width(cr, width);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    cairo_stroke(cr);
}

static void AddStop(cairo_pattern_t* p, double at, const char* name) {
    uint32_t c = C(name);
    cairo_pattern_add_color_stop_rgb(p, at, ((c >> 16) & 0xFF) / 255.0, ((c >> 8) & 0xFF) / 255.0,
                                     (c & 0xFF) / 255.0);
}

void FillVertical(cairo_t* cr, double y0, double y1, const char* top, const char* mid, const char* bottom) {
    cairo_pattern_t* p = cairo_pattern_create_linear(0, y0, 0, y1);
    AddStop(p, 0.0, top);
    AddStop(p, 0.5, mid);
    AddStop(p, 1.0, bottom);
    cairo_set_source(cr, p);
    // Unlike FillOutline this leaves the path in place, so the caller can still stroke it but must
    // clear it before an unrelated shape.
    cairo_fill_preserve(cr);
    cairo_pattern_destroy(p);
}

void FillHorizontal(cairo_t* cr, double x0, double x1, const char* left, const char* mid, const char* right) {
    cairo_pattern_t* p = cairo_pattern_create_linear(x0, 0, x1, 0);
    AddStop(p, 0.0, left);
    AddStop(p, 0.5, mid);
    AddStop(p, 1.0, right);
    cairo_set_source(cr, p);
    cairo_fill_preserve(cr);
    // The context holds its own reference to the pattern, so this one can be given up here.
    cairo_pattern_destroy(p);
}

void Eye(cairo_t* cr, double cx, double cy, double r, double lookX, double lookY, const char* pupil) {
    Ellipse(cr, cx, cy, r, r * 1.15);
    FillOutline(cr, "eye_white", 1.0);
    // With r = 10 the pupil radius is 5.5, and lookX = 1 moves it by 4.5 * 0.9 = 4.05, so its edge
    // reaches 9.55 and stays inside the white. The highlight sits up and to the left of the
    // pupil's centre whichever way the eye looks.
    double pr = r * 0.55;
    Ellipse(cr, cx + lookX * (r - pr) * 0.9, cy + lookY * (r - pr) * 1.0, pr, pr * 1.1);
    Colour(cr, pupil);
    cairo_fill(cr);
    Ellipse(cr, cx + lookX * (r - pr) * 0.9 - pr * 0.35, cy + lookY * (r - pr) - pr * 0.4, pr * 0.3, pr * 0.3);
    Colour(cr, "eye_white");
    cairo_fill(cr);
}

void Brow(cairo_t* cr, double x0, double y0, double x1, double y1, double width) {
    cairo_move_to(cr, x0, y0);
    cairo_line_to(cr, x1, y1);
    Colour(cr, "outline");
    cairo_set_line_width(cr, width);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_stroke(cr);
}

static void TextPath(cairo_t* cr, const char* text, double cx, double cy, double size, bool bold,
                     const char* family) {
    cairo_select_font_face(cr, family, CAIRO_FONT_SLANT_NORMAL,
                           bold ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr, size);
    cairo_text_extents_t ext;
    cairo_text_extents(cr, text, &ext);
    // Centres the inked box, not the advance width. For a box 30 wide and 10 high with bearings 2
    // and -10 around (50, 20), the pen starts at (33, 25) and the ink covers x 35 to 65 and y 15
    // to 25.
    cairo_move_to(cr, cx - ext.width / 2 - ext.x_bearing, cy - ext.height / 2 - ext.y_bearing);
    cairo_text_path(cr, text);
}

void CentredText(cairo_t* cr, const char* text, double cx, double cy, double size, bool bold,
                 const char* family) {
    cairo_new_path(cr);
    TextPath(cr, text, cx, cy, size, bold, family);
    cairo_fill(cr);
}

void OutlinedText(cairo_t* cr, const char* text, double cx, double cy, double size, const char* fill,
                  const char* line, double lineWidth) {
    cairo_new_path(cr);
    TextPath(cr, text, cx, cy, size, true, "DejaVu Sans");
    Colour(cr, line);
    cairo_set_line_width(cr, lineWidth);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    // The line goes first and the fill then covers its inner half, so a line width of 4 shows 2
    // pixels around the letters.
    cairo_stroke_preserve(cr);
    Colour(cr, fill);
    cairo_fill(cr);
}

static uint32_t AwayFromKey(uint32_t rgb) {
    // 24 → 16 bit keeps the top 5-6-5 bits, so anything that reduces to the
    // reduced key would vanish on a 16-bit page: lift green out of that range.
    uint32_t r = (rgb >> 16) & 0xFF, g = (rgb >> 8) & 0xFF, b = rgb & 0xFF;
    // For example 0xFA03FC becomes 0xFA08FC, and the key colour itself, when drawn, becomes
    // 0xFF08FF.
    if (r >= 0xF8 && b >= 0xF8 && g < 0x08) g = 0x08;
    return (r << 16) | (g << 8) | b;
}

Pixels FromSurface(cairo_surface_t* surface, bool keyed) {
    cairo_surface_flush(surface);
    Pixels out;
    out.width = cairo_image_surface_get_width(surface);
    out.height = cairo_image_surface_get_height(surface);
    out.keyed = keyed;
    out.rgb.resize(static_cast<size_t>(out.width) * out.height);
    const unsigned char* data = cairo_image_surface_get_data(surface);
    int stride = cairo_image_surface_get_stride(surface);
    for (int y = 0; y < out.height; ++y) {
        const uint32_t* row = reinterpret_cast<const uint32_t*>(data + static_cast<size_t>(y) * stride);
        for (int x = 0; x < out.width; ++x) {
            uint32_t p = row[x];
            uint32_t a = p >> 24;
            uint32_t r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
            uint32_t value;
            if (keyed) {
                // The threshold also keeps a above zero for the divisions below. Full red at a =
                // 128 is stored as 128 and comes back as 128 * 255 / 128 = 255.
                if (a < 128) {
                    value = kColourKey;
                } else {
                    // Un-premultiply: the edge keeps the colour that was drawn there.
                    r = std::min<uint32_t>(255, r * 255 / a);
                    g = std::min<uint32_t>(255, g * 255 / a);
                    b = std::min<uint32_t>(255, b * 255 / a);
                    value = AwayFromKey((r << 16) | (g << 8) | b);
                }
            } else {
                value = AwayFromKey((r << 16) | (g << 8) | b);  // premultiplied = over black
            }
            out.rgb[static_cast<size_t>(y) * out.width + x] = value;
        }
    }
    return out;
}

Pixels Render(int width, int height, bool keyed, const DrawFn& draw) {
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    cairo_t* cr = cairo_create(s);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    // The surface starts fully clear, so what draw leaves untouched becomes the key, or black when
    // not keyed.
    draw(cr);
    cairo_destroy(cr);
    Pixels p = FromSurface(s, keyed);
    cairo_surface_destroy(s);
    return p;
}

void Blit(Pixels& dst, const Pixels& src, int x, int y) {
    for (int sy = 0; sy < src.height; ++sy) {
        int dy = y + sy;
        if (dy < 0 || dy >= dst.height) continue;
        for (int sx = 0; sx < src.width; ++sx) {
            int dx = x + sx;
            if (dx < 0 || dx >= dst.width) continue;
            // Key pixels are copied like the others, so a blit replaces what was there instead of
            // laying over it.
            dst.rgb[static_cast<size_t>(dy) * dst.width + dx] = src.rgb[static_cast<size_t>(sy) * src.width + sx];
        }
    }
}

bool WritePng(const Pixels& pixels, const std::string& path) {
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, pixels.width, pixels.height);
    cairo_surface_flush(s);
    unsigned char* data = cairo_image_surface_get_data(s);
    int stride = cairo_image_surface_get_stride(s);
    for (int y = 0; y < pixels.height; ++y) {
        uint32_t* row = reinterpret_cast<uint32_t*>(data + static_cast<size_t>(y) * stride);
        for (int x = 0; x < pixels.width; ++x) {
            // The alpha is always full, so key areas show up in the key colour, not as holes.
            row[x] = 0xFF000000u | pixels.rgb[static_cast<size_t>(y) * pixels.width + x];
        }
    }
    cairo_surface_mark_dirty(s);
    bool ok = cairo_surface_write_to_png(s, path.c_str()) == CAIRO_STATUS_SUCCESS;
    cairo_surface_destroy(s);
    if (!ok) std::fprintf(stderr, "art: cannot write %s\n", path.c_str());
    return ok;
}

Sheet::Sheet(std::string file, int cellW, int cellH, int columns)
    : file_(std::move(file)), cellW_(cellW), cellH_(cellH), columns_(columns) {}

void Sheet::NextRow() {
    ++row_;
    col_ = 0;
}

std::pair<int, int> Sheet::Place() {
    // With 4 columns of 40 × 40 cells, a first animation of 5 frames gets x = 0, 40, 80 and 120 at
    // y = 0, then wraps to (0, 40).
    if (row_ < 0 || col_ >= columns_) NextRow();
    std::pair<int, int> at{col_ * cellW_, row_ * cellH_};
    ++col_;
    return at;
}

void Sheet::AddAnimation(const std::string& name, int frames, double delay, const FrameFn& draw) {
    AddAnimation(name, std::vector<double>(static_cast<size_t>(frames), delay), draw);
}

void Sheet::AddAnimation(const std::string& name, const std::vector<double>& delays, const FrameFn& draw) {
    // The row is taken even when there are no delays; the animation is then recorded without
    // frames, so readers must check before using the first one.
    NextRow();
    AnimationRef anim{name, {}};
    for (size_t i = 0; i < delays.size(); ++i) {
        auto [x, y] = Place();
        // Drawn now, not in Compose, so the palette in use at this moment decides the colours.
        Pixels p = Render(cellW_, cellH_, true, [&](cairo_t* cr) { draw(cr, static_cast<int>(i)); });
        cells_.push_back({x, y, std::move(p)});
        anim.frames.push_back({file_, x, y, cellW_, cellH_, delays[i], true});
    }
    animations_.push_back(std::move(anim));
}

void Sheet::AddImage(const std::string& name, const DrawFn& draw) {
    NextRow();
    auto [x, y] = Place();
    cells_.push_back({x, y, Render(cellW_, cellH_, true, draw)});
    images_.push_back({name, {file_, x, y, cellW_, cellH_, 0.0, true}});
}

Pixels Sheet::Compose() const {
    Pixels sheet;
    sheet.keyed = true;
    sheet.width = cellW_ * columns_;
    // The last row used is row_, counted from 0, so a sheet with nothing added, still at -1, gets
    // height 0. Filling with the key leaves unused cells clear.
    sheet.height = cellH_ * (row_ + 1);
    sheet.rgb.assign(static_cast<size_t>(sheet.width) * sheet.height, kColourKey);
    for (const Cell& c : cells_) Blit(sheet, c.pixels, c.x, c.y);
    return sheet;
}

}  // namespace art
