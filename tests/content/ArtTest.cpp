// Checks the drawn pictures and set descriptions in the built data tree: every
// image the game opens at start-up is there, well formed and sized for the
// place the screens put it, the GUI skin cuts land on drawn pixels, and each
// set names every animation the game insists on, with frames inside their
// pictures.
#include <gtest/gtest.h>

#include <filesystem>

#include "graphics/ContextDescriptor.h"
#include "graphics/Image.h"
#include "graphics/ImageFormat.h"
#include "util/XML.h"
#if BRASSY_ART_WITH_GAME
#include "app/GameData.h"
#include "frame/AppPath.h"
#include "graphics/Animation.h"
#include "platform/Platform.h"
#include "sound/SoundManager.h"
#endif

#include <cstdint>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

const std::string kHome = BRASSY_HOME_DIR;
constexpr uint32_t kKey = 0xFF00FF;

// A VEZ picture read back independently of the graphics library, so a fault
// in either shows up here.
struct Vez {
    int type = 0, depth = 0, width = 0, height = 0;
    uint32_t key = 0;
    std::vector<uint32_t> rgb;  // 0xRRGGBB, 24-bit files only
    bool ok = false;
    std::string error;

    bool keyed() const { return type == 5; }
    uint32_t At(int x, int y) const { return rgb[static_cast<size_t>(y) * width + x]; }
};

uint32_t Le(const std::vector<unsigned char>& b, size_t at, int bytes) {
    uint32_t v = 0;
    for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | b[at + i];
    return v;
}

Vez ReadVez(const std::string& path) {
    Vez v;
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        v.error = "missing";
        return v;
    }
    std::vector<unsigned char> b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (b.size() < 14) {
        v.error = "short header";
        return v;
    }
    v.type = b[0];
    v.depth = b[1];
    v.width = static_cast<int>(Le(b, 6, 2));
    v.height = static_cast<int>(Le(b, 8, 2));
    v.key = Le(b, 10, 4);
    if ((v.type != 1 && v.type != 5) || v.depth != 24) {
        v.error = "type/depth " + std::to_string(v.type) + "/" + std::to_string(v.depth);
        return v;
    }
    size_t pixels = static_cast<size_t>(v.width) * v.height * 3;
    size_t end = 14 + pixels;
    if (b.size() < end) {
        v.error = "short pixels";
        return v;
    }
    for (size_t i = 14; i < end; i += 3) v.rgb.push_back(b[i] | (b[i + 1] << 8) | (b[i + 2] << 16));
    if (v.type == 5) {
        // The run list must describe exactly the keyed pixels, row by row.
        if (b.size() < end + 4) {
            v.error = "no run list size";
            return v;
        }
        size_t size = Le(b, end, 4), at = end + 4;
        if (b.size() != at + size) {
            v.error = "run list size";
            return v;
        }
        for (int y = 0; y < v.height; ++y) {
            if (at + 2 > b.size()) {
                v.error = "run list rows";
                return v;
            }
            size_t n = Le(b, at, 2);
            at += 2;
            int x = 0;
            for (size_t i = 0; i < n && at < b.size(); ++i, ++at) {
                bool clear = b[at] & 0x80;
                int count = b[at] & 0x7F;
                if (count == 0) count = v.width;
                for (int k = 0; k < count && x < v.width; ++k, ++x) {
                    if ((v.At(x, y) == v.key) != clear) {
                        v.error = "run list disagrees with pixels";
                        return v;
                    }
                }
            }
            if (x != v.width) {
                v.error = "run list row width";
                return v;
            }
        }
    } else if (b.size() != end) {
        v.error = "trailing bytes";
        return v;
    }
    v.ok = true;
    return v;
}

bool HasDrawnPixel(const Vez& v, int x0, int y0, int w, int h) {
    for (int y = y0; y < y0 + h; ++y)
        for (int x = x0; x < x0 + w; ++x)
            if (v.At(x, y) != kKey) return true;
    return false;
}

bool AllDrawn(const Vez& v, int x0, int y0, int w, int h) {
    for (int y = y0; y < y0 + h; ++y)
        for (int x = x0; x < x0 + w; ++x)
            if (v.At(x, y) == kKey) return false;
    return true;
}

std::string Images(const std::string& file) { return kHome + "/images/" + file; }

// Where the screens put each start-up picture: its top-left corner and the
// area it must stay inside.
struct Placement {
    const char* file;
    int x, y;         // where it is drawn
    int right, bottom;  // exclusive limits of its space
    bool keyed;
};

