// The characters and pickups. Every figure is drawn in a 40 × 40 cell with a
// dark outline, lit from the top left, so all of them read at 1× on both the
// dark playfield and the brass tracks. Side views are drawn facing right and
// mirrored for the left.
#include <cmath>
#include <cstdio>

#include "Art.h"

namespace art {

namespace {

// Draws animation frames of the characters, pickups and effects as layered vector shapes, taking a
// frame number and, for figures that turn, a direction. The frame becomes a pose through a sine, a
// remainder or a small table. Direction is handled by mirroring, by rotating or by choosing
// another view, inside a save and restore so the transform does not leak to the next sprite. Parts
// are painted from back to front. The helpers share the context's path: many leave it for a later
// stroke or fill, and a stroke or fill without preserve empties it again.
constexpr double kPi = M_PI;

// Maps x to 40 - x, so a point at 5 lands at 35. The translation has to come before the scale, and
// the caller provides the save and restore.
void Mirror(cairo_t* cr) {
    cairo_translate(cr, 40, 0);
    cairo_scale(cr, -1, 1);
}

// Moves the pivot to the origin, turns, and moves it back, so (cx, cy) stays in place. It adds to
// the transform already set. Positive angles turn clockwise on screen because y points down.
void RotateAbout(cairo_t* cr, double cx, double cy, double angle) {
    cairo_translate(cr, cx, cy);
    cairo_rotate(cr, angle);
    cairo_translate(cr, -cx, -cy);
}

double LookX(Dir d) { return d == kRight ? 1.0 : d == kLeft ? -1.0 : 0.0; }
double LookY(Dir d) { return d == kDown ? 0.8 : d == kUp ? -0.9 : 0.0; }

// A little foot with a shoe, toe pointing right when `side` is true.
void Foot(cairo_t* cr, double x, double y, bool side) {
    // In the side view the shoe is longer and pushed forward, covering x - 2.6 to x + 4.6 instead
    // of x - 3 to x + 3.
    Ellipse(cr, side ? x + 1 : x, y, side ? 3.6 : 3.0, 2.1);
    FillOutline(cr, "shoe", 1.0);
}

// Does not start a new path, so the current one must be empty, or its leftovers are stroked too.
// Sparkle and Mouthpiece have the same need.
void Leg(cairo_t* cr, double x0, double y0, double x1, double y1) {
    cairo_move_to(cr, x0, y0);
    cairo_line_to(cr, x1, y1);
    Colour(cr, "outline");
    cairo_set_line_width(cr, 2.2);
    cairo_stroke(cr);
}

void Sparkle(cairo_t* cr, double x, double y, double r, const char* colour) {
    cairo_move_to(cr, x - r, y);
    cairo_line_to(cr, x + r, y);
    cairo_move_to(cr, x, y - r);
    cairo_line_to(cr, x, y + r);
    Colour(cr, colour);
    cairo_set_line_width(cr, 1.2);
    cairo_stroke(cr);
}

// Builds the path without painting it; the caller fills it. Outer and inner corners alternate, and
// the -π / 2 puts the first outer corner straight up at angle 0. With centre (20, 20.5) and outer
// radius 15 that corner is at (20, 5.5).
void StarPath(cairo_t* cr, double cx, double cy, double outer, double inner, int points, double angle) {
    cairo_new_path(cr);
    for (int i = 0; i < points * 2; ++i) {
        double r = (i % 2) ? inner : outer;
        double a = angle + i * kPi / points - kPi / 2;
        double x = cx + r * std::cos(a), y = cy + r * std::sin(a);
        if (i == 0)
            cairo_move_to(cr, x, y);
        else
            cairo_line_to(cr, x, y);
    }
    cairo_close_path(cr);
}

// A small eighth note, used by the note pickup and the bursts.
void NoteGlyph(cairo_t* cr, double x, double y, double s, const char* fill) {
    cairo_save(cr);
    cairo_translate(cr, x, y);
    cairo_scale(cr, s, s);
    // stem + flag
    cairo_new_path(cr);
    cairo_move_to(cr, 3.6, 0);
    cairo_line_to(cr, 3.6, -11);
    cairo_curve_to(cr, 6, -8, 9, -7, 8.5, -2.5);
    cairo_curve_to(cr, 8, -5, 6, -6.2, 5.2, -6.4);
    cairo_line_to(cr, 5.2, 0);
    cairo_close_path(cr);
    // The head joins the same path as the stem and flag, so one call fills and outlines the whole
    // note.
    Ellipse(cr, 0.6, 0.6, 4.2, 3.1);
    // Ends the scale before the outline is drawn, so the line stays 1.2 wide at every note size.
    // Inside the scale, a note at 1.45 would get a line of 1.74.
    cairo_restore(cr);
    cairo_save(cr);
    FillOutline(cr, fill, 1.2);
    cairo_restore(cr);
}

// ---------------------------------------------------------------- player

void TubaBell(cairo_t* cr, double baseX, double baseY, double tipX, double tipY, double spread) {
    // The bell flares from a narrow pipe at the base to a wide rim at the tip.
    double dx = tipX - baseX, dy = tipY - baseY;
    // Base and tip must be different points, since the length is a divisor on the next line.
    double len = std::sqrt(dx * dx + dy * dy);
    // The unit vector at right angles to the bell's axis, used to step out to both sides. From
    // (24, 14) to (27, 6) the length is 8.54 and the vector (0.94, 0.35), so a spread of 8.5 puts
    // one end of the rim near (35, 9).
    double nx = -dy / len, ny = dx / len;
    cairo_new_path(cr);
    cairo_move_to(cr, baseX + nx * 2.5, baseY + ny * 2.5);
    cairo_curve_to(cr, baseX + dx * 0.6 + nx * 2.5, baseY + dy * 0.6 + ny * 2.5, tipX + nx * spread * 0.6,
                   tipY + ny * spread * 0.6, tipX + nx * spread, tipY + ny * spread);
    cairo_line_to(cr, tipX - nx * spread, tipY - ny * spread);
    cairo_curve_to(cr, tipX - nx * spread * 0.6, tipY - ny * spread * 0.6, baseX + dx * 0.6 - nx * 2.5,
                   baseY + dy * 0.6 - ny * 2.5, baseX - nx * 2.5, baseY - ny * 2.5);
    cairo_close_path(cr);
    // Shades from above the rim to just below the base, which assumes that the tip lies higher
    // than the base.
    FillVertical(cr, tipY - spread, baseY + 3, "brass_light", "brass", "brass_dark");
    Colour(cr, "outline");
    cairo_set_line_width(cr, 1.3);
    cairo_stroke(cr);
    // the opening
    cairo_save(cr);
    cairo_translate(cr, tipX, tipY);
    // Lines up the long axis of the opening with the rim, whatever way the bell leans.
    cairo_rotate(cr, std::atan2(ny, nx));
    Ellipse(cr, 0, 0, spread, spread * 0.38);
    // The rotation is dropped before painting, but the ellipse already in the path keeps its tilt.
    cairo_restore(cr);
    FillOutline(cr, "brass_deep", 1.3);
}

void TubaBody(cairo_t* cr, double cx, double cy, double rx, double ry) {
    Ellipse(cr, cx, cy, rx, ry);
    // The outline below strokes the same path, so the fill has to leave it in place.
    FillVertical(cr, cy - ry, cy + ry, "brass_light", "brass", "brass_dark");
    Colour(cr, "outline");
    cairo_set_line_width(cr, 1.5);
    cairo_stroke(cr);
    // the coiled tube shows as a ring and a shine
    Ellipse(cr, cx, cy + 1, rx * 0.62, ry * 0.58);
    Colour(cr, "brass_dark");
    cairo_set_line_width(cr, 1.1);
    cairo_stroke(cr);
    Ellipse(cr, cx - rx * 0.45, cy - ry * 0.5, rx * 0.22, ry * 0.14);
    Colour(cr, "brass_shine");
    cairo_fill(cr);
}

void Mouthpiece(cairo_t* cr, double x0, double y0, double x1, double y1) {
    cairo_move_to(cr, x0, y0);
    cairo_line_to(cr, x1, y1);
    Colour(cr, "outline");
    // A dark line of 3.6 under a brass one of 1.6 leaves a border of 1 pixel on both sides. The
    // cup goes on the second point, so the order of the two points matters.
    cairo_set_line_width(cr, 3.6);
    cairo_stroke(cr);
    cairo_move_to(cr, x0, y0);
    cairo_line_to(cr, x1, y1);
    Colour(cr, "brass");
    cairo_set_line_width(cr, 1.6);
    cairo_stroke(cr);
    Ellipse(cr, x1, y1, 1.9, 1.9);
    FillOutline(cr, "brass_light", 1.0);
}

void Smile(cairo_t* cr, double x, double y, double r) {
    cairo_new_path(cr);
    // With y pointing down, angles from 36 to 144 degrees trace the bottom of the circle, which
    // curves up at the ends. The centre is raised by 0.6 r, so the lowest point is at y + 0.4 r.
    cairo_arc(cr, x, y - r * 0.6, r, 0.2 * kPi, 0.8 * kPi);
    Colour(cr, "outline");
    cairo_set_line_width(cr, 1.3);
    cairo_stroke(cr);
}

void Cheek(cairo_t* cr, double x, double y) {
    Ellipse(cr, x, y, 1.8, 1.1);
    Colour(cr, "cheek");
    cairo_fill(cr);
}

// The front and back views share the legs and differ in the order of the parts. The dead face
// applies to the front view; from the back the flag has no effect.
void PlayerFront(cairo_t* cr, int frame, bool back, bool dead = false) {
    // A quarter turn per frame makes the sine run 0, 1, 0, -1, so the walk repeats after four
    // frames.
    double ph = frame * kPi / 2;
    double bob = std::fabs(std::sin(ph)) * 1.0;
    // Splits the sine into its positive and negative parts: the first foot lifts 2 pixels on frame
    // 1, the second on frame 3, and both stand on frames 0 and 2.
    double lift1 = std::max(0.0, std::sin(ph)) * 2.0, lift2 = std::max(0.0, -std::sin(ph)) * 2.0;
    Leg(cr, 16, 30, 15, 35 - lift1);
    Leg(cr, 24, 30, 25, 35 - lift2);
    Foot(cr, 15, 36 - lift1, false);
    Foot(cr, 25, 36 - lift2, false);
    cairo_save(cr);
    // Raises the body by 1 pixel on odd frames. The legs were drawn before this, so the standing
    // foot stays on the ground.
    cairo_translate(cr, 0, -bob);
    if (back) {
        // From behind, the bell and mouthpiece are painted over the body. The front view paints
        // them first, so the body covers their lower ends, and puts the mouthpiece on the other
        // side.
        TubaBody(cr, 20, 23, 11, 10);
        TubaBell(cr, 24, 14, 27, 6, 8.5);
        Mouthpiece(cr, 30, 20, 35, 16);
        for (int i = 0; i < 3; ++i) {  // the valve caps
            RoundRect(cr, 14.5 + i * 4, 19, 3, 6, 1);
            FillOutline(cr, "brass_light", 0.9);
        }
    } else {
        TubaBell(cr, 24, 14, 27, 6, 8.5);
        Mouthpiece(cr, 10, 20, 5, 16);
        TubaBody(cr, 20, 23, 11, 10);
        if (dead) {
            // Crosses for eyes: two diagonals around x 16 and two around x 24, gathered in one
            // path and stroked together after the loop.
            for (double ex : {16.0, 24.0}) {
                cairo_move_to(cr, ex - 2.3, 19);
                cairo_line_to(cr, ex + 2.3, 23.5);
                cairo_move_to(cr, ex + 2.3, 19);
                cairo_line_to(cr, ex - 2.3, 23.5);
            }
            Colour(cr, "outline");
            cairo_set_line_width(cr, 1.6);
            cairo_stroke(cr);
            Ellipse(cr, 20, 27.5, 2, 1.6);
            Colour(cr, "outline");
            cairo_fill(cr);
        } else {
            Eye(cr, 16, 21, 3.1, 0, 0.5);
            Eye(cr, 24, 21, 3.1, 0, 0.5);
            Cheek(cr, 12.5, 25.5);
            Cheek(cr, 27.5, 25.5);
            Smile(cr, 20, 27, 2.6);
        }
    }
    cairo_restore(cr);
}

void PlayerSide(cairo_t* cr, int frame) {
    double ph = frame * kPi / 2;
    double bob = std::fabs(std::sin(ph)) * 1.0;
    // The feet swing in opposite directions by up to 4 pixels. On frame 1 they stand at x 14 and
    // 25, on frame 3 at 22 and 17, so they cross over.
    double step = std::sin(ph) * 4.0;
    Leg(cr, 18, 30, 18 - step, 35);
    Foot(cr, 18 - step, 36, true);
    // The second leg is drawn later and so lies in front. It is lifted by 0.3 of the stride, at
    // most 1.2 pixels.
    Leg(cr, 21, 30, 21 + step, 35 - std::fabs(step) * 0.3);
    Foot(cr, 21 + step, 36 - std::fabs(step) * 0.3, true);
    cairo_save(cr);
    cairo_translate(cr, 0, -bob);
    Mouthpiece(cr, 10, 19, 4, 14);
    TubaBody(cr, 19, 23, 10.5, 10);
    TubaBell(cr, 22, 14, 30, 6, 8);
    Eye(cr, 25, 21, 3.0, 1, 0.2);
    Cheek(cr, 27, 25.5);
    cairo_new_path(cr);
    // Runs from 27 to 117 degrees, so the smile sits towards the side the hero faces.
    cairo_arc(cr, 26.5, 25.2, 2.4, 0.15 * kPi, 0.65 * kPi);
    Colour(cr, "outline");
    cairo_set_line_width(cr, 1.2);
    cairo_stroke(cr);
    cairo_restore(cr);
}

}  // namespace

// There is no drawing of its own for the left: the right view is mirrored, so a change to
// PlayerSide shows both ways.
void DrawPlayerWalk(cairo_t* cr, Dir dir, int frame) {
    cairo_save(cr);
    switch (dir) {
        case kUp: PlayerFront(cr, frame, true); break;
        case kDown: PlayerFront(cr, frame, false); break;
        case kRight: PlayerSide(cr, frame); break;
        case kLeft:
            Mirror(cr);
            PlayerSide(cr, frame);
            break;
    }
    cairo_restore(cr);
}

void DrawPlayerDive(cairo_t* cr, Dir dir, int frame) {
    // The hero curls up into a spinning brass ball and shoots along; drawn
    // moving right and turned to the direction.
    cairo_save(cr);
    // The direction's number sets the turn: value 1 stays as drawn, and each step up adds a
    // quarter turn clockwise. The picture faces right, so this depends on kRight being 1 and on
    // the order of the Dir values.
    RotateAbout(cr, 20, 20, (static_cast<int>(dir) - 1) * kPi / 2);
    for (int i = 0; i < 3; ++i) {  // speed lines behind
        double y = 13 + i * 7;
        // The three lines take the lengths 8, 11 and 14 and swap them from frame to frame: 8, 11,
        // 14 on frame 0, then 11, 14, 8.
        double len = 8 + ((i + frame) % 3) * 3;
        cairo_move_to(cr, 9 - len, y);
        cairo_line_to(cr, 9, y);
        Colour(cr, "outline");
        cairo_set_line_width(cr, 2.6);
        cairo_stroke(cr);
        cairo_move_to(cr, 9 - len, y);
        cairo_line_to(cr, 9, y);
        Colour(cr, "speed");
        cairo_set_line_width(cr, 1.6);
        cairo_stroke(cr);
    }
    // A second turn around the ball's own centre makes it spin. The speed lines are drawn before
    // it, so they keep pointing along the path of flight.
    RotateAbout(cr, 21, 20, frame * kPi / 2);
    Ellipse(cr, 21, 20, 11, 11);
    FillVertical(cr, 9, 31, "brass_light", "brass", "brass_dark");
    Colour(cr, "outline");
    cairo_set_line_width(cr, 1.5);
    cairo_stroke(cr);
    cairo_new_path(cr);  // the coil as a spiral
    for (int i = 0; i <= 30; ++i) {
        // Over 30 steps the angle grows to 12.6 radians, about two full turns, and the radius from
        // 1.2 to 8.1, which stays inside the ball's 11.
        double a = i * 0.42, r = 1.2 + i * 0.23;
        double x = 21 + r * std::cos(a), y = 20 + r * std::sin(a);
        if (i == 0)
            cairo_move_to(cr, x, y);
        else
            cairo_line_to(cr, x, y);
    }
    Colour(cr, "brass_dark");
    cairo_set_line_width(cr, 1.2);
    cairo_stroke(cr);
    Ellipse(cr, 30, 12, 5.5, 2.4);  // bell rim peeking out of the ball
    FillOutline(cr, "brass_deep", 1.2);
    cairo_restore(cr);
}

// Runs in four stages: standing with the dead face on frame 0, squashed on 1 and 2, bursting on 3
// to 5, and fading puffs from 6 on.
void DrawPlayerDie(cairo_t* cr, int frame) {
    cairo_save(cr);
    if (frame == 0) {
        PlayerFront(cr, 0, false, true);
    } else if (frame <= 2) {
        double squash = frame == 1 ? 0.8 : 0.55;
        // Scaling around (20, 37), at the bottom of the shoes, keeps the figure on the ground
        // while it flattens.
        cairo_translate(cr, 20, 37);
        // The body widens as it sinks: a height of 0.8 goes with a width of 1.12, and 0.55 with
        // 1.27.
        cairo_scale(cr, 1.0 + (1 - squash) * 0.6, squash);
        cairo_translate(cr, -20, -37);
        PlayerFront(cr, 0, false, true);
    } else if (frame <= 5) {
        // burst: brass shards and notes flying out
        double t = (frame - 2) / 3.0;
        // On frames 3, 4 and 5 this gives about 8.7, 13.3 and 18, so the pieces fly outwards at an
        // even pace.
        double r = 4 + t * 14;
        for (int i = 0; i < 8; ++i) {
            double a = i * kPi / 4 + 0.3;
            // The vertical distance is cut to 0.8, so the burst spreads as a flattened ring around
            // (20, 24).
            double x = 20 + std::cos(a) * r, y = 24 + std::sin(a) * r * 0.8;
            // Notes and shards alternate around the ring, four of each.
            if (i % 2 == 0) {
                NoteGlyph(cr, x, y, 0.6, "note");
            } else {
                cairo_save(cr);
                // Adding the frame to the angle makes the shards tumble by one radian per frame.
                RotateAbout(cr, x, y, a + frame);
                cairo_new_path(cr);
                cairo_move_to(cr, x - 3, y - 2);
                cairo_line_to(cr, x + 3, y - 1);
                cairo_line_to(cr, x, y + 3);
                cairo_close_path(cr);
                cairo_restore(cr);
                FillOutline(cr, "brass", 1.0);
            }
        }
        // The cloud in the middle shrinks while the pieces spread: 7 by 5.3 on frame 3, 5 by 3.7
        // on frame 4 and 3 by 2 on frame 5.
        Ellipse(cr, 20, 26, 9 - t * 6, 7 - t * 5);
        FillOutline(cr, "puff", 1.2);
    } else {
        // Frame 6 draws the puffs at full size, and later frames use 0.6 for both their size and
        // their distance from the centre.
        double s = frame == 6 ? 1.0 : 0.6;
        for (int i = 0; i < 4; ++i) {
            double a = i * kPi / 2 + frame;
            Ellipse(cr, 20 + std::cos(a) * 6 * s, 24 + std::sin(a) * 4 * s, 5 * s, 4 * s);
            FillOutline(cr, "puff", 1.0);
        }
    }
    cairo_restore(cr);
}

// ---------------------------------------------------------------- Zadize

void DrawZadize(cairo_t* cr, Dir dir, int frame) {
    // A hooded phantom; the tuning pegs poking out of its hood tell what it
    // will turn into.
    double ph = frame * kPi / 2;
    double bob = std::sin(ph) * 1.2;
    cairo_save(cr);
    if (dir == kLeft) Mirror(cr);
    cairo_translate(cr, 0, bob);
    // Pushes the hood and pegs 2 pixels towards the facing side. The value is positive for left as
    // well, because the mirror has already flipped the axis.
    double hoodX = (dir == kRight || dir == kLeft) ? 2.0 : 0.0;
    // peg head
    RoundRect(cr, 17.5 + hoodX, 1.5, 5, 7, 1.5);
    FillOutline(cr, "wood", 1.1);
    for (int i = 0; i < 2; ++i) {
        Ellipse(cr, 16 + hoodX, 3.5 + i * 3, 1.5, 1.2);
        FillOutline(cr, "peg", 0.8);
        Ellipse(cr, 24 + hoodX, 3.5 + i * 3, 1.5, 1.2);
        FillOutline(cr, "peg", 0.8);
    }
    // the cloak with a rippling hem
    cairo_new_path(cr);
    cairo_move_to(cr, 7, 31);
    // Only the top of the cloak follows hoodX; the shoulders and hem stay put, so the hood seems
    // to lean forward.
    cairo_curve_to(cr, 6, 16, 10, 6, 20 + hoodX, 6);
    cairo_curve_to(cr, 30, 6, 34, 16, 33, 31);
    for (int i = 0; i < 4; ++i) {
        // Four scallops of 6.5 run from right to left, covering 26 pixels from x 33 to 7, where
        // the cloak's outline began. Changing their number or width would leave a slanted closing
        // line.
        double x0 = 33 - i * 6.5;
        // The depth of a scallop varies from 2 to 5, and the phase step of 1.7 gives the four
        // different depths, so the hem ripples from frame to frame.
        double dip = 3.5 + 1.5 * std::sin(ph + i * 1.7);
        cairo_curve_to(cr, x0 - 1.5, 31 + dip, x0 - 5, 31 + dip, x0 - 6.5, 31);
    }
    cairo_close_path(cr);
    FillVertical(cr, 6, 36, "cloak_light", "cloak", "cloak_dark");
    Colour(cr, "outline");
    cairo_set_line_width(cr, 1.5);
    cairo_stroke(cr);
    // folds
    for (double fx : {13.0, 27.0}) {
        cairo_move_to(cr, fx, 22);
        cairo_curve_to(cr, fx - 1, 26, fx + 1, 29, fx, 32);
    }
    Colour(cr, "cloak_dark");
    cairo_set_line_width(cr, 1.1);
    cairo_stroke(cr);
    {
        Ellipse(cr, 20 + hoodX, 17, 7.5, 6.5);
        FillOutline(cr, "hood", 1.2);
        // A phantom has no back: going up, it just looks up.
        double lx = LookX(dir) * 1.6, ly = dir == kDown ? 1.2 : dir == kUp ? -1.4 : 0.0;
        bool blink = frame == 3;
        for (double ex : {16.8, 23.2}) {
            // On frame 3 the glowing eyes shrink to two short lines.
            if (blink) {
                cairo_move_to(cr, ex + hoodX + lx - 1.8, 17.5 + ly);
                cairo_line_to(cr, ex + hoodX + lx + 1.8, 17.5 + ly);
                Colour(cr, "glow");
                cairo_set_line_width(cr, 1.3);
                cairo_stroke(cr);
            } else {
                Ellipse(cr, ex + hoodX + lx, 17 + ly, 1.9, 2.5);
                Colour(cr, "glow");
                cairo_fill(cr);
            }
        }
    }
    cairo_restore(cr);
}

// ---------------------------------------------------------------- Guitaro

namespace {

// An electric guitar lying along +x: body around x 13, neck to the right.
void GuitarShape(cairo_t* cr, int frame, bool legs) {
    double ph = frame * kPi / 2;
    // Legs belong to the side view. The upright view turns the whole shape by a quarter, and legs
    // would then stick out sideways.
    if (legs) {
        double step = std::sin(ph) * 3;
        Leg(cr, 10, 28, 10 - step, 34);
        Foot(cr, 10 - step, 35, true);
        Leg(cr, 17, 28, 17 + step, 34);
        Foot(cr, 17 + step, 35, true);
    }
    // neck and head
    RoundRect(cr, 21, 18.5, 13, 5, 1);
    FillOutline(cr, "wood", 1.2);
    for (int i = 0; i < 4; ++i) {
        // Frets stand at x 24, 26.7, 29.4 and 32.1, on the part of the neck that the body leaves
        // free.
        cairo_move_to(cr, 24 + i * 2.7, 19);
        cairo_line_to(cr, 24 + i * 2.7, 23);
    }
    Colour(cr, "fret");
    cairo_set_line_width(cr, 0.7);
    cairo_stroke(cr);
    cairo_new_path(cr);
    cairo_move_to(cr, 33, 18);
    cairo_line_to(cr, 39, 16);
    cairo_line_to(cr, 39, 26);
    cairo_line_to(cr, 33, 24);
    cairo_close_path(cr);
    FillOutline(cr, "guitar", 1.2);
    for (int i = 0; i < 3; ++i) {
        Ellipse(cr, 35 + i * 1.6, 15.5 - i * 0.5, 1.1, 1.1);
        FillOutline(cr, "peg", 0.7);
    }
    // body: two bouts with a cutaway
    cairo_new_path(cr);
    Ellipse(cr, 11, 21, 9.5, 10);
    Ellipse(cr, 20, 21, 6, 7.5);
    // Both ellipses share one path, and the winding rule fills their overlap too, where even-odd
    // filling would leave a hole.
    cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
    FillVertical(cr, 11, 31, "guitar_light", "guitar", "guitar_dark");
    Colour(cr, "outline");
    cairo_set_line_width(cr, 1.5);
    cairo_stroke(cr);
    // The outline stroke also ran through the overlap of the two ellipses. These slightly smaller
    // ones paint over those inner arcs and leave the shading as a rim along the edge.
    Ellipse(cr, 11, 21, 8.2, 8.7);
    Ellipse(cr, 20, 21, 4.8, 6.3);
    Colour(cr, "guitar");
    cairo_fill(cr);
    // pickguard and pickups
    cairo_new_path(cr);
    cairo_move_to(cr, 7, 24);
    cairo_curve_to(cr, 8, 30, 16, 30, 21, 25);
    cairo_line_to(cr, 16, 21);
    cairo_close_path(cr);
    FillOutline(cr, "pickguard", 0.8);
    for (double px : {9.0, 14.5}) {
        RoundRect(cr, px, 18.8, 2.6, 4.6, 0.6);
        FillOutline(cr, "pickup", 0.7);
    }
    // strings, trembling
    for (int i = 0; i < 3; ++i) {
        double y = 20 + i * 1.2;
        // The bend changes sign with every frame, and the middle string bends against its
        // neighbours: 0.7, -0.7, 0.7 on odd frames. The curve uses it once up and once down, which
        // gives an S shape.
        double amp = (frame % 2 ? 0.7 : -0.7) * (i == 1 ? -1 : 1);
        cairo_move_to(cr, 5, y);
        cairo_curve_to(cr, 15, y + amp, 25, y - amp, 34, y);
    }
    Colour(cr, "string");
    cairo_set_line_width(cr, 0.6);
    cairo_stroke(cr);
    // The bridge is painted after the strings and covers their left ends at x 5.
    RoundRect(cr, 4, 18.5, 2, 5, 0.5);
    Colour(cr, "outline");
    cairo_fill(cr);
}

}  // namespace

void DrawGuitaro(cairo_t* cr, Dir dir, int frame) {
    cairo_save(cr);
    if (dir == kRight || dir == kLeft) {
        if (dir == kLeft) Mirror(cr);
        // A hop of 1 pixel on odd frames, when the legs are spread furthest.
        cairo_translate(cr, 0, (frame % 2) ? -1 : 0);
        GuitarShape(cr, frame, true);
        Eye(cr, 11, 14.5, 2.8, 1, 0);
        Eye(cr, 17.5, 15.5, 2.4, 1, 0);
        Brow(cr, 8.5, 10.5, 13.5, 12.5);
        Brow(cr, 15.5, 13, 19.5, 11.8);
    } else {
        // upright, neck first, waddling
        double tilt = ((frame % 2) ? 1 : -1) * 0.1;
        // Tilting about a point near the bottom makes the neck sway by about 6 degrees either way,
        // while the lower end hardly moves.
        RotateAbout(cr, 20, 30, tilt);
        cairo_save(cr);
        // Turns the guitar from lying along +x to neck up. The shift that follows acts along the
        // turned axis, so it moves the guitar 1 pixel up the screen.
        RotateAbout(cr, 20, 21, -kPi / 2);
        cairo_translate(cr, 1, 0);
        GuitarShape(cr, frame, false);
        // Undoes the quarter turn but keeps the tilt, so the eyes and brows below are level with
        // the face and still sway with the body.
        cairo_restore(cr);
        double ly = dir == kDown ? 0.8 : -0.9;
        Eye(cr, 16.5, 26, 2.8, 0, ly);
        Eye(cr, 23.5, 26, 2.8, 0, ly);
        Brow(cr, 13.5, 21.5, 18.5, 23);
        Brow(cr, 26.5, 21.5, 21.5, 23);
    }
    cairo_restore(cr);
}

// ---------------------------------------------------------------- MadPhone

void DrawMadPhone(cairo_t* cr, Dir dir, int frame) {
    // A saxophone in a temper: J-shaped body, bell up, eyes in the bell.
    cairo_save(cr);
    if (dir == kLeft) Mirror(cr);
    double rock = std::sin(frame * kPi / 2) * 0.08;
    // Rocks about a point near the bottom of the cell by at most 0.08 radians, so the bell moves
    // much more than the base.
    RotateAbout(cr, 20, 36, rock);
    cairo_translate(cr, 0, (frame % 2) ? -1 : 0);
    // the tube: centre line stroked thick, outline first
    auto tube = [&]() {
        cairo_new_path(cr);
        cairo_move_to(cr, 12, 11);
        cairo_line_to(cr, 12, 27);
        // Going from π down to 0 passes through the bottom of the circle, since y points down, and
        // forms the bend of the J. Plain cairo_arc would take the way over the top.
        cairo_arc_negative(cr, 19, 27, 7, kPi, 0);
        cairo_line_to(cr, 26, 19);
    };
    // A stroke empties the path, so the tube is built afresh for each layer: dark at 10.5, then
    // 7.5, which leaves a border of 1.5.
    tube();
    Colour(cr, "outline");
    cairo_set_line_width(cr, 10.5);
    // Flat ends stop the thick strokes at the ends of the tube; round ones would bulge out by half
    // the width. The neck and bell are painted over these ends later.
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
    cairo_stroke(cr);
    tube();
    Colour(cr, "sax");
    cairo_set_line_width(cr, 7.5);
    cairo_stroke(cr);
    tube();
    Colour(cr, "sax_light");
    cairo_set_line_width(cr, 2);
    cairo_save(cr);
    cairo_translate(cr, -1.8, 0);
    cairo_stroke(cr);
    cairo_restore(cr);
    // Later strokes in this figure have round ends; the final restore puts back the cap style the
    // caller had.
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    // neck and mouthpiece
    cairo_new_path(cr);
    cairo_move_to(cr, 12, 12);
    cairo_curve_to(cr, 12, 6, 9, 4, 4, 5);
    Colour(cr, "outline");
    cairo_set_line_width(cr, 4.2);
    cairo_stroke(cr);
    cairo_move_to(cr, 12, 12);
    cairo_curve_to(cr, 12, 6, 9, 4, 4, 5);
    Colour(cr, "sax");
    cairo_set_line_width(cr, 2.2);
    cairo_stroke(cr);
    Ellipse(cr, 3.5, 5, 2, 1.6);
    FillOutline(cr, "reed", 1.0);
    // keys
    for (int i = 0; i < 3; ++i) {
        Ellipse(cr, 12.5, 15 + i * 4.5, 1.7, 1.7);
        FillOutline(cr, "sax_light", 0.8);
    }
    // bell
    cairo_new_path(cr);
    cairo_move_to(cr, 22, 21);
    // The bell widens from 8 pixels at y 21, where it covers the end of the tube, to 20 at y 6,
    // which matches the rim ellipse of radius 10 drawn next.
    cairo_curve_to(cr, 22, 16, 19, 12, 17, 6);
    cairo_line_to(cr, 37, 6);
    cairo_curve_to(cr, 34, 12, 30, 16, 30, 21);
    cairo_close_path(cr);
    FillHorizontal(cr, 17, 37, "sax_light", "sax", "sax_dark");
    Colour(cr, "outline");
    cairo_set_line_width(cr, 1.5);
    cairo_stroke(cr);
    Ellipse(cr, 27, 6, 10, 2.8);
    FillOutline(cr, "sax_light", 1.3);
    Ellipse(cr, 27, 6.3, 7.8, 1.7);
    Colour(cr, "sax_deep");
    cairo_fill(cr);
    // the mad face on the bell
    double lx = LookX(dir), ly = LookY(dir);
    Eye(cr, 23.5, 13.5, 2.5, lx, ly);
    Eye(cr, 29.5, 13.5, 2.5, lx, ly);
    // The brows sink towards the middle, from y 9.8 to 11.2, and that slant makes the face look
    // angry. The other monsters use the same trick.
    Brow(cr, 21, 9.8, 25, 11.2);
    Brow(cr, 32, 9.8, 28, 11.2);
    // puffs of sound from the bell every other frame
    if (frame % 2 == 0) {
        Ellipse(cr, 33, 2, 1.6, 1.3);
        Colour(cr, "puff");
        cairo_fill(cr);
        Ellipse(cr, 22, 1.8, 1.2, 1.0);
        Colour(cr, "puff");
        cairo_fill(cr);
    }
    cairo_restore(cr);
}

// ---------------------------------------------------------------- CymBomb

void DrawCymBomb(cairo_t* cr, Dir dir, int frame) {
    // A round bomb wearing a cymbal round its middle, fuse fizzing.
    cairo_save(cr);
    double wob = std::sin(frame * kPi / 2);
    double ringTilt = wob * 0.08;
    // back half of the cymbal
    auto ring = [&](bool front) {
        // Draws one half of the cymbal. Calling it for the back, then painting the bomb, then
        // calling it for the front makes the ring seem to go round the bomb.
        cairo_save(cr);
        RotateAbout(cr, 20, 25, ringTilt);
        cairo_new_path(cr);
        if (front)
            cairo_rectangle(cr, 0, 25, 40, 15);
        else
            cairo_rectangle(cr, 0, 10, 40, 15);
        // The clip is set after the tilt, so the cut at y 25 turns with the cymbal and the two
        // halves meet exactly. The restore at the end lifts it, or the bomb would be cut as well.
        cairo_clip(cr);
        Ellipse(cr, 20, 25, 18, 5.2);
        FillVertical(cr, 20, 30, "cymbal_light", "cymbal", "cymbal_dark");
        Colour(cr, "outline");
        cairo_set_line_width(cr, 1.4);
        cairo_stroke(cr);
        Ellipse(cr, 20, 25, 14, 3.8);
        Colour(cr, "cymbal_dark");
        cairo_set_line_width(cr, 0.6);
        cairo_stroke(cr);
        Ellipse(cr, 20, 25, 10, 2.7);
        // The inner groove uses the colour and width set for the outer one.
        cairo_stroke(cr);
        cairo_restore(cr);
    };
    ring(false);
    // the bomb
    Ellipse(cr, 20, 23, 11, 11);
    // The inner circle lies up and to the left of the bomb's centre, which places the highlight
    // there. The outer radius of 12 is a little more than the bomb's 11, so the darkest tone is
    // not quite reached at the rim.
    cairo_pattern_t* p = cairo_pattern_create_radial(16, 18, 1, 20, 23, 12);
    uint32_t hi = C("bomb_light"), lo = C("bomb");
    cairo_pattern_add_color_stop_rgb(p, 0, ((hi >> 16) & 255) / 255.0, ((hi >> 8) & 255) / 255.0, (hi & 255) / 255.0);
    cairo_pattern_add_color_stop_rgb(p, 1, ((lo >> 16) & 255) / 255.0, ((lo >> 8) & 255) / 255.0, (lo & 255) / 255.0);
    cairo_set_source(cr, p);
    cairo_fill_preserve(cr);
    cairo_pattern_destroy(p);
    Colour(cr, "outline");
    cairo_set_line_width(cr, 1.5);
    cairo_stroke(cr);
    // cap and fuse
    RoundRect(cr, 17, 10, 6, 3.5, 1);
    FillOutline(cr, "cymbal_dark", 1.0);
    cairo_move_to(cr, 20, 10);
    cairo_curve_to(cr, 20, 6, 24, 7, 25, 4);
    Colour(cr, "fuse");
    cairo_set_line_width(cr, 1.6);
    cairo_stroke(cr);
    // The spark switches between radius 3.2 and 4.5 and turns by half a radian per frame, so the
    // fuse seems to fizz.
    double sr = 3.2 + (frame % 2) * 1.3;
    StarPath(cr, 25.5, 3.8, sr, sr * 0.45, 5, frame * 0.5);
    FillOutline(cr, "spark", 0.8, "spark_dark");
    Sparkle(cr, 25.5, 3.8, 1.2, "spark_core");
    // eyes
    double lx = LookX(dir), ly = LookY(dir);
    // Slides the eyes and brows 2 pixels to the side when facing left or right, as if the ball had
    // turned. Up and down leave them centred.
    double shift = lx * 2;
    Eye(cr, 16 + shift, 19.5, 3.0, lx, ly);
    Eye(cr, 24 + shift, 19.5, 3.0, lx, ly);
    Brow(cr, 12.8 + shift, 15, 18 + shift, 16.2);
    Brow(cr, 27.2 + shift, 15, 22 + shift, 16.2);
    // Comes last so that the front half covers the lower part of the bomb.
    ring(true);
    cairo_restore(cr);
}

// ---------------------------------------------------------------- Pianha

namespace {

void PianhaRight(cairo_t* cr, int frame) {
    // The jaw runs through 0, 0.5, 1, 0.5, so it opens and closes evenly over four frames.
    double chomp = (frame % 4 == 0) ? 0.0 : (frame % 4 == 2) ? 1.0 : 0.5;  // 0 closed, 1 wide open
    double tail = std::sin(frame * kPi / 2) * 3;
    // tail fin
    cairo_new_path(cr);
    cairo_move_to(cr, 9, 21);
    // The two tips of the tail move together by up to 3 pixels while the notch at (3, 21) stays
    // fixed, so the fin bends instead of sliding.
    cairo_line_to(cr, 1, 13 + tail);
    cairo_line_to(cr, 3, 21);
    cairo_line_to(cr, 1, 29 + tail);
    cairo_close_path(cr);
    FillOutline(cr, "fin", 1.2);
    // the lid of the grand piano, propped open, as the dorsal fin
    cairo_new_path(cr);
    cairo_move_to(cr, 10, 13);
    cairo_line_to(cr, 16, 3);
    cairo_line_to(cr, 27, 11);
    cairo_close_path(cr);
    FillOutline(cr, "piano", 1.2);
    cairo_move_to(cr, 19, 12);
    cairo_line_to(cr, 18, 6);
    Colour(cr, "piano_hi");
    cairo_set_line_width(cr, 1.0);
    cairo_stroke(cr);
    // body
    double open = 2 + chomp * 4;
    cairo_new_path(cr);
    // The lips lie at y 20 - open and 22 + open: 18 and 24 when closed, 14 and 28 when wide open.
    // The mouth triangle below uses the same points, so both must change together.
    cairo_move_to(cr, 36, 20 - open);
    cairo_curve_to(cr, 30, 8, 12, 8, 7, 20);
    cairo_curve_to(cr, 12, 32, 30, 32, 36, 22 + open);
    cairo_line_to(cr, 26, 21);
    cairo_close_path(cr);
    FillVertical(cr, 10, 31, "piano_hi", "piano", "piano");
    Colour(cr, "outline");
    cairo_set_line_width(cr, 1.5);
    cairo_stroke(cr);
    // mouth: dark gap with key teeth on both jaws
    cairo_new_path(cr);
    cairo_move_to(cr, 36, 20 - open);
    cairo_line_to(cr, 26, 21);
    cairo_line_to(cr, 36, 22 + open);
    cairo_close_path(cr);
    Colour(cr, "mouth");
    cairo_fill(cr);
    for (int i = 0; i < 4; ++i) {
        double x = 28 + i * 2.2;
        // How far the tooth is from the hinge at x 26 towards the lip at x 36. At 1 the formulas
        // below give exactly the lip positions, so the teeth follow the jaw as it opens. Wide
        // open, the top row climbs from 19.6 to about 15.
        double t = (x - 26) / 10.0;
        double topY = 21 - t * (1 + open);
        double botY = 21 + t * (1 + open);
        cairo_rectangle(cr, x, topY, 1.9, 2.6);
        // Lower teeth stand on the lower lip, so their height is taken off to get the top edge.
        cairo_rectangle(cr, x, botY - 2.6, 1.9, 2.6);
    }
    Colour(cr, "key_white");
    cairo_fill(cr);
    for (int i = 0; i < 3; ++i) {
        // Starts 1.5 to the right of the white teeth, so a black key covers the gap between two of
        // them.
        double x = 29.5 + i * 2.2;
        double t = (x - 26) / 10.0;
        cairo_rectangle(cr, x, 21 - t * (1 + open), 1.0, 1.6);
    }
    Colour(cr, "key_black");
    cairo_fill(cr);
    // a row of piano keys along the flank
    RoundRect(cr, 11, 23, 13, 4, 0.8);
    FillOutline(cr, "key_white", 0.7);
    for (int i = 1; i < 5; ++i) {
        cairo_move_to(cr, 11 + i * 2.6, 23);
        cairo_line_to(cr, 11 + i * 2.6, 27);
    }
    Colour(cr, "outline");
    cairo_set_line_width(cr, 0.5);
    cairo_stroke(cr);
    // Leaving out the third gap gives the uneven grouping of black keys seen on a real keyboard.
    for (int i : {1, 2, 4}) {
        cairo_rectangle(cr, 10.2 + i * 2.6, 23, 1.4, 2.3);
    }
    Colour(cr, "key_black");
    cairo_fill(cr);
    // pectoral fin and eye
    cairo_new_path(cr);
    cairo_move_to(cr, 18, 28);
    // The small fin swings against the tail and by less, at most 1.2 pixels.
    cairo_line_to(cr, 14, 34 - tail * 0.4);
    cairo_line_to(cr, 22, 29);
    cairo_close_path(cr);
    FillOutline(cr, "fin", 1.0);
    Ellipse(cr, 27, 15, 3.2, 3.2);
    FillOutline(cr, "eye_white", 1.0);
    Ellipse(cr, 28, 15, 1.8, 2.0);
    Colour(cr, "pianha_eye");
    cairo_fill(cr);
    Brow(cr, 23.5, 11, 30, 12.5);
}

}  // namespace

void DrawPianha(cairo_t* cr, Dir dir, int frame) {
    cairo_save(cr);
    switch (dir) {
        case kRight: break;
        case kLeft: Mirror(cr); break;
        case kUp: RotateAbout(cr, 20, 20, -kPi / 2); break;
        case kDown:
            // The quarter turn alone would put the lid on the right. The flip after it moves the
            // lid to the left, the same side as when swimming up.
            RotateAbout(cr, 20, 20, kPi / 2);
            cairo_translate(cr, 0, 40);  // keep the lid towards the outside of the turn
            cairo_scale(cr, 1, -1);
            break;
    }
    PianhaRight(cr, frame);
    cairo_restore(cr);
}

// ---------------------------------------------------------------- Trien

void DrawTrien(cairo_t* cr, int frame) {
    // A triangle hanging from its cord, struck by its own beater; rings of
    // sound when the beater hits.
    cairo_save(cr);
    // One full swing takes six frames and reaches about 0.1 radians either way.
    double swing = std::sin(frame * kPi / 3) * 0.12;
    cairo_move_to(cr, 20, 0);
    cairo_line_to(cr, 20, 7);
    Colour(cr, "cord");
    cairo_set_line_width(cr, 1.0);
    cairo_stroke(cr);
    cairo_save(cr);
    // The triangle and its face swing about the top of the cord. The cord is drawn earlier and
    // hangs straight, and the beater comes after the restore, so it does not swing either.
    RotateAbout(cr, 20, 1, swing);
    // The path is left open: it starts at (17.5, 10.5) and ends at (20, 7), which gives the gap
    // near the corner that a real triangle has.
    auto shape = [&]() {
        cairo_new_path(cr);
        cairo_move_to(cr, 17.5, 10.5);
        cairo_line_to(cr, 6, 32);
        cairo_line_to(cr, 34, 32);
        cairo_line_to(cr, 20, 7);
    };
    shape();
    Colour(cr, "outline");
    cairo_set_line_width(cr, 5.2);
    cairo_stroke(cr);
    shape();
    Colour(cr, "steel");
    cairo_set_line_width(cr, 3.0);
    cairo_stroke(cr);
    shape();
    Colour(cr, "steel_light");
    cairo_set_line_width(cr, 1.0);
    cairo_stroke(cr);
    // face inside
    Eye(cr, 17, 24, 2.4, 0, 0.3);
    Eye(cr, 23, 24, 2.4, 0, 0.3);
    Brow(cr, 14.5, 20.3, 18.5, 21.6);
    Brow(cr, 25.5, 20.3, 21.5, 21.6);
    cairo_restore(cr);
    // beater
    bool hit = frame % 3 == 0;
    // The hit comes on every third frame, when the sine is zero and the triangle hangs straight.
    // The tip at (29, 20) then touches its right side; on other frames the beater is drawn back to
    // (33, 15).
    double bx = hit ? 29 : 33, by = hit ? 20 : 15;
    cairo_move_to(cr, 39, hit ? 27 : 25);
    cairo_line_to(cr, bx, by);
    Colour(cr, "outline");
    cairo_set_line_width(cr, 2.8);
    cairo_stroke(cr);
    cairo_move_to(cr, 39, hit ? 27 : 25);
    cairo_line_to(cr, bx, by);
    Colour(cr, "steel_dark");
    cairo_set_line_width(cr, 1.2);
    cairo_stroke(cr);
    if (hit) {
        for (int i = 0; i < 2; ++i) {
            cairo_new_path(cr);
            // Two short arcs of radius 6 and 9.5, centred on the point of contact and opening to
            // the upper right.
            cairo_arc(cr, 29, 20, 6 + i * 3.5, -1.4, -0.6);
            Colour(cr, "ring");
            cairo_set_line_width(cr, 1.4);
            cairo_stroke(cr);
        }
    }
    cairo_restore(cr);
}

// ---------------------------------------------------------------- pickups and effects

void DrawNote(cairo_t* cr, int frame) {
    // One bounce in four frames. The remainder picks the entry, so the frame must not be negative;
    // the other tables here need the same.
    static const double bob[] = {0, -1, -2, -1};
    cairo_save(cr);
    cairo_translate(cr, 0, bob[frame % 4]);
    NoteGlyph(cr, 16.5, 27, 1.45, "note");
    // glint travelling over the note head
    if (frame % 4 == 1) Sparkle(cr, 14, 24, 2.2, "note_hi");
    // The glint starts on the head in frame 1, moves up to the flag in frame 2 and is gone in
    // frames 3 and 0.
    if (frame % 4 == 2) Sparkle(cr, 24, 13, 2.2, "note_hi");
    cairo_restore(cr);
}

void DrawStar(cairo_t* cr, int frame) {
    // Turns 18 degrees per frame. A five-pointed star looks the same after 72 degrees, so four
    // frames make a seamless loop.
    StarPath(cr, 20, 20.5, 15, 6.5, 5, frame * kPi / 10);
    // The gradient stays fixed while the star turns, so the light keeps coming from the top left.
    cairo_pattern_t* p = cairo_pattern_create_radial(18, 18, 1, 20, 20, 15);
    uint32_t a = C("star_hi"), b = C("star"), c = C("star_dark");
    cairo_pattern_add_color_stop_rgb(p, 0, ((a >> 16) & 255) / 255.0, ((a >> 8) & 255) / 255.0, (a & 255) / 255.0);
    cairo_pattern_add_color_stop_rgb(p, 0.45, ((b >> 16) & 255) / 255.0, ((b >> 8) & 255) / 255.0, (b & 255) / 255.0);
    cairo_pattern_add_color_stop_rgb(p, 1, ((c >> 16) & 255) / 255.0, ((c >> 8) & 255) / 255.0, (c & 255) / 255.0);
    cairo_set_source(cr, p);
    cairo_fill_preserve(cr);
    cairo_pattern_destroy(p);
    Colour(cr, "outline");
    cairo_set_line_width(cr, 1.4);
    cairo_stroke(cr);
    if (frame % 2 == 0) Sparkle(cr, 15, 15, 2.5, "star_hi");
}

void DrawSonicWave(cairo_t* cr, int frame) {
    for (int k = 0; k < 3; ++k) {
        // Three rings 5.5 apart grow by 1.375 per frame and start again at radius 4 after 16.5.
        // Four frames add exactly 5.5, so a ring then stands where the next one was and the loop
        // has no jump. Frame 0 gives 4, 9.5 and 15.
        double r = 4 + std::fmod(k * 5.5 + frame * 1.375, 16.5);
        double alpha = 1.0;
        cairo_new_path(cr);
        cairo_arc(cr, 20, 20, r, 0, 2 * kPi);
        Colour(cr, "outline", alpha);
        cairo_set_line_width(cr, 3.6);
        cairo_stroke(cr);
        cairo_new_path(cr);
        cairo_arc(cr, 20, 20, r, 0, 2 * kPi);
        // Rings beyond radius 14 turn darker, so the wave seems to weaken as it spreads.
        Colour(cr, r > 14 ? "wave_dark" : "wave", alpha);
        cairo_set_line_width(cr, 1.8);
        cairo_stroke(cr);
    }
    Ellipse(cr, 20, 20, 2.5, 2.5);
    FillOutline(cr, "wave_light", 1.0);
}

void DrawFrozen(cairo_t* cr, int frame) {
    RoundRect(cr, 4.5, 4.5, 31, 31, 4);
    FillVertical(cr, 4, 36, "ice_light", "ice", "ice_dark");
    Colour(cr, "outline");
    cairo_set_line_width(cr, 1.5);
    cairo_stroke(cr);
    // the poor monster inside, stiff with cold
    Ellipse(cr, 20, 22, 9, 8);
    Colour(cr, "ice_dark", 0.7);
    cairo_fill(cr);
    for (double ex : {16.5, 23.5}) {
        Ellipse(cr, ex, 20.5, 2.2, 2.6);
        Colour(cr, "ice_light");
        cairo_fill(cr);
        // The pupils sit 0.8 below the centre of the eyes, so the monster looks down.
        Ellipse(cr, ex, 21.3, 1.1, 1.2);
        Colour(cr, "ice_deep");
        cairo_fill(cr);
    }
    // facets and shine
    cairo_move_to(cr, 8, 14);
    cairo_line_to(cr, 14, 8);
    cairo_move_to(cr, 8, 19);
    cairo_line_to(cr, 19, 8);
    Colour(cr, "ice_light");
    cairo_set_line_width(cr, 1.3);
    cairo_stroke(cr);
    static const double sx[] = {10, 30, 29, 12}, sy[] = {30, 10, 29, 11};
    // One index reads both arrays, so the entries belong together in pairs. The glint jumps from
    // (10, 30) to (30, 10), (29, 29) and (12, 11).
    Sparkle(cr, sx[frame % 4], sy[frame % 4], 2.6, "ice_light");
}

void DrawSpawn(cairo_t* cr, int frame) {
    // Sparkles spiral inwards while a ring grows: something is coming out.
    double ring = 3 + frame * 2.6;
    cairo_new_path(cr);
    // The ring grows by 2.6 per frame from 3, and the dark disc inside follows at 0.55 of its
    // radius.
    cairo_arc(cr, 20, 20, ring, 0, 2 * kPi);
    Colour(cr, "outline");
    cairo_set_line_width(cr, 3.8);
    cairo_stroke(cr);
    cairo_new_path(cr);
    cairo_arc(cr, 20, 20, ring, 0, 2 * kPi);
    Colour(cr, "spawn");
    cairo_set_line_width(cr, 2.0);
    cairo_stroke(cr);
    Ellipse(cr, 20, 20, ring * 0.55, ring * 0.55);
    Colour(cr, "spawn_dark");
    cairo_fill(cr);
    for (int i = 0; i < 6; ++i) {
        double a = i * kPi / 3 + frame * 0.5;
        // The stars close in by 1.4 per frame while the ring grows. They meet between frames 3 and
        // 4: on frame 4 the ring is at 13.4 and the stars are at 11.4, already inside it.
        double r = 17 - frame * 1.4;
        double x = 20 + std::cos(a) * r, y = 20 + std::sin(a) * r;
        StarPath(cr, x, y, 4.0, 1.6, 4, a);
        FillOutline(cr, "spawn_light", 0.8);
    }
}

void DrawExtraLife(cairo_t* cr, int frame) {
    static const double scale[] = {0.92, 1.0, 1.06, 1.0};
    cairo_save(cr);
    // Moves the origin to the middle of the heart, so the beat scales it in place. The outline and
    // the text are scaled with it.
    cairo_translate(cr, 20, 21);
    cairo_scale(cr, scale[frame % 4], scale[frame % 4]);
    cairo_new_path(cr);
    cairo_move_to(cr, 0, 15);
    // The left half goes up from the bottom point to the notch at (0, -7), and the right half
    // comes back with the signs of x reversed. Changing one side needs the same change on the
    // other.
    cairo_curve_to(cr, -8, 8, -17, 2, -16, -6);
    cairo_curve_to(cr, -15, -14, -4, -15, 0, -7);
    cairo_curve_to(cr, 4, -15, 15, -14, 16, -6);
    cairo_curve_to(cr, 17, 2, 8, 8, 0, 15);
    cairo_close_path(cr);
    FillVertical(cr, -15, 15, "heart_light", "heart", "heart_dark");
    Colour(cr, "outline");
    cairo_set_line_width(cr, 1.6);
    cairo_stroke(cr);
    Ellipse(cr, -9, -8, 3, 2);
    Colour(cr, "heart_light");
    cairo_fill(cr);
    Colour(cr, "outline");
    OutlinedText(cr, "1UP", 0, 0, 10, "eye_white", "outline", 2.4);
    cairo_restore(cr);
}

void DrawBonus(cairo_t* cr, int points, int frame) {
    char text[16];
    // Sixteen characters hold the longest 32-bit number with its sign and the closing zero, and
    // snprintf cuts off anything longer.
    std::snprintf(text, sizeof text, "%d", points);
    // Odd frames use the flash colour whatever the score; even frames show bonus_top from 1600 up.
    // So 1600 points blink between the two.
    const char* fill = frame % 2 ? "bonus_flash" : (points >= 1600 ? "bonus_top" : "bonus");
    // Four digits get a smaller font so that they still fit the cell.
    double size = points >= 1000 ? 13 : 15;
    OutlinedText(cr, text, 20, 20, size, fill, "outline", 3.0);
}

void DrawWand(cairo_t* cr) {
    // The conductor's baton that freezes the band.
    cairo_move_to(cr, 10, 31);
    cairo_line_to(cr, 30, 11);
    Colour(cr, "outline");
    cairo_set_line_width(cr, 4.2);
    cairo_stroke(cr);
    cairo_move_to(cr, 10, 31);
    cairo_line_to(cr, 30, 11);
    Colour(cr, "baton");
    cairo_set_line_width(cr, 2.2);
    cairo_stroke(cr);
    cairo_save(cr);
    // The baton rises at 45 degrees from (10, 31), and turning the cork about that point by the
    // same angle lays it along the stick, with its centre near (11.4, 29.6).
    RotateAbout(cr, 10, 31, -kPi / 4);
    Ellipse(cr, 12, 31, 5, 3);
    cairo_restore(cr);
    FillOutline(cr, "cork", 1.2);
    // The star is painted after the stick and covers its upper end at (30, 11).
    StarPath(cr, 31, 9.5, 7.5, 3.2, 5, 0.2);
    FillOutline(cr, "wand_star", 1.2);
    Sparkle(cr, 22, 6, 2.4, "wand_star");
    Sparkle(cr, 35, 20, 2.0, "wand_star");
    Sparkle(cr, 17, 13, 1.6, "ice_light");
}

}  // namespace art
