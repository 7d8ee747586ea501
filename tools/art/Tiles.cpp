// The maze tiles. A track is a brass-railed lane drawn from the tile centre
// to every side it connects to; two perpendicular connections make a curve.
// The tile numbers and their connections are the level format's.
#include <cmath>

#include "Art.h"

namespace art {

namespace {

enum : unsigned { L = 1, R = 2, U = 4, D = 8 };

// Sides each track tile connects to; 16 and 17 are the lone pieces.
unsigned Connections(int tile) {
    switch (tile) {
        case 1: return L | R;
        case 2: return R;
        case 3: return L;
        case 4: return U | D;
        case 5: return D;
        case 6: return U;
        case 7: return R | U;
        case 8: return R | D;
        case 9: return R | U | D;
        case 10: return L | U;
        case 11: return L | D;
        case 12: return L | U | D;
        case 13: return L | R | U;
        case 14: return L | R | D;
        case 15: return L | R | U | D;
        default: return 0;
    }
}

void TrackPath(cairo_t* cr, int tile) {
    cairo_new_path(cr);
    if (tile == 16) {
        cairo_move_to(cr, 9, 20);
        cairo_line_to(cr, 31, 20);
        return;
    }
    if (tile == 17) {
        cairo_move_to(cr, 20, 9);
        cairo_line_to(cr, 20, 31);
        return;
    }
    unsigned c = Connections(tile);
    // Curves: a quarter circle round the corner between the two sides.
    if (c == (R | U)) { cairo_arc(cr, 40, 0, 20, M_PI / 2, M_PI); return; }
    if (c == (R | D)) { cairo_arc(cr, 40, 40, 20, M_PI, 3 * M_PI / 2); return; }
    if (c == (L | U)) { cairo_arc(cr, 0, 0, 20, 0, M_PI / 2); return; }
    if (c == (L | D)) { cairo_arc(cr, 0, 40, 20, -M_PI / 2, 0); return; }
    // Straights and junctions: spokes from the centre. End pieces stop at the
    // centre with a round cap.
    bool any = false;
    auto spoke = [&](double x, double y) {
        cairo_move_to(cr, 20, 20);
        cairo_line_to(cr, x, y);
        any = true;
    };
    if (c & L) spoke(-2, 20);
    if (c & R) spoke(42, 20);
    if (c & U) spoke(20, -2);
    if (c & D) spoke(20, 42);
    (void)any;
}

bool IsTrack(int tile) { return tile >= 1 && tile <= 17; }

void Floor(cairo_t* cr) {
    Colour(cr, "floor");
    cairo_paint(cr);
    cairo_rectangle(cr, 0.5, 0.5, 39, 39);
    Colour(cr, "floor_line");
    cairo_set_line_width(cr, 1.0);
    cairo_stroke(cr);
    cairo_rectangle(cr, 19, 19, 2, 2);
    cairo_fill(cr);
}

void Track(cairo_t* cr, int tile) {
    struct Layer {
        const char* colour;
        double width;
    };
    static const Layer layers[] = {
        {"outline", 27}, {"track_edge", 25}, {"track_rail", 22}, {"track_edge", 15}, {"track_lane", 13},
    };
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    for (const Layer& layer : layers) {
        TrackPath(cr, tile);
        Colour(cr, layer.colour);
        cairo_set_line_width(cr, layer.width);
        cairo_stroke(cr);
    }
    // the staff line down the middle of the lane
    TrackPath(cr, tile);
    double dash[] = {3.0, 3.0};
    cairo_set_dash(cr, dash, 2, 1.5);
    Colour(cr, "track_line");
    cairo_set_line_width(cr, 1.2);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
    cairo_stroke(cr);
    cairo_set_dash(cr, nullptr, 0, 0);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    // rivets where the rails join the tile edge make the grid readable
    unsigned c = Connections(tile);
    auto rivet = [&](double x, double y) {
        Ellipse(cr, x, y, 1.3, 1.3);
        Colour(cr, "track_rail_hi");
        cairo_fill(cr);
    };
    if (c & L) { rivet(2.5, 9.7); rivet(2.5, 30.3); }
    if (c & R) { rivet(37.5, 9.7); rivet(37.5, 30.3); }
    if (c & U) { rivet(9.7, 2.5); rivet(30.3, 2.5); }
    if (c & D) { rivet(9.7, 37.5); rivet(30.3, 37.5); }
}

void Entrance(cairo_t* cr) {
    // The monsters' trapdoor: a round pit with a bolted brass rim.
    Ellipse(cr, 20, 20, 17, 17);
    FillVertical(cr, 3, 37, "track_rail_hi", "portal_rim", "track_edge");
    Colour(cr, "outline");
    cairo_set_line_width(cr, 1.6);
    cairo_stroke(cr);
    Ellipse(cr, 20, 20, 12.5, 12.5);
    cairo_pattern_t* p = cairo_pattern_create_radial(20, 20, 1, 20, 20, 12.5);
    uint32_t a = C("portal_glow"), b = C("portal");
    cairo_pattern_add_color_stop_rgb(p, 0, ((a >> 16) & 255) / 255.0, ((a >> 8) & 255) / 255.0, (a & 255) / 255.0);
    cairo_pattern_add_color_stop_rgb(p, 1, ((b >> 16) & 255) / 255.0, ((b >> 8) & 255) / 255.0, (b & 255) / 255.0);
    cairo_set_source(cr, p);
    cairo_fill_preserve(cr);
    cairo_pattern_destroy(p);
    Colour(cr, "outline");
    cairo_set_line_width(cr, 1.4);
    cairo_stroke(cr);
    // a swirl in the dark
    cairo_new_path(cr);
    for (int i = 0; i <= 40; ++i) {
        double ang = i * 0.33, r = 1 + i * 0.25;
        double x = 20 + r * std::cos(ang), y = 20 + r * std::sin(ang);
        if (i == 0)
            cairo_move_to(cr, x, y);
        else
            cairo_line_to(cr, x, y);
    }
    Colour(cr, "spawn_light", 0.6);
    cairo_set_line_width(cr, 1.0);
    cairo_stroke(cr);
    for (int i = 0; i < 8; ++i) {
        double ang = i * M_PI / 4 + M_PI / 8;
        Ellipse(cr, 20 + std::cos(ang) * 14.8, 20 + std::sin(ang) * 14.8, 1.2, 1.2);
        FillOutline(cr, "track_rail_hi", 0.6);
    }
}

}  // namespace

void DrawTile(cairo_t* cr, int tile, bool floor) {
    if (floor) Floor(cr);
    if (IsTrack(tile)) {
        Track(cr, tile);
    } else if (tile == 19) {
        Entrance(cr);
    } else if (tile == 46) {
        DrawWand(cr);
    }
}

}  // namespace art
