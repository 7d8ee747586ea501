// Overview pictures for the documentation: every animation of a sheet with
// its name, the tile sheet with tile numbers, and a made-up playfield that
// shows the set's pieces together the way the game screen lays them out.
#include <cstdio>
#include <string>

#include "Docs.h"

namespace art {

namespace {

// A keyed picture as a cairo surface with the key made transparent.
cairo_surface_t* ToSurface(const Pixels& p) {
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, p.width, p.height);
    cairo_surface_flush(s);
    unsigned char* data = cairo_image_surface_get_data(s);
    int stride = cairo_image_surface_get_stride(s);
    for (int y = 0; y < p.height; ++y) {
        uint32_t* row = reinterpret_cast<uint32_t*>(data + static_cast<size_t>(y) * stride);
        for (int x = 0; x < p.width; ++x) {
            uint32_t c = p.rgb[static_cast<size_t>(y) * p.width + x];
            // ARGB32 holds premultiplied colour, so a clear pixel has to be all zero, while an
            // opaque one keeps its colour values unchanged. In a picture that is not keyed, the
            // key colour stays visible.
            row[x] = (p.keyed && c == kColourKey) ? 0 : (0xFF000000u | c);
        }
    }
    // Cairo does not notice writes made straight to its memory, so it has to be told before it
    // uses the surface again. The caller owns the result and must destroy it.
    cairo_surface_mark_dirty(s);
    return s;
}

// Draws the area (sx, sy, w, h) of a picture at (x, y), scaled without smoothing.
void Put(cairo_t* cr, cairo_surface_t* src, int sx, int sy, int w, int h, double x, double y, double scale) {
    cairo_save(cr);
    // Translating before scaling keeps x and y in target units, while w and h count source pixels:
    // a 40 × 40 area at scale 2 covers 80 × 80.
    cairo_translate(cr, x, y);
    cairo_scale(cr, scale, scale);
    // Without the clip the paint below would also show the neighbouring cells of the sheet.
    cairo_rectangle(cr, 0, 0, w, h);
    cairo_clip(cr);
    // The negative offset brings (sx, sy) of the source to the origin. The filter belongs to the
    // pattern this call creates, so it has to be set afterwards.
    cairo_set_source_surface(cr, src, -sx, -sy);
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_NEAREST);
    cairo_paint(cr);
    cairo_restore(cr);
}

// The y given is the baseline of the text, not its top. Font and colour stay set on the context
// afterwards.
void Label(cairo_t* cr, const std::string& text, double x, double y, double size) {
    cairo_select_font_face(cr, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_BOLD);
    cairo_set_font_size(cr, size);
    cairo_move_to(cr, x, y);
    Colour(cr, "label");
    cairo_show_text(cr, text.c_str());
}

bool Save(cairo_surface_t* s, const std::string& path) {
    bool ok = cairo_surface_write_to_png(s, path.c_str()) == CAIRO_STATUS_SUCCESS;
    if (!ok) std::fprintf(stderr, "art: cannot write %s\n", path.c_str());
    return ok;
}

}  // namespace

bool WriteSheetOverview(const Sheet& sheet, const std::string& path) {
    const double scale = 2.0;
    // The sizes fit 40 × 40 frames at scale 2, which take 80 pixels and leave a gap of 4 across;
    // frames wider than 42 would overlap.
    const int label = 170, cell = 84, rowH = 92;
    int columns = 0;
    // The longest animation sets the width: with 3 frames it is 170 + 3 * 84 + 10 = 432. A sheet
    // without animations still gives a 180 × 10 picture.
    for (const AnimationRef& a : sheet.Animations()) columns = std::max<int>(columns, static_cast<int>(a.frames.size()));
    int width = label + columns * cell + 10;
    int height = static_cast<int>(sheet.Animations().size()) * rowH + 10;
    Pixels pixels = sheet.Compose();
    cairo_surface_t* src = ToSurface(pixels);
    cairo_surface_t* out = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    cairo_t* cr = cairo_create(out);
    Colour(cr, "panel");
    cairo_paint(cr);
    int row = 0;
    for (const AnimationRef& a : sheet.Animations()) {
        double y = 5 + row * rowH;
        if (row % 2) {
            cairo_rectangle(cr, 0, y - 3, width, rowH);
            Colour(cr, "panel_light");
            cairo_fill(cr);
        }
        Label(cr, a.name, 10, y + rowH / 2.0, 14);
        int col = 0;
        for (const FrameRef& f : a.frames) {
            Put(cr, src, f.x, f.y, f.w, f.h, label + col * cell, y + 2, scale);
            ++col;
        }
        ++row;
    }
    cairo_destroy(cr);
    bool ok = Save(out, path);
    cairo_surface_destroy(out);
    cairo_surface_destroy(src);
    return ok;
}

bool WriteTileOverview(const Pixels& tiles, int columns, const std::string& path) {
    const double scale = 2.0;
    cairo_surface_t* src = ToSurface(tiles);
    cairo_surface_t* out = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, static_cast<int>(tiles.width * scale),
                                                      static_cast<int>(tiles.height * scale));
    cairo_t* cr = cairo_create(out);
    Put(cr, src, 0, 0, tiles.width, tiles.height, 0, 0, scale);
    // The count comes from the picture but the position from columns, so columns must equal
    // tiles.width / 40 for a number to sit on its tile. With 5 columns, tile 7 is in column 2 of
    // row 1 and its label goes to (164, 94).
    for (int t = 0; t < (tiles.width / 40) * (tiles.height / 40); ++t) {
        Label(cr, std::to_string(t), (t % columns) * 80 + 4, (t / columns) * 80 + 14, 11);
    }
    cairo_destroy(cr);
    bool ok = Save(out, path);
    cairo_surface_destroy(out);
    cairo_surface_destroy(src);
    return ok;
}

