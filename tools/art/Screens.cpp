// Full pictures: the stage background, the side bar, the title words, the
// game-over plaque, the splash, the GUI skin and the menu buttons.
#include <cmath>
#include <string>

#include "Art.h"

namespace art {

namespace {

// Paints the large pictures and GUI art straight into a cairo context, in pixel coordinates with
// the origin at the top left. The Draw functions build a picture from back to front: a gradient or
// plate first, then outlines, then icons and words, so the order of calls decides what covers
// what. They share the context, whose source colour, line width and font stay as the last helper
// left them. DrawSplash reuses the stage painter and the sprite functions under a scaled
// transform. PutGuiFramePixels instead writes exact palette values into a pixel array, at places
// the cairo-drawn GUI skin leaves free.
constexpr double kPi = M_PI;

// C() gives the colour packed as 0xRRGGBB; the shifts pull out the bytes and scale them to the 0
// to 1 range cairo wants. A value of 0xFF8000 becomes 1.0, 0.502, 0.0. Using one name at both ends
// with different alphas makes a pure fade.
void AddStop(cairo_pattern_t* p, double at, const char* name, double alpha = 1.0) {
    uint32_t c = C(name);
    cairo_pattern_add_color_stop_rgba(p, at, ((c >> 16) & 255) / 255.0, ((c >> 8) & 255) / 255.0,
                                      (c & 255) / 255.0, alpha);
}

// Fills with whatever source colour is current, so the caller sets the colour first. At s = 1 the
// tilted head reaches about 4.6 to the right and the stem covers x + 3.4 to x + 4.8, overlapping
// the head so that no gap shows.
void SimpleNote(cairo_t* cr, double x, double y, double s) {
    cairo_save(cr);
    cairo_translate(cr, x, y);
    cairo_rotate(cr, -0.35);
    Ellipse(cr, 0, 0, 4.6 * s, 3.2 * s);
    // The path is kept in device space, so the head stays tilted after the restore, while the stem
    // that follows is upright again.
    cairo_restore(cr);
    cairo_fill(cr);
    cairo_rectangle(cr, x + 3.4 * s, y - 14 * s, 1.4 * s, 14 * s);
    cairo_fill(cr);
}

void Stage(cairo_t* cr, int w, int h) {
    cairo_pattern_t* sky = cairo_pattern_create_linear(0, 0, 0, h);
    AddStop(sky, 0, "sky_top");
    AddStop(sky, 0.55, "sky_mid");
    AddStop(sky, 1, "sky_bottom");
    cairo_set_source(cr, sky);
    cairo_paint(cr);
    // cairo_set_source took its own reference, so the pattern can be released as soon as painting
    // is done. The other gradients follow the same pattern.
    cairo_pattern_destroy(sky);
    // staves drifting across the stage
    for (int group = 0; group < 4; ++group) {
        double base = 60 + group * 110;
        // Shifting the sine by 1.3 radians per group keeps the four staves, based at y 60, 170,
        // 280 and 390, from waving in step.
        double phase = group * 1.3;
        for (int line = 0; line < 5; ++line) {
            cairo_new_path(cr);
            for (int x = 0; x <= w; x += 8) {
                // The lines of a staff lie 7 pixels apart and share one wave, 12 pixels high
                // either way and about 691 pixels long (2π × 110), so they stay parallel.
                double y = base + line * 7 + std::sin(x / 110.0 + phase) * 12;
                if (x == 0)
                    cairo_move_to(cr, x, y);
                else
                    cairo_line_to(cr, x, y);
            }
            Colour(cr, "staff", 0.75);
            cairo_set_line_width(cr, 1.0);
            cairo_stroke(cr);
        }
        for (int n = 0; n < 7; ++n) {
            double x = 40 + n * 85 + group * 23;
            if (x > w - 10) continue;
            // Gives the seven notes of a group seven different heights, since 5 and 7 share no
            // factor. Group 0 gets 0, 5, 3, 1, 6, 4, 2, times 3.5, which is half the line spacing,
            // so notes land on lines and in gaps.
            double step = ((n * 5 + group * 3) % 7) * 3.5;
            // Uses the same sine term as the staff lines; if one is changed without the other, the
            // notes drift off their staff.
            double y = base + step + std::sin(x / 110.0 + phase) * 12;
            Colour(cr, "staff_note", 0.9);
            SimpleNote(cr, x, y, 1.0);
        }
    }
    // a warm spotlight from above and dark corners
    cairo_pattern_t* spot = cairo_pattern_create_radial(w / 2.0, -40, 20, w / 2.0, -40, h * 0.9);
    AddStop(spot, 0, "brass", 0.22);
    // The light fades to nothing at radius 0.9 h, and the gradient's last stop extends outwards,
    // so the rest of the picture stays unchanged by the paint.
    AddStop(spot, 1, "brass", 0.0);
    cairo_set_source(cr, spot);
    cairo_paint(cr);
    cairo_pattern_destroy(spot);
    cairo_pattern_t* vig = cairo_pattern_create_radial(w / 2.0, h / 2.0, h * 0.35, w / 2.0, h / 2.0, w * 0.72);
    AddStop(vig, 0, "sky_top", 0.0);
    // Darkness starts at radius 0.35 h and reaches 0.75 at 0.72 w. At 640 × 480 that is 168 to
    // 460.8, so a corner, 400 from the centre, gets an alpha of about 0.59.
    AddStop(vig, 1, "sky_top", 0.75);
    cairo_set_source(cr, vig);
    cairo_paint(cr);
    cairo_pattern_destroy(vig);
}

// Draws two L-shaped bands, top-left and bottom-right, that meet on diagonals at the other two
// corners. The inside is left untouched. Swapping the two colours turns a raised edge into a
// sunken one. The thickness t must stay below half the smaller side, or the inner corners cross.
void Bevel(cairo_t* cr, double x, double y, double w, double h, const char* light, const char* dark, double t) {
    cairo_new_path(cr);
    cairo_move_to(cr, x, y + h);
    cairo_line_to(cr, x, y);
    cairo_line_to(cr, x + w, y);
    cairo_line_to(cr, x + w - t, y + t);
    cairo_line_to(cr, x + t, y + t);
    cairo_line_to(cr, x + t, y + h - t);
    cairo_close_path(cr);
    Colour(cr, light);
    cairo_fill(cr);
    cairo_new_path(cr);
    cairo_move_to(cr, x + w, y);
    cairo_line_to(cr, x + w, y + h);
    cairo_line_to(cr, x, y + h);
    cairo_line_to(cr, x + t, y + h - t);
    cairo_line_to(cr, x + w - t, y + h - t);
    cairo_line_to(cr, x + w - t, y + t);
    cairo_close_path(cr);
    Colour(cr, dark);
    cairo_fill(cr);
}

// Layers shadow, dark outline, gradient fill and thin shine, in that order. The font, its size and
// the line width stay changed in the context afterwards.
void TitleText(cairo_t* cr, const char* text, double cx, double cy, double size) {
    cairo_select_font_face(cr, "DejaVu Sans", CAIRO_FONT_SLANT_OBLIQUE, CAIRO_FONT_WEIGHT_BOLD);
    cairo_set_font_size(cr, size);
    cairo_text_extents_t ext;
    cairo_text_extents(cr, text, &ext);
    // Centres the inked box rather than the advance width, and turns its centre into the baseline
    // start cairo needs. With height 40, y_bearing -38 and cy 80, the baseline falls at 80 - 20 +
    // 38 = 98.
    double x = cx - ext.width / 2 - ext.x_bearing, y = cy - ext.height / 2 - ext.y_bearing;
    // drop shadow
    cairo_new_path(cr);
    cairo_move_to(cr, x + 4, y + 5);
    cairo_text_path(cr, text);
    Colour(cr, "title_shadow");
    cairo_set_line_width(cr, 9);
    // Stroking before filling fattens the shadow by 4.5 pixels on each side, so it still shows
    // past the outline of the letters above it. The preserve call keeps the path for the fill.
    cairo_stroke_preserve(cr);
    cairo_fill(cr);
    // outline, brass fill, inner shine
    cairo_new_path(cr);
    cairo_move_to(cr, x, y);
    cairo_text_path(cr, text);
    Colour(cr, "title_line");
    cairo_set_line_width(cr, 8);
    // The stroke is centred on the letter edge and the fill then covers its inner half, which
    // leaves a dark rim of 4 pixels outside the letters.
    cairo_stroke_preserve(cr);
    cairo_pattern_t* p = cairo_pattern_create_linear(0, cy - ext.height / 2, 0, cy + ext.height / 2);
    AddStop(p, 0, "title_light");
    AddStop(p, 0.45, "title_mid");
    // The sharp drop from mid to dark between 0.45 and 0.55, followed by a return to mid, draws a
    // horizon line across the letters like a reflection in polished metal.
    AddStop(p, 0.55, "brass_dark");
    AddStop(p, 0.7, "title_mid");
    AddStop(p, 1, "title_dark");
    cairo_set_source(cr, p);
    cairo_fill_preserve(cr);
    cairo_pattern_destroy(p);
    Colour(cr, "brass_light", 0.9);
    cairo_set_line_width(cr, 1.2);
    cairo_stroke(cr);
}

// A four-pointed star: both control points of a side sit 0.12 r from the centre on each axis,
// which pulls the side inwards. At r = 10 the waist of a side lies about 2.15 pixels from the
// centre on both axes.
void Twinkle(cairo_t* cr, double x, double y, double r) {
    cairo_new_path(cr);
    cairo_move_to(cr, x, y - r);
    cairo_curve_to(cr, x + r * 0.12, y - r * 0.12, x + r * 0.12, y - r * 0.12, x + r, y);
    cairo_curve_to(cr, x + r * 0.12, y + r * 0.12, x + r * 0.12, y + r * 0.12, x, y + r);
    cairo_curve_to(cr, x - r * 0.12, y + r * 0.12, x - r * 0.12, y + r * 0.12, x - r, y);
    cairo_curve_to(cr, x - r * 0.12, y - r * 0.12, x - r * 0.12, y - r * 0.12, x, y - r);
    cairo_close_path(cr);
    Colour(cr, "brass_shine");
    cairo_fill(cr);
}

}  // namespace

// The splash paints the same stage, so a change there shows in both pictures.
void DrawBackground(cairo_t* cr, int width, int height) { Stage(cr, width, height); }

void DrawSideBar(cairo_t* cr, int width, int height) {
    cairo_pattern_t* p = cairo_pattern_create_linear(0, 0, width, 0);
    AddStop(p, 0, "panel_light");
    AddStop(p, 0.3, "panel");
    AddStop(p, 1, "panel_dark");
    cairo_set_source(cr, p);
    cairo_paint(cr);
    cairo_pattern_destroy(p);
    // brass trim along the playfield edge
    cairo_rectangle(cr, 0, 0, 4, height);
    Colour(cr, "track_edge");
    cairo_fill(cr);
    // Three overlapping rectangles make the trim. Read from the left, the pixel columns end up as
    // edge, highlight, rail and edge, so the wide rectangle has to come first.
    cairo_rectangle(cr, 1, 0, 2, height);
    Colour(cr, "track_rail");
    cairo_fill(cr);
    cairo_rectangle(cr, 1, 0, 1, height);
    Colour(cr, "track_rail_hi");
    cairo_fill(cr);
    // one bay per player panel, with rivets
    for (int i = 1; i < 5; ++i) {
        // The bays have a fixed pitch of 100 pixels whatever the height is. A dark row over a
        // light row reads as a groove; the first starts at 95.5 and the last at 395.5.
        double y = i * 100 - 4.5;
        cairo_rectangle(cr, 6, y, width - 8, 1);
        Colour(cr, "panel_dark");
        cairo_fill(cr);
        cairo_rectangle(cr, 6, y + 1, width - 8, 1);
        Colour(cr, "panel_light");
        cairo_fill(cr);
    }
    for (int i = 0; i < 5; ++i) {
        // Rivets sit near both sides at y 90, 190 and so on to 490, a little above the groove
        // where a bay has one.
        for (double x : {8.0, width - 5.0}) {
            Ellipse(cr, x, i * 100 + 90, 1.4, 1.4);
            Colour(cr, "brass_dark");
            cairo_fill(cr);
        }
    }
}

void DrawTitleWord(cairo_t* cr, const char* word, int width, int height) {
    // The word is moved 4 left and 2 up to leave room for the shadow, which falls 4 right and 5
    // down. The font size follows the height alone, so a longer word needs a wider picture.
    TitleText(cr, word, width / 2.0 - 4, height / 2.0 - 2, height * 0.82);
    Twinkle(cr, width * 0.12, height * 0.2, 7);
    Twinkle(cr, width * 0.86, height * 0.72, 5);
}

void DrawGameOver(cairo_t* cr, int width, int height) {
    // The inset of 3 keeps the outer half of the 5-wide outline, 2.5 pixels, inside the picture.
    RoundRect(cr, 3, 3, width - 6, height - 6, 14);
    cairo_pattern_t* p = cairo_pattern_create_linear(0, 0, 0, height);
    AddStop(p, 0, "panel_light");
    AddStop(p, 1, "panel_dark");
    cairo_set_source(cr, p);
    cairo_fill_preserve(cr);
    cairo_pattern_destroy(p);
    Colour(cr, "outline");
    cairo_set_line_width(cr, 5);
    cairo_stroke_preserve(cr);
    Colour(cr, "track_rail");
    // The rail is stroked on the same path as the 5-wide dark outline, leaving 1.25 pixels of dark
    // on both sides of it.
    cairo_set_line_width(cr, 2.5);
    cairo_stroke(cr);
    cairo_select_font_face(cr, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_BOLD);
    cairo_set_font_size(cr, height * 0.46);
    cairo_text_extents_t ext;
    cairo_text_extents(cr, "GAME OVER", &ext);
    double x = width / 2.0 - ext.width / 2 - ext.x_bearing, y = height / 2.0 - ext.height / 2 - ext.y_bearing;
    cairo_new_path(cr);
    cairo_move_to(cr, x, y);
    cairo_text_path(cr, "GAME OVER");
    Colour(cr, "outline");
    cairo_set_line_width(cr, 6);
    cairo_stroke_preserve(cr);
    // Runs from the height of the letters down to the baseline. That fits the text because
    // capitals have no descenders.
    cairo_pattern_t* t = cairo_pattern_create_linear(0, y - ext.height, 0, y);
    AddStop(t, 0, "star_hi");
    AddStop(t, 0.5, "gameover");
    AddStop(t, 1, "gameover_dark");
    cairo_set_source(cr, t);
    cairo_fill(cr);
    cairo_pattern_destroy(t);
    for (double rx : {22.0, width - 22.0}) {
        Ellipse(cr, rx, height / 2.0, 4, 4);
        FillOutline(cr, "track_rail", 1.2);
    }
}

void DrawSplash(cairo_t* cr, int width, int height) {
    Stage(cr, width, height);
    // the spotlight pool on the stage floor
    cairo_save(cr);
    cairo_translate(cr, width / 2.0, 400);
    // Squashes the circle of radius 260 into an ellipse about 57 high either way. The gradient is
    // set under the same scale, so its fade is squashed along with the shape.
    cairo_scale(cr, 1, 0.22);
    cairo_pattern_t* pool = cairo_pattern_create_radial(0, 0, 10, 0, 0, 260);
    AddStop(pool, 0, "brass_light", 0.45);
    AddStop(pool, 1, "brass_light", 0.0);
    cairo_set_source(cr, pool);
    cairo_arc(cr, 0, 0, 260, 0, 2 * kPi);
    cairo_fill(cr);
    cairo_pattern_destroy(pool);
    cairo_restore(cr);
    // the band, drawn with the sprites' own shapes at stage size
    auto figure = [&](double x, double y, double s, auto draw) {
        // Puts the top-left corner of a sprite's 40 × 40 cell at (x, y) and scales it. At 3.0 a
        // figure placed at (60, 250) fills the area to (180, 370). The save and restore keep the
        // scale out of the next figure.
        cairo_save(cr);
        cairo_translate(cr, x, y);
        cairo_scale(cr, s, s);
        draw();
        cairo_restore(cr);
    };
    figure(60, 250, 3.0, [&] { DrawGuitaro(cr, kRight, 1); });
    figure(460, 250, 3.0, [&] { DrawMadPhone(cr, kLeft, 0); });
    figure(20, 150, 2.2, [&] { DrawTrien(cr, 0); });
    figure(532, 150, 2.2, [&] { DrawCymBomb(cr, kLeft, 1); });
    figure(140, 330, 2.0, [&] { DrawZadize(cr, kRight, 0); });
    figure(420, 330, 2.0, [&] { DrawPianha(cr, kLeft, 2); });
    // Comes last in the band so the hero stands in front of it. The cell is 40 × 5.5 = 220 pixels
    // wide, so x 210 centres it on 320.
    figure(210, 200, 5.5, [&] { DrawPlayerWalk(cr, kDown, 0); });
    for (int i = 0; i < 5; ++i) {
        // Passing i as the frame catches the notes at different points of their bounce; frame 4
        // wraps round to frame 0 inside DrawNote.
        figure(120 + i * 95, 120 + (i % 2) * 30, 1.2, [&] { DrawNote(cr, i); });
    }
    TitleText(cr, "Brassy Blarin'", width / 2.0, 80, 64);
    Colour(cr, "label");
    CentredText(cr, "a maze of music", width / 2.0, 448, 18, false);
    Twinkle(cr, 95, 40, 10);
    Twinkle(cr, 560, 112, 8);
}

// ------------------------------------------------------------------ GUI

namespace {

// Draws one 20 × 20 cell. The triangle is defined pointing up, and positive angles turn it
// clockwise on screen: π / 2 moves the tip from (0, -4.5) to (4.5, 0), which is to the right.
void ArrowButton(cairo_t* cr, double x, double y, double angle, ButtonState state) {
    const char* face = state == ButtonState::kNormal ? "button_face" : state == ButtonState::kOver ? "button_hot" : "button_push";
    RoundRect(cr, x + 1, y + 1, 18, 18, 3.5);
    FillOutline(cr, face, 1.4, "track_rail");
    // Moves the arrow but not the plate, so a pushed button looks pressed in.
    double shift = state == ButtonState::kPushed ? 1 : 0;
    cairo_save(cr);
    cairo_translate(cr, x + 10 + shift, y + 10 + shift);
    cairo_rotate(cr, angle);
    cairo_new_path(cr);
    cairo_move_to(cr, 0, -4.5);
    cairo_line_to(cr, 5, 3);
    cairo_line_to(cr, -5, 3);
    cairo_close_path(cr);
    cairo_restore(cr);
    FillOutline(cr, state == ButtonState::kOver ? "brass_shine" : "icon", 1.0);
}

}  // namespace

void DrawGuiSkin(cairo_t* cr) {
    // The position in this array is the position of the state in the sheet, so its order has to
    // match the piece numbers below.
    const ButtonState states[] = {ButtonState::kNormal, ButtonState::kOver, ButtonState::kPushed};
    for (int s = 0; s < 3; ++s) {
        ArrowButton(cr, 20 * s, 0, 0, states[s]);             // pieces 0-2: scroll up
        ArrowButton(cr, 20 * s, 20, kPi, states[s]);          // pieces 3-5: scroll down
        // Left and right arrows stack their states downwards in two columns, while the other
        // arrows run along rows. With s = 2 the left arrow lands at (0, 80) and the drop-down at
        // (80, 80), so the sheet must be at least 100 × 100.
        ArrowButton(cr, 0, 40 + 20 * s, -kPi / 2, states[s]);  // pieces 6-8: scroll left
        ArrowButton(cr, 20, 40 + 20 * s, kPi / 2, states[s]);  // pieces 9-11: scroll right
        ArrowButton(cr, 40 + 20 * s, 80, kPi, states[s]);     // pieces 12-14: combo drop-down
    }
    // the slider thumb, cut as top (43-46), middle (47-48) and bottom (49-52)
    cairo_save(cr);
    cairo_rectangle(cr, 40, 43, 20, 10);
    // Holds the thumb inside rows 43 to 52, so no soft edge spills onto the slider tracks at rows
    // 41 to 42 and from 53 on. A clip can only shrink, hence the save and restore round it.
    cairo_clip(cr);
    // With half-pixel coordinates the 1-wide outline covers whole pixels, from x 41 to 59 and y 43
    // to 53, and stays sharp.
    RoundRect(cr, 41.5, 43.5, 17, 9, 3);
    FillHorizontal(cr, 41, 59, "brass_light", "brass", "brass_dark");
    Colour(cr, "outline");
    cairo_set_line_width(cr, 1.0);
    cairo_stroke(cr);
    cairo_restore(cr);
}

// Writes flat colours without the soft edges cairo would add. Nothing checks the bounds: the
// highest column written is 71 and the highest row 72, so the picture must be at least 72 wide and
// 73 high.
void PutGuiFramePixels(Pixels& gui) {
    auto put = [&](int x, int y, const char* colour) { gui.rgb[static_cast<size_t>(y) * gui.width + x] = C(colour); };
    // Two 6 × 6 bevels whose 2 × 2 corners and edges become the frame pieces:
    // raised at x 60, sunken at x 66. Outer ring and inner ring each light on
    // the top-left half and dark on the bottom-right half.
    for (int set = 0; set < 2; ++set) {
        bool raised = set == 0;
        for (int y = 0; y < 6; ++y) {
            for (int x = 0; x < 6; ++x) {
                bool outer = x == 0 || y == 0 || x == 5 || y == 5;
                bool inner = !outer && (x == 1 || y == 1 || x == 4 || y == 4);
                // What remains after the two rings is the 2 × 2 centre, at x and y 2 to 3, which
                // takes the plain panel colour.
                if (!outer && !inner) {
                    put(60 + set * 6 + x, y, "panel");
                    continue;
                }
                // The diagonal where x + y is 5 counts as dark in the raised set and as light in
                // the sunken one. Pixel (1, 0) has sum 1, so it is brass_light when raised and
                // brass_deep when sunken.
                bool lit = x + y < 5;
                if (!raised) lit = !lit;
                const char* c = outer ? (lit ? "brass_light" : "brass_deep") : (lit ? "brass" : "brass_dark");
                put(60 + set * 6 + x, y, c);
            }
        }
    }
    // Slider tracks: strip 4 (40, 41, 20 × 2) runs down a vertical bar,
    // strip 5 (40, 53, 2 × 20) along a horizontal one; a dark groove in the middle.
    for (int i = 0; i < 20; ++i) {
        // Across its 20 pixels a track has 2 light ones at either end, 4 dark ones in the middle
        // and plain panel between.
        const char* c = (i < 2 || i > 17) ? "panel_light" : (i >= 8 && i <= 11) ? "panel_dark" : "panel";
        for (int j = 0; j < 2; ++j) {
            put(40 + i, 41 + j, c);
            // The same profile with x and y swapped. It starts at row 53, just below the thumb.
            put(40 + j, 53 + i, c);
        }
    }
}

// ------------------------------------------------------------------ buttons

void DrawWideButton(cairo_t* cr, int width, int height, ButtonState state) {
    const char* face = state == ButtonState::kNormal ? "button_face" : state == ButtonState::kOver ? "button_hot" : "button_push";
    // The radius is almost half the box height, which gives pill-shaped ends: a height of 28 makes
    // a box 25 high with radius 12. The inset of 1.5 lets the 3-wide outline just touch the
    // picture's edge.
    RoundRect(cr, 1.5, 1.5, width - 3, height - 3, height / 2.0 - 2);
    cairo_pattern_t* p = cairo_pattern_create_linear(0, 0, 0, height);
    // Swapping the end colours while pushed puts the shade on top, so the button looks hollow
    // instead of raised.
    AddStop(p, 0, state == ButtonState::kPushed ? "panel_dark" : "panel_light");
    AddStop(p, 0.5, face);
    AddStop(p, 1, state == ButtonState::kPushed ? "panel_light" : "panel_dark");
    cairo_set_source(cr, p);
    cairo_fill_preserve(cr);
    cairo_pattern_destroy(p);
    Colour(cr, "outline");
    cairo_set_line_width(cr, 3);
    cairo_stroke_preserve(cr);
    Colour(cr, state == ButtonState::kOver ? "track_rail_hi" : "track_rail");
    cairo_set_line_width(cr, 1.5);
    cairo_stroke(cr);
}

void DrawPlayButton(cairo_t* cr, int width, int height, ButtonState state) {
    double shift = state == ButtonState::kPushed ? 1.5 : 0;
    RoundRect(cr, 2, 2, width - 4, height - 4, 14);
    cairo_pattern_t* p = cairo_pattern_create_linear(0, 0, 0, height);
    if (state == ButtonState::kPushed) {
        AddStop(p, 0, "brass_dark");
        AddStop(p, 1, "brass");
    } else {
        AddStop(p, 0, state == ButtonState::kOver ? "brass_shine" : "brass_light");
        AddStop(p, 0.5, "brass");
        AddStop(p, 1, "brass_dark");
    }
    cairo_set_source(cr, p);
    cairo_fill_preserve(cr);
    cairo_pattern_destroy(p);
    Colour(cr, "outline");
    cairo_set_line_width(cr, 3);
    cairo_stroke(cr);
    if (state == ButtonState::kOver) {
        // Inset 3 further than the plate with a radius 3 smaller, so the hover ring runs parallel
        // to the plate's corners.
        RoundRect(cr, 5, 5, width - 10, height - 10, 11);
        Colour(cr, "brass_shine");
        cairo_set_line_width(cr, 1.5);
        cairo_stroke(cr);
    }
    cairo_new_path(cr);
    // The triangle is centred at 40% of the height to leave the bottom for the word. Both take the
    // same shift, so they move together while the plate stays still.
    double cx = width / 2.0 + shift, cy = height * 0.4 + shift;
    cairo_move_to(cr, cx - 9, cy - 12);
    cairo_line_to(cr, cx + 13, cy);
    cairo_line_to(cr, cx - 9, cy + 12);
    cairo_close_path(cr);
    FillOutline(cr, "panel", 2.0);
    Colour(cr, "panel");
    CentredText(cr, "PLAY", width / 2.0 + shift, height - 11 + shift, 11);
}

namespace {

// Like the other icons, drawn around (0, 0), which DrawMenuButton has moved to the icon's centre.
// The mast's knob at (0, -10) is also the centre of the radio waves.
void IconHost(cairo_t* cr) {
    cairo_move_to(cr, 0, -9);
    cairo_line_to(cr, -6, 12);
    cairo_move_to(cr, 0, -9);
    cairo_line_to(cr, 6, 12);
    cairo_move_to(cr, -3.5, 3);
    cairo_line_to(cr, 3.5, 3);
    Colour(cr, "icon");
    cairo_set_line_width(cr, 2.2);
    cairo_stroke(cr);
    Ellipse(cr, 0, -10, 3, 3);
    FillOutline(cr, "icon", 1.0);
    for (int i = 1; i <= 2; ++i) {
        cairo_new_path(cr);
        cairo_arc(cr, 0, -10, 5 + i * 4, -0.8, 0.8);
        // Starts the left wave as a separate piece; without it, cairo_arc would draw a line from
        // the end of the right wave to it.
        cairo_new_sub_path(cr);
        cairo_arc(cr, 0, -10, 5 + i * 4, kPi - 0.8, kPi + 0.8);
        Colour(cr, "icon");
        cairo_set_line_width(cr, 1.8);
        cairo_stroke(cr);
    }
}

void IconHotSeat(cairo_t* cr) {
    // a chair with flames licking up behind it
    for (int i = 0; i < 3; ++i) {
        double x = -8 + i * 8;
        cairo_new_path(cr);
        cairo_move_to(cr, x - 4, 8);
        // The flame tips rise to y -13, -10 and -13, so the middle one is shorter.
        cairo_curve_to(cr, x - 6, 0, x, -4, x + 1, -13 + (i % 2) * 3);
        cairo_curve_to(cr, x + 2, -5, x + 6, 0, x + 4, 8);
        cairo_close_path(cr);
        FillOutline(cr, i == 1 ? "spark" : "star", 1.0);
    }
    cairo_new_path(cr);
    cairo_move_to(cr, -7, -8);
    cairo_line_to(cr, -7, 12);
    cairo_move_to(cr, -7, 3);
    cairo_line_to(cr, 8, 3);
    cairo_line_to(cr, 8, 12);
    Colour(cr, "outline");
    cairo_set_line_width(cr, 4.5);
    // The stroke used up the path, so the chair is traced again for the lighter line. Widths 4.5
    // and 2.5 leave a dark border of 1 pixel on both sides.
    cairo_stroke(cr);
    cairo_move_to(cr, -7, -8);
    cairo_line_to(cr, -7, 12);
    cairo_move_to(cr, -7, 3);
    cairo_line_to(cr, 8, 3);
    cairo_line_to(cr, 8, 12);
    Colour(cr, "icon");
    cairo_set_line_width(cr, 2.5);
    cairo_stroke(cr);
}

void IconEdit(cairo_t* cr) {
    for (int i = -1; i <= 1; ++i) {
        cairo_move_to(cr, -12, i * 7);
        cairo_line_to(cr, 12, i * 7);
        cairo_move_to(cr, i * 7, -12);
        cairo_line_to(cr, i * 7, 12);
    }
    Colour(cr, "icon_dark");
    cairo_set_line_width(cr, 1.0);
    cairo_stroke(cr);
    cairo_save(cr);
    // Turns the upright pencil by 45 degrees, which takes its tip from (0, 13) to about (9.2,
    // 9.2), at the lower right of the grid.
    cairo_rotate(cr, -kPi / 4);
    RoundRect(cr, -3.5, -14, 7, 20, 1);
    FillOutline(cr, "icon", 1.3);
    cairo_new_path(cr);
    cairo_move_to(cr, -3.5, 6);
    cairo_line_to(cr, 0, 13);
    cairo_line_to(cr, 3.5, 6);
    cairo_close_path(cr);
    FillOutline(cr, "key_white", 1.2);
    cairo_rectangle(cr, -3.5, -14, 7, 4);
    FillOutline(cr, "heart", 1.0);
    cairo_restore(cr);
}

void IconQuit(cairo_t* cr) {
    cairo_new_path(cr);
    // Leaves a gap of 1.3 radians, about 74 degrees, centred on the top of the ring, and the bar
    // passes through it.
    cairo_arc(cr, 0, 1, 10, -kPi / 2 + 0.65, 3 * kPi / 2 - 0.65);
    Colour(cr, "outline");
    cairo_set_line_width(cr, 5.5);
    cairo_stroke(cr);
    cairo_new_path(cr);
    cairo_arc(cr, 0, 1, 10, -kPi / 2 + 0.65, 3 * kPi / 2 - 0.65);
    Colour(cr, "gameover");
    cairo_set_line_width(cr, 3.0);
    cairo_stroke(cr);
    cairo_move_to(cr, 0, -12);
    cairo_line_to(cr, 0, 0);
    Colour(cr, "outline");
    cairo_set_line_width(cr, 5.5);
    cairo_stroke(cr);
    cairo_move_to(cr, 0, -12);
    cairo_line_to(cr, 0, 0);
    Colour(cr, "gameover");
    cairo_set_line_width(cr, 3.0);
    cairo_stroke(cr);
}

void IconConnect(cairo_t* cr) {
    // a plug going into a socket
    RoundRect(cr, -13, -7, 10, 14, 2);
    FillOutline(cr, "icon", 1.3);
    // Both prongs go into one path and start at x -3, the plug's right edge. They end at x 2,
    // short of the socket at 4, so the two read as about to join.
    cairo_rectangle(cr, -3, -4.5, 5, 2);
    cairo_rectangle(cr, -3, 2.5, 5, 2);
    FillOutline(cr, "steel", 0.8);
    RoundRect(cr, 4, -8, 10, 16, 2);
    FillOutline(cr, "icon_dark", 1.3);
    cairo_move_to(cr, -13, 0);
    cairo_curve_to(cr, -16, 0, -14, 10, -10, 12);
    Colour(cr, "icon");
    cairo_set_line_width(cr, 2);
    cairo_stroke(cr);
}

void IconConfig(cairo_t* cr) {
    cairo_new_path(cr);
    const int teeth = 8;
    for (int i = 0; i < teeth * 2; ++i) {
        double a0 = i * kPi / teeth, a1 = (i + 1) * kPi / teeth;
        double r = (i % 2) ? 9.0 : 12.5;
        // Sixteen arcs of 22.5 degrees alternate between radius 12.5 for a tooth and 9 for a gap.
        // cairo_arc joins the current point to the start of the new arc, and those lines become
        // the sides of the teeth.
        cairo_arc(cr, 0, 0, r, a0, a1);
    }
    cairo_close_path(cr);
    cairo_new_sub_path(cr);
    cairo_arc_negative(cr, 0, 0, 4, 2 * kPi, 0);
    // Even-odd filling leaves the inner circle empty as the axle hole. The rule stays in the
    // context, so it is put back to winding right after use.
    cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
    FillOutline(cr, "icon", 1.3);
    cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
}

void IconOnline(cairo_t* cr) {
    Ellipse(cr, 0, 0, 12, 12);
    FillOutline(cr, "wave_dark", 1.4);
    Ellipse(cr, 0, 0, 5, 12);
    cairo_move_to(cr, -12, 0);
    cairo_line_to(cr, 12, 0);
    cairo_move_to(cr, -10, -6);
    // The globe is 10.4 wide either way at this height (√(144 - 36)), so a half length of 10 keeps
    // the line inside its rim.
    cairo_line_to(cr, 10, -6);
    cairo_move_to(cr, -10, 6);
    cairo_line_to(cr, 10, 6);
    Colour(cr, "wave_light");
    cairo_set_line_width(cr, 1.1);
    cairo_stroke(cr);
    // an arrow going up: scores on their way out
    cairo_new_path(cr);
    cairo_move_to(cr, 10, -2);
    cairo_line_to(cr, 10, -13);
    cairo_move_to(cr, 6, -9);
    cairo_line_to(cr, 10, -13);
    cairo_line_to(cr, 14, -9);
    Colour(cr, "outline");
    cairo_set_line_width(cr, 4.5);
    cairo_stroke(cr);
    cairo_move_to(cr, 10, -2);
    cairo_line_to(cr, 10, -13);
    cairo_move_to(cr, 6, -9);
    cairo_line_to(cr, 10, -13);
    cairo_line_to(cr, 14, -9);
    Colour(cr, "icon");
    cairo_set_line_width(cr, 2.2);
    cairo_stroke(cr);
}

}  // namespace

// The icon must not be null, because it is turned into a string to compare the text rather than
// the pointer. A name that matches no branch still gives a framed plate, but without a picture on
// it.
void DrawMenuButton(cairo_t* cr, const char* icon, int width, int height, ButtonState state) {
    // A square brass-framed plate; these buttons are drawn without a key, so
    // the plate fills the whole picture.
    const char* face = state == ButtonState::kNormal ? "button_face" : state == ButtonState::kOver ? "button_hot" : "button_push";
    Colour(cr, face);
    cairo_paint(cr);
    Colour(cr, "outline");
    // Half-pixel coordinates put the 1-wide border exactly on the outermost pixels, and the bevel
    // then starts one pixel further in.
    cairo_rectangle(cr, 0.5, 0.5, width - 1, height - 1);
    cairo_set_line_width(cr, 1);
    cairo_stroke(cr);
    if (state == ButtonState::kPushed)
        Bevel(cr, 1, 1, width - 2, height - 2, "brass_dark", "brass_light", 3);
    else
        Bevel(cr, 1, 1, width - 2, height - 2, state == ButtonState::kOver ? "brass_shine" : "brass_light",
              "brass_dark", 3);
    double shift = state == ButtonState::kPushed ? 1 : 0;
    cairo_save(cr);
    // Lifts the icon 6 pixels above the middle to make room for the label. The translation ends
    // before the label is drawn, so the label adds the same shift itself.
    cairo_translate(cr, width / 2.0 + shift, height / 2.0 - 6 + shift);
    std::string name = icon;
    const char* label = "";
    if (name == "host") { IconHost(cr); label = "HOST"; }
    else if (name == "hotseat") { IconHotSeat(cr); label = "2-4 P"; }
    else if (name == "edit") { IconEdit(cr); label = "EDIT"; }
    else if (name == "quit") { IconQuit(cr); label = "QUIT"; }
    else if (name == "connect") { IconConnect(cr); label = "JOIN"; }
    else if (name == "config") { IconConfig(cr); label = "SETUP"; }
    else if (name == "online") { IconOnline(cr); label = "ONLINE"; }
    cairo_restore(cr);
    Colour(cr, state == ButtonState::kOver ? "brass_shine" : "label");
    CentredText(cr, label, width / 2.0 + shift, height - 10 + shift, 9.5);
}

}  // namespace art
