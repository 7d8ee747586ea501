#pragma once
// The game's data: the resources every screen shares and the persistent
// values. The application's context owns it (app/GameContext.h).

#include "app/Config.h"
#include "app/Score.h"
#include "graphics/Animation.h"
#include "graphics/Font.h"
#include "graphics/Image.h"

#include <array>
#include <map>
#include <memory>
#include <string>
#include <vector>

class CSoundManager;

class CGameData {
public:
    // The set's sounds are loaded into `sound`, which must outlive the data.
    explicit CGameData(CSoundManager& sound);
    ~CGameData();
    CGameData(const CGameData&) = delete;
    CGameData& operator=(const CGameData&) = delete;

    static constexpr int kTiles = 63;
    static constexpr int kTileSize = 40;
    static constexpr int kSkinPieces = 15;
    static constexpr int kSkinStrips = 5;
    static constexpr int kBigButtons = 21;

    // The ten entries of the default high-score table, best first.
    static constexpr int kScoreEntries = 10;
    // Fills the table with scores 10000 down to 1000 and the credits lines.
    void SetDefaultScores();
    // Reads the high-score table. A missing or empty file gives the default
    // table; a damaged one is set aside as "<path>.bad" (or .bad2, .bad3 ...
    // when that name is taken; it is never deleted), the default table is
    // used and the log says so.
    void LoadScores(const std::string& path);

    // Loads the shared images below through MakeAppPath. A missing file
    // leaves an empty image; the tiles are cut only from a loaded sheet.
    void LoadImages();

    // Named images.
    std::unique_ptr<CImage> background;
    std::unique_ptr<CImage> titleBrassy;
    std::unique_ptr<CImage> titleBlarin;
    std::unique_ptr<CImage> gameOver;
    std::unique_ptr<CImage> gui;

    // GUI skin cut from the GUI image: 15 pieces and five thin strips.
    std::array<std::unique_ptr<CImage>, kSkinPieces> guiSkin;
    std::array<std::unique_ptr<CImage>, kSkinStrips> guiStrips;

    // Menu buttons: the generic button in its three states, the play button
    // in its three states, and seven more buttons, three states each
    // (untouched, over, push): host, hot seat, edit, quit, connect, config,
    // online.
    std::array<std::unique_ptr<CImage>, 3> button;
    std::array<std::unique_ptr<CImage>, 3> playButton;
    std::array<std::unique_ptr<CImage>, kBigButtons> bigButtons;

    // The tile sheet and the 40 x 40 tiles cut from it.
    std::unique_ptr<CImage> tileSheet;
    std::array<std::unique_ptr<CImage>, kTiles> tiles;

    // Every image file LoadImages read, by its name below "images\", with
    // the image it gave; null for a file that did not load. The console's
    // "images" command lists these.
    std::map<std::string, const CImage*> imageFiles;

    // The user's settings (key bindings, set name, addresses, volumes).
    CConfig config;
    // The local high-score table.
    CScore scores{kScoreEntries, 0, true};

    // The image and sound set ("data\<name>.xml"): releases the current one,
    // then fills the animation, image and sound tables and binds the tile
    // images by their fixed names. False (and nothing loaded) for a file that
    // does not parse or lacks a required animation.
    bool LoadSet(const std::string& path);
    // Why the last LoadSet failed, for the player ("cannot be read", "names
    // images\x.vez, which cannot be read", ...); empty after a success.
    std::string setError;
    void ReleaseSet();
    // The sets in the data folder: the names n of the files data\n.xml
    // in ascending order (whether each loads is LoadSet's to find out).
    static std::vector<std::string> SetNames();
    // Loads the configured set when it is one of SetNames(), else, or when it
    // does not load, the others in turn. The set that loaded becomes the
    // configured one; `notice` tells the player when it is not the one
    // wanted. False when no set loads; `failures` then holds one line per
    // set file tried, with the reason.
    bool LoadStartSet(std::vector<std::string>& failures);
    // A line for the player about the set in use, shown on the title screen;
    // empty when there is nothing to say.
    std::string notice;
    // Logs the name when the animation is missing.
    bool HasAnimation(const std::string& name) const;
    CAnimation* FindAnimation(const std::string& name) const;
    CImage* FindImage(const std::string& name) const;
    // The sound layer's number, 0 when the set has no such sound.
    int FindSound(const std::string& name) const;

    static constexpr int kRequiredAnimationCount = 35;
    static const char* const kRequiredAnimations[kRequiredAnimationCount];

    std::map<std::string, std::unique_ptr<CAnimation>> animations;
    std::map<std::string, std::unique_ptr<CImage>> images;
    std::map<std::string, int> sounds;
    // The set's image for each tile number (walls, entrance, wand), from the
    // images table; null where the set has none.
    std::array<CImage*, kTiles> tileImages{};

    // Loads the GUI, arcade, title and small fonts.
    void LoadFonts();

    // The condensed font for texts that must fit narrow places (the editor's
    // side bar, long button captions); the arcade font when the data tree
    // has no small font, so an older tree still shows every text.
    CFont& SmallFont();

    // Fonts: GUI captions, scores and texts in the game, screen titles,
    // narrow places.
    CFont guiFont;
    CFont arcadeFont;
    CFont titleFont;
    CFont smallFont;

    // Music selection: 0 none, 1 title, 2 in game.
    int music = 0;

    // Moves on whenever the images or the set are released or loaded, so a
    // picture kept from earlier frames (the playfield cache) knows that the
    // images it was drawn from may be gone, even if new ones took their place
    // in memory.
    unsigned pictureGeneration = 0;

private:
    CSoundManager& sound_;
};

// `text` broken into lines no wider than `width` in `font`: at spaces, and
// inside a word only when the word alone is wider than a line (a line holds
// at least one character). Runs of spaces make no empty lines; an empty text
// is one empty line. At most `maxLines` lines are made, for places with room
// for only so many; what would follow is left out.
std::vector<std::string> WrapText(CFont& font, const std::string& text, int width,
                                  size_t maxLines = static_cast<size_t>(-1));

// The running game's data: that of GameContext().
CGameData& GameData();