const Placement kPlacements[] = {
    {"background.vez", 0, 0, 640, 480, false},
    {"splash.vez", 0, 0, 640, 480, false},
    // title words end where the next line starts; the monster gallery begins at y 220
    {"brassy.vez", 50, 20, 640, 120, true},
    {"blarin.vez", 158, 120, 640, 220, true},
    // the game-over plaque is centred in the 560-pixel playfield
    {"gameover.vez", 0, 0, 560, 480, true},
    // the menu row at y 370: each button must end before its neighbour starts
    {"buttonuntouched_play.vez", 10, 370, 90, 480, true},
    {"buttonover_play.vez", 10, 370, 90, 480, true},
    {"buttonpush_play.vez", 10, 370, 90, 480, true},
    {"buttonuntouched_hotseat.vez", 90, 370, 170, 480, false},
    {"buttonuntouched_host.vez", 170, 370, 250, 480, false},
    {"buttonuntouched_connect.vez", 250, 370, 330, 480, false},
    {"buttonuntouched_edit.vez", 330, 370, 410, 480, false},
    {"buttonuntouched_config.vez", 410, 370, 490, 480, false},
    {"buttonuntouched_online.vez", 490, 370, 580, 480, false},
    {"buttonuntouched_quit.vez", 580, 370, 640, 480, false},
    {"buttonuntouched.vez", 0, 0, 640, 480, true},
    {"buttonwork2.vez", 0, 0, 640, 480, true},
    {"buttonwork.vez", 0, 0, 640, 480, true},
};

TEST(ArtStartupImages, ExistWellFormedAndFitTheirPlace) {
    for (const Placement& p : kPlacements) {
        SCOPED_TRACE(p.file);
        Vez v = ReadVez(Images(p.file));
        ASSERT_TRUE(v.ok) << v.error;
        EXPECT_EQ(v.keyed(), p.keyed);
        EXPECT_GT(v.width, 1);
        EXPECT_LE(p.x + v.width, p.right);
        EXPECT_LE(p.y + v.height, p.bottom);
        if (p.keyed) {
            EXPECT_EQ(v.key, kKey);
            EXPECT_TRUE(HasDrawnPixel(v, 0, 0, v.width, v.height));
        }
    }
    for (const char* full : {"background.vez", "splash.vez"}) {
        Vez v = ReadVez(Images(full));
        EXPECT_EQ(v.width, 640) << full;
        EXPECT_EQ(v.height, 480) << full;
    }
}

TEST(ArtStartupImages, EveryButtonStateMatchesItsNormalImage) {
    // The widget sizes itself to the normal image, so the over and pushed
    // pictures must have the same size; the seven plain buttons have no key.
    for (const char* b : {"play", "host", "hotseat", "edit", "quit", "connect", "config", "online"}) {
        SCOPED_TRACE(b);
        Vez normal = ReadVez(Images(std::string("buttonuntouched_") + b + ".vez"));
        ASSERT_TRUE(normal.ok) << normal.error;
        for (const char* state : {"buttonover_", "buttonpush_"}) {
            Vez v = ReadVez(Images(std::string(state) + b + ".vez"));
            ASSERT_TRUE(v.ok) << state << v.error;
            EXPECT_EQ(v.width, normal.width);
            EXPECT_EQ(v.height, normal.height);
            EXPECT_NE(v.rgb, normal.rgb) << state << " looks the same as the normal state";
            if (std::string(b) != "play") {
                EXPECT_TRUE(AllDrawn(v, 0, 0, v.width, v.height));
            }
        }
    }
}

TEST(ArtStartupImages, TileSheetHoldsAllTilesAsOpaqueSquares) {
    Vez v = ReadVez(Images("tiles.vez"));
    ASSERT_TRUE(v.ok) << v.error;
    ASSERT_EQ(v.width % 40, 0);
    int columns = v.width / 40;
    ASSERT_GT(columns, 0);
    ASSERT_GE(columns * (v.height / 40), 63);
    // The editor copies these without a key: no keyed pixel may show.
    EXPECT_TRUE(AllDrawn(v, 0, 0, v.width, v.height));
    // Every track tile (1-17), the entrance (19) and the wand (46) differ from
    // the empty tile.
    auto tile = [&](int n) {
        std::vector<uint32_t> px;
        for (int y = 0; y < 40; ++y)
            for (int x = 0; x < 40; ++x) px.push_back(v.At((n % columns) * 40 + x, (n / columns) * 40 + y));
        return px;
    };
    std::set<std::vector<uint32_t>> distinct;
    for (int n : {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 19, 46}) distinct.insert(tile(n));
    EXPECT_EQ(distinct.size(), 20u);
}

