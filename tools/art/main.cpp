// brassy_art: draws the game's pictures and writes them into the data tree.
//
//   brassy_art --home DIR --palette FILE --set NAME --template FILE
//              [--prefix P] [--shared] [--preview DIR]
//
// Per set it writes the sprite sheets, the keyed track sheet and the side bar
// as images/<P>*.vez and the set description data/<NAME>.xml, which is the
// template with its marker line (@ART@ alone) replaced by the animations and
// images.
// --shared also writes the pictures every set shares: background, title
// words, game-over plaque, GUI skin, menu buttons, the editor's tile sheet
// and the splash. --preview writes a PNG of every picture as well, --docs
// overview pictures of the set for the documentation.
// --icons writes the program's icons instead (only --palette is needed).
#include <cairo-svg.h>

#include <cstdio>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "Art.h"
#include "Docs.h"
#include "game/TileNames.h"

namespace fs = std::filesystem;
using namespace art;

namespace {

// Parses the command line, loads one palette that the drawing code shares, and renders pictures
// through cairo callbacks. Pictures of a set pass through an Output, which writes them, remembers
// a failure and, with --docs, keeps copies. The sheets built for a set are used three times:
// composed into files, turned into XML elements that name frame positions, and searched again for
// the overviews. The overviews come last because they read the kept copies. Icons take a separate,
// shorter path that leaves before the data tree is touched.
struct Options {
    std::string home, palette, set, templ, prefix, preview, docs, icons;
    bool shared = false;
};

constexpr int kCell = 40;
constexpr int kTileColumns = 9;  // 63 tiles: 9 × 7
constexpr int kTileCount = 63;

const char* const kDirNames[] = {"Up", "Right", "Down", "Left"};

// A failed picture does not stop the run: the failure is stored and the remaining pictures are
// still written, so one run reports each problem.
class Output {
public:
    explicit Output(const Options& o) : o_(o) {}
    bool Write(const std::string& file, const Pixels& p) {
        std::string png;
        // An empty path tells WriteImage to skip the PNG. With --preview out, "tiles.vez" becomes
        // "out/tiles.png".
        if (!o_.preview.empty()) png = o_.preview + "/" + fs::path(file).replace_extension(".png").string();
        bool ok = WriteImage(p, o_.home + "/images/" + file, png);
        // Once false this stays false, which lets callers ignore the result of Write and ask Ok()
        // at the end.
        ok_ = ok_ && ok;
        // Kept() throws for a name that was not stored here, so it may be used with --docs and
        // after the picture has been written.
        if (!o_.docs.empty()) kept_[file] = p;
        return ok;
    }
    // With --docs every written picture is kept for the overviews.
    const Pixels& Kept(const std::string& file) const { return kept_.at(file); }
    bool Ok() const { return ok_; }

private:
    // Held by reference, so the options must outlive this object; main keeps both as locals, the
    // options first.
    const Options& o_;
    bool ok_ = true;
    // A map does not move its elements when others are added, so references from Kept() stay
    // valid. WriteDocs relies on that when it puts their addresses into layers.
    std::map<std::string, Pixels> kept_;
};

// Draws the same tiles in two forms: with floor the sheet is opaque, without it the sheet is keyed
// and the tiles lie on the key colour.
Pixels TileSheet(bool floor) {
    // Rounds up so that a last, partly filled row still gets space: (63 + 8) / 9 = 7 rows, a sheet
    // of 360 x 280 pixels.
    int rows = (kTileCount + kTileColumns - 1) / kTileColumns;
    Pixels sheet;
    sheet.width = kTileColumns * kCell;
    sheet.height = rows * kCell;
    sheet.keyed = !floor;
    // Starting from the key colour leaves a cell that no tile covers transparent in a keyed sheet.
    sheet.rgb.assign(static_cast<size_t>(sheet.width) * sheet.height, kColourKey);
    for (int t = 0; t < kTileCount; ++t) {
        Pixels tile = Render(kCell, kCell, !floor, [&](cairo_t* cr) { DrawTile(cr, t, floor); });
        // Column is the remainder and row the quotient: tile 13 goes to column 4, row 1, at pixel
        // (160, 40). main computes the same positions for the XML, so both places must change
        // together.
        Blit(sheet, tile, (t % kTileColumns) * kCell, (t / kTileColumns) * kCell);
    }
    return sheet;
}

// The file names here are looked up again by WriteDocs, so a renamed picture must be renamed there
// too.
void WriteShared(Output& out) {
    out.Write("background.vez", Render(640, 480, false, [](cairo_t* cr) { DrawBackground(cr, 640, 480); }));
    out.Write("splash.vez", Render(640, 480, false, [](cairo_t* cr) { DrawSplash(cr, 640, 480); }));
    out.Write("brassy.vez", Render(440, 100, true, [](cairo_t* cr) { DrawTitleWord(cr, "Brassy", 440, 100); }));
    out.Write("blarin.vez", Render(440, 100, true, [](cairo_t* cr) { DrawTitleWord(cr, "Blarin'", 440, 100); }));
    out.Write("gameover.vez", Render(400, 110, true, [](cairo_t* cr) { DrawGameOver(cr, 400, 110); }));
    Pixels gui = Render(100, 100, true, [](cairo_t* cr) { DrawGuiSkin(cr); });
    // This works on the finished pixels rather than on the cairo context, so it has to come after
    // Render and before the write.
    PutGuiFramePixels(gui);
    out.Write("gui.vez", gui);
    out.Write("tiles.vez", TileSheet(true));

    // One row per button look: the file of the blank wide button, and the start of the file names
    // for the labelled ones.
    struct StateFile {
        ButtonState state;
        const char* generic;
        const char* prefix;
    };
    const StateFile states[] = {
        {ButtonState::kNormal, "buttonuntouched.vez", "buttonuntouched_"},
        {ButtonState::kOver, "buttonwork2.vez", "buttonover_"},
        {ButtonState::kPushed, "buttonwork.vez", "buttonpush_"},
    };
    const char* const menu[] = {"host", "hotseat", "edit", "quit", "connect", "config", "online"};
    // Each state gives nine files: one wide button, one play button and seven menu buttons, 27 in
    // all.
    for (const StateFile& s : states) {
        out.Write(s.generic, Render(120, 30, true, [&](cairo_t* cr) { DrawWideButton(cr, 120, 30, s.state); }));
        out.Write(std::string(s.prefix) + "play.vez",
                  Render(70, 60, true, [&](cairo_t* cr) { DrawPlayButton(cr, 70, 60, s.state); }));
        // The word is both the end of the file name and the argument that selects the drawing:
        // "buttonover_" and "host" give "buttonover_host.vez".
        for (const char* m : menu) {
            out.Write(std::string(s.prefix) + m + ".vez",
                      Render(60, 60, false, [&](cairo_t* cr) { DrawMenuButton(cr, m, 60, 60, s.state); }));
        }
    }
}

// Monsters with one animation per direction.
using DirDraw = void (*)(cairo_t*, Dir, int);

// Adds four animations named like "Zadize Up". The loop index is both the position in kDirNames
// and the value cast to Dir, so the two orders must agree.
void AddDirectional(Sheet& sheet, const std::string& name, int frames, double delay, DirDraw draw) {
    for (int d = 0; d < 4; ++d) {
        // Captures by value, so the callback does not depend on the loop variable or the
        // parameters if it is kept beyond this call.
        sheet.AddAnimation(name + " " + kDirNames[d], frames, delay,
                           [=](cairo_t* cr, int f) { draw(cr, static_cast<Dir>(d), f); });
    }
}

// Builds the sheets in the order player, monsters, items, which is also their order in the XML.
// The animation names are what the set file offers and what the gallery in WriteDocs searches for.
std::vector<Sheet> BuildSheets(const std::string& prefix) {
    std::vector<Sheet> sheets;
    Sheet player(prefix + "player.vez", kCell, kCell, 8);
    AddDirectional(player, "Player", 4, 0.1, DrawPlayerWalk);
    for (int d = 0; d < 4; ++d) {
        player.AddAnimation(std::string("Player Dive ") + kDirNames[d], 4, 0.06,
                            [=](cairo_t* cr, int f) { DrawPlayerDive(cr, static_cast<Dir>(d), f); });
    }
    // The list gives every frame its own delay in place of one shared value: eight frames, 1.14 in
    // total.
    player.AddAnimation("Player Die", {0.25, 0.12, 0.12, 0.1, 0.1, 0.1, 0.15, 0.2}, DrawPlayerDie);
    sheets.push_back(std::move(player));

    Sheet monsters(prefix + "monsters.vez", kCell, kCell, 8);
    AddDirectional(monsters, "Zadize", 4, 0.15, DrawZadize);
    AddDirectional(monsters, "Guitaro", 4, 0.1, DrawGuitaro);
    AddDirectional(monsters, "CymBomb", 4, 0.1, DrawCymBomb);
    AddDirectional(monsters, "MadPhone", 4, 0.12, DrawMadPhone);
    AddDirectional(monsters, "Pianha", 4, 0.1, DrawPianha);
    monsters.AddAnimation("Trien", 6, 0.1, DrawTrien);
    sheets.push_back(std::move(monsters));

    Sheet items(prefix + "items.vez", kCell, kCell, 8);
    items.AddAnimation("Note", 4, 0.15, DrawNote);
    items.AddAnimation("Star", 4, 0.08, DrawStar);
    items.AddAnimation("Sonic Wave", 4, 0.06, DrawSonicWave);
    items.AddAnimation("Frozen", 4, 0.15, DrawFrozen);
    items.AddAnimation("Spawn", 6, 0.1, DrawSpawn);
    items.AddAnimation("Extra Life", 4, 0.12, DrawExtraLife);
    // The number is joined without a space, giving "Bonus200" up to "Bonus1600", unlike the
    // directional names.
    for (int points : {200, 400, 800, 1600}) {
        items.AddAnimation("Bonus" + std::to_string(points), 2, 0.15,
                           [=](cairo_t* cr, int f) { DrawBonus(cr, points, f); });
    }
    sheets.push_back(std::move(items));
    return sheets;
}

// Builds the attributes shared by Frame and Image elements. Tile 13 with an empty prefix yields
// the source tracks.vez, X 160, Y 40, W 40, H 40 and the transparent colour.
std::string Rect(const FrameRef& f) {
    std::ostringstream s;
    s << "Src=\"" << f.src << "\"";
    // A width of 0 stands for the whole picture, and the rectangle is left out. The side bar uses
    // this.
    if (f.w > 0) s << " X=\"" << f.x << "\" Y=\"" << f.y << "\" W=\"" << f.w << "\" H=\"" << f.h << "\"";
    // This text must name the same colour as kColourKey, with which the keyed sheets are filled.
    if (f.keyed) s << " Transparent=\"#FF00FF\"";
    return s.str();
}

// Sheets come first, one comment and their animations each, then the single images. Each element
// ends its own line, which WriteSetXml counts on when it inserts the text.
std::string ArtElements(const std::vector<Sheet>& sheets, const std::vector<ImageRef>& images) {
    std::ostringstream x;
    char delay[32];
    for (const Sheet& sheet : sheets) {
        x << "  <!-- " << sheet.File() << " -->\n";
        for (const AnimationRef& a : sheet.Animations()) {
            x << "  <Animation Name=\"" << a.name << "\">\n";
            for (const FrameRef& f : a.frames) {
                // Fixed to three decimals, so 0.06 is written as 0.060 and a finer delay would be
                // rounded.
                std::snprintf(delay, sizeof delay, "%.3f", f.delay);
                x << "    <Frame " << Rect(f) << " Delay=\"" << delay << "\"/>\n";
            }
            x << "  </Animation>\n";
        }
    }
    for (const ImageRef& i : images) x << "  <Image Name=\"" << i.name << "\" " << Rect(i.area) << "/>\n";
    return x.str();
}

// Collects the whole result in memory before opening the output, so an unreadable template or one
// without a marker leaves an existing set file as it was.
bool WriteSetXml(const Options& o, const std::string& art) {
    std::ifstream in(o.templ);
    if (!in) {
        std::fprintf(stderr, "art: cannot read %s\n", o.templ.c_str());
        return false;
    }
    std::ostringstream xml;
    std::string line;
    bool placed = false;
    while (std::getline(in, line)) {
        // The marker stands alone on its line (comments may mention it).
        size_t first = line.find_first_not_of(" \t\r");
        size_t last = line.find_last_not_of(" \t\r");
        // The carriage return is among the trimmed characters, so a template with Windows line
        // ends matches too. The first test guards blank lines, for which there is no position to
        // cut from.
        if (first != std::string::npos && line.substr(first, last - first + 1) == "@ART@") {
            // No line end is added because the inserted text brings its own.
            xml << art;
            placed = true;
        } else {
            xml << line << "\n";
        }
    }
    // Without this check the set would be written with no animations or images and still count as
    // a success.
    if (!placed) {
        std::fprintf(stderr, "art: %s has no @ART@ line\n", o.templ.c_str());
        return false;
    }
    std::string path = o.home + "/data/" + o.set + ".xml";
    std::ofstream out(path, std::ios::binary);
    out << xml.str();
    // Also catches a failed open, since a stream that could not be opened stays in the failed
    // state through the write.
    if (!out) {
        std::fprintf(stderr, "art: cannot write %s\n", path.c_str());
        return false;
    }
    return true;
}

// Needs an Output that ran with --docs and already holds the tracks and the side bar, plus the
// shared pictures if --shared is set.
bool WriteDocs(const Options& o, const Output& out, const std::vector<Sheet>& sheets) {
    fs::create_directories(o.docs);
    // A set name may contain directories; the last part alone enters the picture names.
    std::string base = o.docs + "/art-" + fs::path(o.set).filename().string();
    for (auto& c : base) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    bool ok = true;
    for (const Sheet& s : sheets) {
        // Sheet files start with the prefix, so cutting its length leaves the plain name: prefix
        // "x_" and "x_player.vez" give "player".
        std::string stem = fs::path(s.File()).stem().string().substr(o.prefix.size());
        // The call stands before "&& ok" so that it still runs after an earlier failure.
        ok = WriteSheetOverview(s, base + "-" + stem + ".png") && ok;
    }
    // Drawn afresh because background.vez is kept only when --shared is given, while this overview
    // is made for every set.
    Pixels background = Render(640, 480, false, [](cairo_t* cr) { DrawBackground(cr, 640, 480); });
    ok = WritePlayfield(background, out.Kept(o.prefix + "tracks.vez"), out.Kept(o.prefix + "sidebar.vez"), sheets,
                        kTileColumns, base + "-playfield.png") && ok;
    // The pictures used below exist in the Output only after WriteShared; going on without it
    // would make Kept() throw.
    if (!o.shared) return ok;
    ok = WriteTileOverview(out.Kept("tiles.vez"), kTileColumns, o.docs + "/art-tiles.png") && ok;
    ok = WritePng(out.Kept("splash.vez"), o.docs + "/art-splash.png") && ok;
    // The title screen as the menu lays it out, to show that the words and
    // the button row fit.
    std::vector<Layer> title = {
        {&out.Kept("background.vez"), 0, 0, 640, 480, 0, 0},
        {&out.Kept("brassy.vez"), 0, 0, 440, 100, 50, 20},
        {&out.Kept("blarin.vez"), 0, 0, 440, 100, 158, 120},
    };
    struct Gallery {
        const char* anim;
        int x, y;
    };
    // The names must equal those made in BuildSheets, with the direction after a space; "Trien"
    // has no directions. A name that is not found simply adds no layer.
    const Gallery gallery[] = {{"Zadize Up", 60, 220},   {"CymBomb Down", 260, 220}, {"MadPhone Down", 460, 220},
                               {"Guitaro Up", 60, 270},  {"Trien", 260, 270},        {"Pianha Down", 460, 270}};
    std::vector<Pixels> composed;
    composed.reserve(sheets.size());
    // All sheets are composed before the first address is taken below, so growth of the vector
    // cannot leave a layer pointing at moved pixels.
    for (const Sheet& s : sheets) composed.push_back(s.Compose());
    for (const Gallery& g : gallery) {
        for (size_t i = 0; i < sheets.size(); ++i)
            for (const AnimationRef& a : sheets[i].Animations())
                if (a.name == g.anim) {
                    // The first frame serves as the still picture; its rectangle cuts it out of
                    // the composed sheet.
                    const FrameRef& f = a.frames[0];
                    title.push_back({&composed[i], f.x, f.y, f.w, f.h, g.x, g.y});
                }
    }
    struct Button {
        const char* file;
        int x;
    };
    const Button row[] = {{"buttonuntouched_play.vez", 10},   {"buttonuntouched_hotseat.vez", 90},
                          {"buttonover_host.vez", 170},       {"buttonuntouched_connect.vez", 250},
                          {"buttonuntouched_edit.vez", 330},  {"buttonpush_config.vez", 410},
                          {"buttonuntouched_online.vez", 490}, {"buttonuntouched_quit.vez", 580}};
    for (const Button& b : row) {
        const Pixels& p = out.Kept(b.file);
        // Takes the size from the picture because the play button is 70 wide and the others 60.
        title.push_back({&p, 0, 0, p.width, p.height, b.x, 370});
    }
    ok = WriteLayers(640, 480, title, o.docs + "/art-title.png") && ok;
    return ok;
}

// The program's icon is the player's tuba as it walks towards you, drawn
// from the same code as its sprite: PNGs in the usual theme sizes and a
// scalable SVG, named DIR/<size>.png and DIR/scalable.svg.
constexpr int kIconSizes[] = {16, 24, 32, 48, 64, 128, 256};

// The sprite is drawn in a 40-unit cell, so the context is scaled to fit: 16 pixels give a factor
// of 0.4, 256 give 6.4. Cap and join are set here because a new cairo context starts with butt
// caps and mitred joins.
void DrawIcon(cairo_t* cr, double size) {
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    cairo_scale(cr, size / kCell, size / kCell);
    DrawPlayerWalk(cr, kDown, 0);
}

bool WriteIcons(const std::string& dir) {
    std::error_code ec;
    // The error code keeps this from throwing; a missing directory then shows up as a failed write
    // for each file.
    fs::create_directories(dir, ec);
    bool ok = true;
    for (int size : kIconSizes) {
        cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, size, size);
        cairo_t* cr = cairo_create(s);
        DrawIcon(cr, size);
        cairo_destroy(cr);
        const std::string path = dir + "/" + std::to_string(size) + ".png";
        const bool written = cairo_surface_write_to_png(s, path.c_str()) == CAIRO_STATUS_SUCCESS;
        cairo_surface_destroy(s);
        if (!written) std::fprintf(stderr, "art: cannot write %s\n", path.c_str());
        ok = ok && written;
    }
    const std::string svg = dir + "/scalable.svg";
    cairo_surface_t* s = cairo_svg_surface_create(svg.c_str(), 256, 256);
    cairo_t* cr = cairo_create(s);
    DrawIcon(cr, 256);
    cairo_destroy(cr);
    // Finishing completes the SVG output, so the status read next includes write errors. It must
    // be read before the surface is destroyed.
    cairo_surface_finish(s);
    const bool written = cairo_surface_status(s) == CAIRO_STATUS_SUCCESS;
    cairo_surface_destroy(s);
    if (!written) std::fprintf(stderr, "art: cannot write %s\n", svg.c_str());
    return ok && written;
}