bool WritePlayfield(const Pixels& background, const Pixels& tracks, const Pixels& sidebar,
                    const std::vector<Sheet>& sheets, int columns, const std::string& path) {
    // A small maze: a ring road, a cross street, a spur and a lone piece.
    static const char* const kMaze[12] = {
        "..............", ".8....e....b..", ".4....4....4..", ".4....4..s.4..", ".4....4....4..",
        ".9....d....c..", ".4.........4..", ".4.2o3..g..4..", ".4.........4..", ".4.........4..",
        ".7.........a..", "..............",
    };
    auto tileOf = [](char c) {
        // Tile 0 stands for an empty cell, which is what a dot gives. The letters a to e carry on
        // from 9, and o is another way to write tile 1.
        switch (c) {
            case '1': return 1;
            case '2': return 2;
            case '3': return 3;
            case '4': return 4;
            case '7': return 7;
            case '8': return 8;
            case '9': return 9;
            case 'a': return 10;
            case 'b': return 11;
            case 'c': return 12;
            case 'd': return 13;
            case 'e': return 14;
            case 'g': return 16;
            case 's': return 19;
            case 'o': return 1;
            default: return 0;
        }
    };
    cairo_surface_t* bg = ToSurface(background);
    cairo_surface_t* tr = ToSurface(tracks);
    cairo_surface_t* sb = ToSurface(sidebar);
    cairo_surface_t* out = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 640, 480);
    cairo_t* cr = cairo_create(out);
    Put(cr, bg, 0, 0, 640, 480, 0, 0, 1);
    Put(cr, sb, 0, 0, 80, 480, 560, 0, 1);
    for (int y = 0; y < 12; ++y) {
        for (int x = 0; x < 14; ++x) {
            // Dots in rows 1, 5 and 10 turn into tile 1 between columns 2 and 10, so row 1 of the
            // maze spells out only its pieces at columns 1, 6 and 11. Other dots let the
            // background show.
            int t = tileOf(kMaze[y][x]);
            // the roads between the drawn corners and crossings
            if (t == 0 && (y == 1 || y == 5 || y == 10) && x > 1 && x < 11) t = 1;
            if (t == 0) continue;
            Put(cr, tr, (t % columns) * 40, (t / columns) * 40, 40, 40, x * 40, y * 40, 1);
        }
    }
    // Some of the band and the pickups, at the first frame of their animation.
    struct Actor {
        const char* name;
        int x, y;
    };
    static const Actor actors[] = {
        {"Note", 3, 1},         {"Note", 4, 1},           {"Note", 8, 5},          {"Note", 1, 8},
        {"Note", 11, 7},        {"Star", 9, 1},           {"Player Right", 2, 5},   {"Zadize Down", 6, 3},
        {"Guitaro Left", 10, 10}, {"CymBomb Up", 11, 3},  {"MadPhone Left", 5, 10}, {"Pianha Down", 8, 7},
        {"Trien", 1, 2},        {"Sonic Wave", 3, 10},    {"Frozen", 9, 5},        {"Extra Life", 7, 1},
    };
    std::vector<cairo_surface_t*> sources;
    // The list runs parallel to sheets: index i below picks the surface that the frame positions
    // of sheets[i] refer to.
    for (const Sheet& s : sheets) sources.push_back(ToSurface(s.Compose()));
    for (const Actor& a : actors) {
        for (size_t i = 0; i < sheets.size(); ++i) {
            for (const AnimationRef& anim : sheets[i].Animations()) {
                // A name that no sheet has is skipped without a message; one that several sheets
                // share is drawn from each, the last on top. The empty check guards frames[0].
                if (anim.name != a.name || anim.frames.empty()) continue;
                const FrameRef& f = anim.frames[0];
                Put(cr, sources[i], f.x, f.y, f.w, f.h, a.x * 40, a.y * 40, 1);
            }
        }
    }
    Label(cr, "Player 1", 565, 17, 10);
    Label(cr, "Score:", 565, 37, 10);
    Label(cr, " 004250", 565, 47, 10);
    Label(cr, "Lives:", 565, 57, 10);
    Label(cr, " 3", 565, 67, 10);
    cairo_destroy(cr);
    bool ok = Save(out, path);
    for (cairo_surface_t* s : sources) cairo_surface_destroy(s);
    cairo_surface_destroy(out);
    cairo_surface_destroy(sb);
    cairo_surface_destroy(tr);
    cairo_surface_destroy(bg);
    return ok;
}

bool WriteLayers(int width, int height, const std::vector<Layer>& layers, const std::string& path) {
    cairo_surface_t* out = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    cairo_t* cr = cairo_create(out);
    // Layers are painted in list order, so later ones cover earlier ones. Each pixels pointer has
    // to be set and stay valid during the call.
    for (const Layer& l : layers) {
        cairo_surface_t* src = ToSurface(*l.pixels);
        Put(cr, src, l.sx, l.sy, l.w, l.h, l.x, l.y, 1);
        // The surface can go at once: Put has already painted it, and its restore dropped the
        // context's hold on it.
        cairo_surface_destroy(src);
    }
    cairo_destroy(cr);
    bool ok = Save(out, path);
    cairo_surface_destroy(out);
    return ok;
}

}  // namespace art