TEST(ArtGuiSkin, EveryCutLandsOnDrawnPixels) {
    Vez v = ReadVez(Images("gui.vez"));
    ASSERT_TRUE(v.ok) << v.error;
    ASSERT_GE(v.width, 100);
    ASSERT_GE(v.height, 100);
    struct Cut {
        int x, y, w, h;
    };
    const Cut pieces[] = {{0, 0, 20, 20},  {20, 0, 20, 20},  {40, 0, 20, 20},  {0, 20, 20, 20},  {20, 20, 20, 20},
                          {40, 20, 20, 20}, {0, 40, 20, 20},  {0, 60, 20, 20},  {0, 80, 20, 20},  {20, 40, 20, 20},
                          {20, 60, 20, 20}, {20, 80, 20, 20}, {40, 80, 20, 20}, {60, 80, 20, 20}, {80, 80, 20, 20}};
    for (size_t i = 0; i < std::size(pieces); ++i) {
        const Cut& c = pieces[i];
        EXPECT_TRUE(HasDrawnPixel(v, c.x, c.y, c.w, c.h)) << "piece " << i;
    }
    // The three states of each arrow button must differ.
    auto area = [&](const Cut& c) {
        std::vector<uint32_t> px;
        for (int y = c.y; y < c.y + c.h; ++y)
            for (int x = c.x; x < c.x + c.w; ++x) px.push_back(v.At(x, y));
        return px;
    };
    for (size_t i = 0; i < std::size(pieces); i += 3) {
        EXPECT_NE(area(pieces[i]), area(pieces[i + 1])) << "piece " << i;
        EXPECT_NE(area(pieces[i]), area(pieces[i + 2])) << "piece " << i;
    }
    // Thumb and track strips are tiled, so every pixel of them counts.
    const Cut strips[] = {{40, 43, 20, 4}, {40, 47, 20, 2}, {40, 49, 20, 4}, {40, 41, 20, 2}, {40, 53, 2, 20}};
    EXPECT_TRUE(AllDrawn(v, strips[1].x + 1, strips[1].y, strips[1].w - 2, strips[1].h)) << "thumb middle";
    for (int i : {3, 4}) EXPECT_TRUE(AllDrawn(v, strips[i].x, strips[i].y, strips[i].w, strips[i].h)) << "strip " << i + 1;
    for (int i : {0, 2}) EXPECT_TRUE(HasDrawnPixel(v, strips[i].x, strips[i].y, strips[i].w, strips[i].h)) << "strip " << i + 1;
    // The sixteen 2 x 2 frame pieces: raised set at x 60, sunken set at x 66,
    // light and dark sides swapped between them.
    EXPECT_TRUE(AllDrawn(v, 60, 0, 12, 6));
    EXPECT_EQ(v.At(60, 0), v.At(71, 5)) << "raised top-left is the sunken bottom-right";
    EXPECT_EQ(v.At(65, 5), v.At(66, 0)) << "raised bottom-right is the sunken top-left";
    EXPECT_NE(v.At(60, 0), v.At(65, 5));
}

TEST(ArtStartupImages, EveryPictureLoadsThroughTheGameLoaders) {
    // The start-up code reads with CImage::Load, the set loader through the
    // reader registry; both must see what was drawn, key and run list included.
    int files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(kHome + "/images")) {
        if (entry.path().extension() != ".vez") continue;
        const std::string path = entry.path().string();
        SCOPED_TRACE(path);
        Vez v = ReadVez(path);
        if (!v.ok) continue;  // not one of ours (screenshots, fonts of other depths)
        ++files;
        CImage image;
        ASSERT_EQ(image.Load(path), 1);
        EXPECT_EQ(image.GetWidth(), v.width);
        EXPECT_EQ(image.GetHeight(), v.height);
        EXPECT_EQ(image.GetDepth(), 24);
        EXPECT_EQ(image.HasRunList(), v.keyed());
        if (v.keyed()) {
            EXPECT_EQ(image.GetColorKey(), kKey);
            EXPECT_EQ(image.GetPixel(0, 0) == kKey, v.At(0, 0) == kKey);
        }
        std::unique_ptr<CContextDescriptor> record = LoadImage(path);
        ASSERT_TRUE(record);
        EXPECT_EQ(record->GetWidth(), v.width);
        EXPECT_EQ(record->GetHeight(), v.height);
    }
    EXPECT_GT(files, 30);
}

