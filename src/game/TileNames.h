#pragma once
// The names a set description gives the pictures of the level's tiles: the
// game looks each tile number's picture up by this name, and the art tool
// writes the set descriptions with the same names.

struct STileName {
    int tile;
    const char* name;
};

inline constexpr STileName kTileNames[] = {
    {1, "Horizontal Middle"},        {2, "Horizontal Left"},          {3, "Horizontal Right"},
    {4, "Vertical Middle"},          {5, "Vertical Top"},             {6, "Vertical Bottom"},
    {7, "Horizontal Left Top"},      {8, "Horizontal Left Bottom"},   {9, "Horizontal Left Middle"},
    {10, "Horizontal Right Top"},    {11, "Horizontal Right Bottom"}, {12, "Horizontal Right Middle"},
    {13, "Horizontal Middle Top"},   {14, "Horizontal Middle Bottom"}, {15, "Horizontal Middle Middle"},
    {16, "Horizontal Small"},        {17, "Vertical Small"},          {19, "Enemy Entrance"},
    {46, "Extra Wand"},
};