bool ParseArgs(int argc, char** argv, Options& o) {
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        // Takes the following argument and moves the loop index past it. It fails when the option
        // is the last word.
        auto value = [&](std::string& into) {
            if (i + 1 >= argc) return false;
            into = argv[++i];
            return true;
        };
        bool ok = true;
        if (a == "--home") ok = value(o.home);
        else if (a == "--palette") ok = value(o.palette);
        else if (a == "--set") ok = value(o.set);
        else if (a == "--template") ok = value(o.templ);
        else if (a == "--prefix") ok = value(o.prefix);
        else if (a == "--preview") ok = value(o.preview);
        else if (a == "--docs") ok = value(o.docs);
        else if (a == "--icons") ok = value(o.icons);
        else if (a == "--shared") o.shared = true;
        else ok = false;
        if (!ok) {
            std::fprintf(stderr, "art: bad argument %s\n", a.c_str());
            return false;
        }
    }
    // Icons win over the set options: when both are given, a palette is enough and the rest is
    // ignored.
    if (!o.icons.empty()) return !o.palette.empty();
    return !o.home.empty() && !o.palette.empty() && !o.set.empty() && !o.templ.empty();
}

}  // namespace

int main(int argc, char** argv) {
    Options o;
    if (!ParseArgs(argc, argv, o)) {
        std::fprintf(stderr,
                     "usage: brassy_art --home DIR --palette FILE --set NAME --template FILE "
                     "[--prefix P] [--shared] [--preview DIR] [--docs DIR]\n"
                     "       brassy_art --palette FILE --icons DIR\n");
        // Exit code 2 means wrong usage, 1 means that loading or writing failed.
        return 2;
    }
    Palette palette;
    if (!palette.Load(o.palette)) return 1;
    // The drawing code is handed the address of a local variable, so each way out below resets it
    // to null before the palette goes away.
    UsePalette(&palette);
    if (!o.icons.empty()) {
        const bool ok = WriteIcons(o.icons);
        UsePalette(nullptr);
        return ok ? 0 : 1;
    }
    std::error_code ec;
    fs::create_directories(o.home + "/images", ec);
    fs::create_directories(o.home + "/data", ec);
    if (!o.preview.empty()) fs::create_directories(o.preview, ec);

    Output out(o);
    if (o.shared) WriteShared(out);

    std::vector<Sheet> sheets = BuildSheets(o.prefix);
    for (const Sheet& s : sheets) out.Write(s.File(), s.Compose());

    std::string tracks = o.prefix + "tracks.vez";
    out.Write(tracks, TileSheet(false));
    std::string sidebar = o.prefix + "sidebar.vez";
    out.Write(sidebar, Render(80, 480, false, [](cairo_t* cr) { DrawSideBar(cr, 80, 480); }));

    std::vector<ImageRef> images;
    for (const STileName& t : kTileNames) {
        // Uses the column count and cell size of TileSheet to find the tile again. The final true
        // marks the area as keyed, matching the sheet written above.
        images.push_back({t.name, {tracks, (t.tile % kTileColumns) * kCell, (t.tile / kTileColumns) * kCell, kCell,
                                   kCell, 0.0, true}});
    }
    images.push_back({"SideBar", {sidebar, 0, 0, 0, 0, 0.0, false}});

    // The XML is written even if a picture failed, because Ok() is asked second; the exit code
    // still reports the failure.
    bool ok = WriteSetXml(o, ArtElements(sheets, images)) && out.Ok();
    if (!o.docs.empty()) ok = WriteDocs(o, out, sheets) && ok;
    UsePalette(nullptr);
    return ok ? 0 : 1;
}