// ------------------------------------------------------------------ sets

struct Element {
    std::string tag;
    std::map<std::string, std::string> attrs;
    std::vector<Element> children;
};

Element Convert(const CXMLElement& x) {
    Element e;
    e.tag = x.GetName();
    for (const auto& [name, value] : x.GetAttributes()) e.attrs[name] = value;
    for (CXMLElement* c = x.FirstChild(); c; c = c->NextSibling()) e.children.push_back(Convert(*c));
    return e;
}

// Reads a set file with the game's own XML reader, the way the set loader
// and the options screen's set list do: the "Set" element must be top-level.
bool ParseSet(const std::string& path, std::map<std::string, std::string>& setAttrs, std::vector<Element>& out) {
    CXML xml;
    if (!xml.Load(path)) return false;
    CXMLElement* set = xml.FindElement("Set");
    if (!set || set->Depth() != 1) return false;
    Element e = Convert(*set);
    setAttrs = e.attrs;
    out = e.children;
    return true;
}

const char* const kRequiredAnimations[] = {
    "Player Up", "Player Right", "Player Down", "Player Left", "Player Dive Up", "Player Dive Right",
    "Player Dive Down", "Player Dive Left", "Player Die", "Zadize Up", "Zadize Right", "Zadize Down",
    "Zadize Left", "Guitaro Up", "Guitaro Right", "Guitaro Down", "Guitaro Left", "CymBomb Up",
    "CymBomb Right", "CymBomb Down", "CymBomb Left", "MadPhone Up", "MadPhone Right", "MadPhone Down",
    "MadPhone Left", "Pianha Up", "Pianha Right", "Pianha Down", "Pianha Left", "Trien", "Note", "Star",
    "Sonic Wave", "Frozen", "Spawn",
};

const char* const kOtherAnimations[] = {"Extra Life", "Bonus200", "Bonus400", "Bonus800", "Bonus1600"};

const char* const kImages[] = {
    "Horizontal Middle", "Horizontal Left", "Horizontal Right", "Vertical Middle", "Vertical Top",
    "Vertical Bottom", "Horizontal Left Top", "Horizontal Left Bottom", "Horizontal Left Middle",
    "Horizontal Right Top", "Horizontal Right Bottom", "Horizontal Right Middle", "Horizontal Middle Top",
    "Horizontal Middle Bottom", "Horizontal Middle Middle", "Horizontal Small", "Vertical Small",
    "Enemy Entrance", "Extra Wand", "SideBar",
};

const std::map<std::string, std::string> kSounds = {
    {"Shoot Note", "shootnote.wav"},       {"Extra Life Fanfare", "extralife.wav"},
    {"Extra Wand Fanfare", "extrawand.wav"}, {"Collect Note", "collectnote.wav"},
    {"Player Dive", "playerdive.wav"},     {"Player Die", "playerdie.wav"},
    {"Monster Hit", "monsterhit.wav"},     {"Eat Monster", "eatmonster.wav"},
    {"Freeze", "freeze.wav"},              {"Pickup", "pickup.wav"},
    {"Level Start", "levelstart.wav"},     {"Level Complete", "levelcomplete.wav"},
    {"Game Over", "gameover.wav"},
};

class ArtSet : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override {
        ASSERT_TRUE(ParseSet(kHome + "/data/" + GetParam() + ".xml", setAttrs_, elements_)) << GetParam();
    }
    std::map<std::string, std::string> setAttrs_;
    std::vector<Element> elements_;
};

// A frame or image rectangle must lie inside its picture and show something.
void ExpectAreaInside(const Element& e, std::map<std::string, Vez>& cache) {
    const std::string src = e.attrs.count("Src") ? e.attrs.at("Src") : "";
    ASSERT_FALSE(src.empty());
    auto it = cache.find(src);
    if (it == cache.end()) it = cache.emplace(src, ReadVez(Images(src))).first;
    const Vez& v = it->second;
    ASSERT_TRUE(v.ok) << src << ": " << v.error;
    if (!e.attrs.count("W") || e.attrs.at("W").empty()) return;  // the whole file
    int x = std::stoi(e.attrs.at("X")), y = std::stoi(e.attrs.at("Y"));
    int w = std::stoi(e.attrs.at("W")), h = std::stoi(e.attrs.at("H"));
    ASSERT_TRUE(x >= 0 && y >= 0 && w > 0 && h > 0 && x + w <= v.width && y + h <= v.height)
        << src << " " << x << "," << y << " " << w << "x" << h;
    EXPECT_TRUE(HasDrawnPixel(v, x, y, w, h)) << src << " " << x << "," << y << " is empty";
    if (e.attrs.count("Transparent")) {
        EXPECT_EQ(e.attrs.at("Transparent"), "#FF00FF");
    }
}

