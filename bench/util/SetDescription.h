/*
 * Builds an element tree in memory and returns it as text. Under one root go 24 animations of six
 * frames each, then 48 images and 24 sounds. Nothing random or external feeds the values, so
 * repeated calls describe the same set.
 */
#pragma once
// The set description of about 20 KB the XML benchmarks read: the largest XML
// file the game loads at start-up, built here so every benchmark parses the
// same text.

#include "util/XML.h"

#include <string>

namespace benchdata {

inline std::string MakeSetDescription()
{
    CXML doc;
    auto* set = new CXMLElement("Set");
    set->SetAttribute("Name", "Classic");
    const char* units[] = {"Player", "Zadize", "Guitaro", "CymBomb", "MadPhone", "Pianha"};
    const char* dirs[] = {"Up", "Right", "Down", "Left"};
    int y = 0;
    for (const char* unit : units) {
        for (const char* dir : dirs) {
            auto* anim = new CXMLElement("Animation");
            anim->SetAttribute("Name", std::string(unit) + " " + dir);
            for (int frame = 0; frame < 6; ++frame) {
                auto* f = new CXMLElement("Frame");
                f->SetAttribute("Src", std::string(unit) + ".vez");
                // The six frames of an animation lie side by side, from X 0 to 200, and share one
                // Y.
                f->SetAttribute("X", std::to_string(frame * 40));
                f->SetAttribute("Y", std::to_string(y));
                f->SetAttribute("W", "40");
                f->SetAttribute("H", "40");
                f->SetAttribute("Transparent", "#ff00ff");
                f->SetAttribute("Delay", "0.12");
                anim->AddChild(f);
            }
            set->AddChild(anim);
            // Y moves on per animation, not per unit, so each direction has its own row: the first
            // unit takes 0 to 120, the last ends at 920.
            y += 40;
        }
    }
    for (int i = 0; i < 48; ++i) {
        auto* img = new CXMLElement("Image");
        img->SetAttribute("Name", "Tile " + std::to_string(i));
        img->SetAttribute("Src", "tiles.vez");
        // Tiles fill a grid eight wide and six high: tile 13 gets X 200 and Y 40.
        img->SetAttribute("X", std::to_string((i % 8) * 40));
        img->SetAttribute("Y", std::to_string((i / 8) * 40));
        img->SetAttribute("W", "40");
        img->SetAttribute("H", "40");
        set->AddChild(img);
    }
    for (int i = 0; i < 24; ++i) {
        auto* snd = new CXMLElement("Sound");
        snd->SetAttribute("Name", "Sound " + std::to_string(i));
        snd->SetAttribute("Src", "effect" + std::to_string(i) + ".wav");
        set->AddChild(snd);
    }
    doc.AddElement(set);
    return doc.ToString();
}

}  // namespace benchdata
