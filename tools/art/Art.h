#pragma once
// The drawings of the game, grouped by where they end up.

#include "Paint.h"

namespace art {

// Directions as the game counts them.
enum Dir { kUp = 0, kRight = 1, kDown = 2, kLeft = 3 };

// Characters, one 40 × 40 frame each; `frame` runs over the animation.
void DrawPlayerWalk(cairo_t* cr, Dir dir, int frame);
void DrawPlayerDive(cairo_t* cr, Dir dir, int frame);
void DrawPlayerDie(cairo_t* cr, int frame);
void DrawZadize(cairo_t* cr, Dir dir, int frame);
void DrawGuitaro(cairo_t* cr, Dir dir, int frame);
void DrawMadPhone(cairo_t* cr, Dir dir, int frame);
void DrawCymBomb(cairo_t* cr, Dir dir, int frame);
void DrawPianha(cairo_t* cr, Dir dir, int frame);
void DrawTrien(cairo_t* cr, int frame);
void DrawNote(cairo_t* cr, int frame);
void DrawStar(cairo_t* cr, int frame);
void DrawSonicWave(cairo_t* cr, int frame);
void DrawFrozen(cairo_t* cr, int frame);
void DrawSpawn(cairo_t* cr, int frame);
void DrawExtraLife(cairo_t* cr, int frame);
void DrawBonus(cairo_t* cr, int points, int frame);
void DrawWand(cairo_t* cr);

// Tiles by tile number; `floor` paints the empty playfield under the track
// (the editor's opaque sheet), without it the tile is keyed.
void DrawTile(cairo_t* cr, int tile, bool floor);

// Whole pictures.
void DrawSideBar(cairo_t* cr, int width, int height);
void DrawBackground(cairo_t* cr, int width, int height);
void DrawTitleWord(cairo_t* cr, const char* word, int width, int height);
void DrawGameOver(cairo_t* cr, int width, int height);
void DrawSplash(cairo_t* cr, int width, int height);
void DrawGuiSkin(cairo_t* cr);
// Frame pieces are exact pixels, written after the vector drawing.
void PutGuiFramePixels(Pixels& gui);

enum class ButtonState { kNormal, kOver, kPushed };
void DrawWideButton(cairo_t* cr, int width, int height, ButtonState state);
void DrawPlayButton(cairo_t* cr, int width, int height, ButtonState state);
void DrawMenuButton(cairo_t* cr, const char* icon, int width, int height, ButtonState state);

}  // namespace art