TEST_P(ArtSet, NamesEveryAnimationWithFramesInsideTheirPictures) {
    // The options screen lists the set by its Desc and stores its Name as the
    // set to load, so the Name must be the file's own name.
    EXPECT_FALSE(setAttrs_["Desc"].empty());
    EXPECT_EQ(setAttrs_["Name"], GetParam());
    std::map<std::string, const Element*> animations;
    for (const Element& e : elements_) {
        if (e.tag != "Animation") continue;
        EXPECT_EQ(animations.count(e.attrs.at("Name")), 0u) << "duplicate " << e.attrs.at("Name");
        animations[e.attrs.at("Name")] = &e;
    }
    std::map<std::string, Vez> cache;
    std::vector<std::string> wanted(std::begin(kRequiredAnimations), std::end(kRequiredAnimations));
    wanted.insert(wanted.end(), std::begin(kOtherAnimations), std::end(kOtherAnimations));
    for (const std::string& name : wanted) {
        SCOPED_TRACE(name);
        auto it = animations.find(name);
        ASSERT_NE(it, animations.end()) << "missing";
        ASSERT_FALSE(it->second->children.empty());
        for (const Element& frame : it->second->children) {
            ExpectAreaInside(frame, cache);
            ASSERT_TRUE(frame.attrs.count("Delay"));
            EXPECT_GT(std::stod(frame.attrs.at("Delay")), 0.0);
        }
    }
}

TEST_P(ArtSet, BindsTileImagesSideBarAndSounds) {
    std::map<std::string, const Element*> images;
    std::map<std::string, std::string> sounds;
    for (const Element& e : elements_) {
        if (e.tag == "Image") images[e.attrs.at("Name")] = &e;
        if (e.tag == "Sound") sounds[e.attrs.at("Name")] = e.attrs.at("Src");
    }
    std::map<std::string, Vez> cache;
    for (const char* name : kImages) {
        SCOPED_TRACE(name);
        auto it = images.find(name);
        ASSERT_NE(it, images.end()) << "missing";
        ExpectAreaInside(*it->second, cache);
    }
    Vez side = ReadVez(Images(images.at("SideBar")->attrs.at("Src")));
    EXPECT_EQ(side.width, 80);
    EXPECT_EQ(side.height, 480);
    EXPECT_EQ(sounds, kSounds);
}

#if BRASSY_ART_WITH_GAME
TEST_P(ArtSet, LoadsThroughTheGameSetLoader) {
    // The game's own loader: refuses a set that lacks a required animation,
    // cuts every frame, and binds the tile images by their fixed names.
    platform::UseHeadless();
    platform::SetProgramDirectory(kHome);
    {
        CSoundManager sound;
        CGameData data(sound);
        ASSERT_TRUE(data.LoadSet(MakeAppPath("data\\%s.xml", GetParam())));
        std::vector<std::string> names(std::begin(kRequiredAnimations), std::end(kRequiredAnimations));
        names.insert(names.end(), std::begin(kOtherAnimations), std::end(kOtherAnimations));
        for (const std::string& name : names) {
            CAnimation* anim = data.FindAnimation(name);
            ASSERT_NE(anim, nullptr) << name;
            ASSERT_GT(anim->GetFrameCount(), 0u) << name;
            for (size_t i = 0; i < anim->GetFrameCount(); ++i) {
                ASSERT_NE(anim->GetImage(i), nullptr) << name;
                EXPECT_EQ(anim->GetImage(i)->GetWidth(), 40) << name;
                EXPECT_EQ(anim->GetImage(i)->GetHeight(), 40) << name;
            }
        }
        for (int tile : {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 19, 46}) {
            ASSERT_NE(data.tileImages[tile], nullptr) << "tile " << tile;
            EXPECT_EQ(data.tileImages[tile]->GetWidth(), 40);
        }
        CImage* side = data.FindImage("SideBar");
        ASSERT_NE(side, nullptr);
        EXPECT_EQ(side->GetWidth(), 80);
        EXPECT_EQ(side->GetHeight(), 480);
        data.ReleaseSet();
    }
    platform::SetProgramDirectory("");
}
#endif

INSTANTIATE_TEST_SUITE_P(Sets, ArtSet, ::testing::Values("Classic", "Night"));

}  // namespace
