// The image and sound set: an XML file naming the animations, still images
// and sounds the game draws and plays.

#include "app/GameData.h"

#include "frame/AppPath.h"
#include "frame/VariableTable.h"
#include "game/TileNames.h"
#include "graphics/ImageFormat.h"
#include "sound/SoundManager.h"
#include "util/DebugLog.h"
#include "util/Tokenizer.h"
#include "util/XML.h"

#include <algorithm>
#include <cstdlib>

// Loads one set, described by an XML file, into name-keyed maps of animations, images and sounds
// that the rest of the game looks up by name. LoadStartSet tries the configured set and then the
// others, handing each to LoadSet until one is complete. LoadSet empties the maps first, cuts
// pictures out of cached files under a shared memory budget, and succeeds only if the animations
// named here all have at least one frame. On failure it releases everything again and leaves the
// reason in setError. Pointers handed out by the lookups last only until the next ReleaseSet.
const char* const CGameData::kRequiredAnimations[kRequiredAnimationCount] = {
    "Player Up",     "Player Right",      "Player Down",      "Player Left",     "Player Dive Up",
    "Player Dive Right", "Player Dive Down", "Player Dive Left", "Player Die",   "Zadize Up",
    "Zadize Right",  "Zadize Down",       "Zadize Left",      "Guitaro Up",      "Guitaro Right",
    "Guitaro Down",  "Guitaro Left",      "CymBomb Up",       "CymBomb Right",   "CymBomb Down",
    "CymBomb Left",  "MadPhone Up",       "MadPhone Right",   "MadPhone Down",   "MadPhone Left",
    "Pianha Up",     "Pianha Right",      "Pianha Down",      "Pianha Left",     "Trien",
    "Note",          "Star",              "Sonic Wave",       "Frozen",          "Spawn",
};

namespace {

// What the pictures of one set may take in memory. Our sets need a few
// megabytes; with the readers' own limits, loading any set stays within
// about 256 MB.
constexpr size_t kMaxSetPictureBytes = size_t(128) << 20;

// A piece of a loaded file, ready to draw: indexed pictures are turned into
// 16-bit ones through the file's palette, and a colour key switches the
// piece's transparency on.
std::unique_ptr<CImage> MakePiece(const CImageFileCache::Entry& file, bool whole, int x, int y, int w, int h,
                                  const std::string& transparent)
{
    // A whole picture is copied, because the entry stays in the cache and other elements may cut
    // from the same file.
    std::unique_ptr<CImage> piece = whole ? std::make_unique<CImage>(*file.image) : file.image->Cut(x, y, w, h);
    if (!piece)
        return nullptr;
    // The conversion comes before the colour key, so the key is set on the 16-bit picture and not
    // on palette indices.
    if (piece->GetDepth() <= 8 && file.palette)
        piece->Convert(16, file.palette.get());
    if (!transparent.empty()) {
        piece->SetColorKey(static_cast<uint32_t>(CVariableTable::ParseInt(transparent)));
        piece->Compress();
    }
    return piece;
}

}  // namespace

// Empties the set before a new one is read and after a failed load, so a half-loaded set never
// stays behind.
void CGameData::ReleaseSet()
{
    // Image and animation pointers given out earlier dangle from here on; the changed count marks
    // that.
    ++pictureGeneration;
    animations.clear();
    images.clear();
    // The map holds bare ids, so clearing it would not free the sounds; each has to be unloaded
    // while its id is still known.
    for (const auto& [name, id] : sounds)
        sound_.Unload(id);
    sounds.clear();
    // These are plain pointers into the images map just cleared.
    tileImages.fill(nullptr);
}

// A miss is also logged, so use FindAnimation where a missing name is normal.
bool CGameData::HasAnimation(const std::string& name) const
{
    if (animations.count(name))
        return true;
    DebugLog("Animation %s missing.", name.c_str());
    return false;
}

// The map keeps ownership: callers must not delete the result, and null means the name is unknown.
CAnimation* CGameData::FindAnimation(const std::string& name) const
{
    auto it = animations.find(name);
    return it == animations.end() ? nullptr : it->second.get();
}

CImage* CGameData::FindImage(const std::string& name) const
{
    auto it = images.find(name);
    return it == images.end() ? nullptr : it->second.get();
}

// 0 can stand for "no such sound" because LoadSet never stores an id of 0.
int CGameData::FindSound(const std::string& name) const
{
    auto it = sounds.find(name);
    return it == sounds.end() ? 0 : it->second;
}

// Parses every XML file in the data folder and keeps those with a Set element at depth 1, so other
// XML files there are passed over.
std::vector<std::string> CGameData::SetNames()
{
    std::vector<std::string> files, names;
    ListFiles(MakeAppPath("data\\*.xml"), files, false);
    for (const std::string& file : files) {
        CXML xml;
        CXMLElement* set = xml.Load(file) ? xml.FindElement("Set") : nullptr;
        if (!set || set->Depth() != 1)
            continue;
        const size_t slash = file.find_last_of("\\/");
        const std::string name = file.substr(slash == std::string::npos ? 0 : slash + 1);
        // Drops the four characters of ".xml", which the search pattern guarantees: "main.xml" has
        // 8, so the first 4 remain, "main".
        names.push_back(name.substr(0, name.size() - 4));
    }
    return names;
}

// Tries the wanted set first and the rest in listing order: with sets A, B, C and B wanted, the
// order is B, A, C. When it returns false, failures has at least one line and no set is loaded.
bool CGameData::LoadStartSet(std::vector<std::string>& failures)
{
    failures.clear();
    notice.clear();
    const std::vector<std::string> names = SetNames();
    const std::string wanted = config.setName;
    std::vector<std::string> order;
    // The name from the configuration file is only ever one of the sets in
    // the data folder: it becomes part of a path.
    if (std::find(names.begin(), names.end(), wanted) != names.end())
        order.push_back(wanted);
    else
        DebugLog("Set \"%s\" from the configuration is not a set in the data folder.", wanted.c_str());
    for (const std::string& name : names)
        if (name != wanted)
            order.push_back(name);
    for (const std::string& name : order) {
        const std::string path = MakeAppPath("data\\%s.xml", name.c_str());
        if (LoadSet(path)) {
            if (name != wanted) {
                notice = "Set \"" + wanted + "\" could not be loaded, using \"" + name + "\"";
                DebugLog("%s", notice.c_str());
            }
            // The configuration now names the set in use, so a fallback also becomes the
            // configured set.
            config.setName = name;
            return true;
        }
        failures.push_back(path + " " + setError);
    }
    // Files of the data folder that could have been sets but do not read.
    std::vector<std::string> files;
    // SetNames skipped these files silently; they are parsed again here so the player learns why
    // they were not tried.
    ListFiles(MakeAppPath("data\\*.xml"), files, false);
    for (const std::string& file : files) {
        CXML xml;
        if (!xml.Load(file) || xml.GetRoot().GetChildCount() == 0)
            failures.push_back(file + " cannot be read or is not a set");
    }
    if (failures.empty())
        failures.push_back(MakeAppPath("data\\*.xml") + ": no set file in the data folder");
    return false;
}

bool CGameData::LoadSet(const std::string& path)
{
    // The old set goes before the new file is even parsed, so a failed load leaves no set rather
    // than the previous one.
    ReleaseSet();
    setError.clear();
    CXML xml;
    if (!xml.Load(path)) {
        DebugLog("Failed to parse set xml (%s)", path.c_str());
        setError = "cannot be read or is not a set";
        return false;
    }
    CImageFileCache files;
    std::string unreadable;  // the first picture file that did not load
    // The pictures a set may take, its files and its pieces together: every
    // piece is bounded by its file, but a set could cut the same large file
    // a million times.
    size_t pictureBytes = 0;
    // Loads a picture file through the cache and charges its size once: the cache grows only on
    // the first load, so ten frames cut from one file pay for that file a single time.
    auto loadFile = [&](const std::string& src) {
        const std::string file = MakeAppPath("images\\%s", src.c_str());
        const size_t known = files.Size();
        const CImageFileCache::Entry* entry = files.Load(file);
        if ((!entry || !entry->image) && unreadable.empty())
            unreadable = file;
        if (entry && entry->image && files.Size() > known)
            pictureBytes += entry->image->GetDataSize();
        return entry;
    };
    // Charges a finished piece with its pixels and run list, and tells whether the set is still
    // within the budget.
    auto keep = [&](const std::unique_ptr<CImage>& piece) {
        if (piece)
            pictureBytes += piece->GetDataSize() + piece->GetRunList().size();
        return pictureBytes <= kMaxSetPictureBytes;
    };
    // Without a Set element nothing is loaded, and the check of the required animations below
    // fails at "Player Up".
    if (CXMLElement* set = xml.FindElement("Set")) {
        for (CXMLElement* e = set->FirstChild(); e && pictureBytes <= kMaxSetPictureBytes; e = e->NextSibling()) {
            const std::string kind = e->GetName();
            const std::string name = e->GetAttribute("Name");
            if (kind == "Animation") {
                auto animation = std::make_unique<CAnimation>(ANIM_LOOP);
                for (CXMLElement* f = e->FirstChild(); f && pictureBytes <= kMaxSetPictureBytes; f = f->NextSibling()) {
                    const CImageFileCache::Entry* file = loadFile(f->GetAttribute("Src"));
                    // A bad picture costs only this frame; the animation survives with the frames
                    // that did load.
                    if (!file || !file->image)
                        continue;
                    auto frame = MakePiece(*file, false, std::atoi(f->GetAttribute("X").c_str()),
                                           std::atoi(f->GetAttribute("Y").c_str()),
                                           std::atoi(f->GetAttribute("W").c_str()),
                                           std::atoi(f->GetAttribute("H").c_str()), f->GetAttribute("Transparent"));
                    if (frame && keep(frame))
                        animation->AddFrame(std::move(frame),
                                            static_cast<float>(std::atof(f->GetAttribute("Delay").c_str())));
                }
                if (animations.count(name))
                    DebugLog("Anim %s doppelt!", name.c_str());
                // A repeated name replaces the earlier animation, but the budget still counts the
                // pictures of both.
                animations[name] = std::move(animation);
            } else if (kind == "Sound") {
                CSoundManager& sound = sound_;
                int id = sound.LoadWaveFile(MakeAppPath("sfx\\%s", e->GetAttribute("Src").c_str()));
                if (id == 0)
                    continue;
                auto old = sounds.find(name);
                if (old != sounds.end()) {
                    DebugLog("Sound %s doppelt belegt!", name.c_str());
                    // The map keeps one id per name, so the earlier sound must be unloaded before
                    // its id is overwritten. A repeat that fails to load never gets here and
                    // leaves the earlier sound in place.
                    sound.Unload(old->second);
                }
                sounds[name] = id;
            } else if (kind == "Image") {
                const CImageFileCache::Entry* file = loadFile(e->GetAttribute("Src"));
                if (!file || !file->image)
                    continue;
                const std::string w = e->GetAttribute("W");
                // Without a W attribute the whole file becomes the image, and X, Y and H have no
                // effect.
                auto image = MakePiece(*file, w.empty(), std::atoi(e->GetAttribute("X").c_str()),
                                       std::atoi(e->GetAttribute("Y").c_str()), std::atoi(w.c_str()),
                                       std::atoi(e->GetAttribute("H").c_str()), e->GetAttribute("Transparent"));
                if (!image || !keep(image))
                    continue;
                if (images.count(name))
                    DebugLog("Image %s doppelt belegt!", name.c_str());
                images[name] = std::move(image);
            }
        }
    }

    // This must come before the check for required animations: the loops stop early once over
    // budget, and the player would otherwise be told of a missing animation instead of the size.
    if (pictureBytes > kMaxSetPictureBytes) {
        DebugLog("Set %s needs more than %zu MB of pictures.", path.c_str(), kMaxSetPictureBytes >> 20);
        setError = "needs more than " + std::to_string(kMaxSetPictureBytes >> 20) + " MB of pictures";
        ReleaseSet();
        return false;
    }
    for (const char* required : kRequiredAnimations) {
        // An animation none of whose pictures loaded is as good as missing:
        // the figures would be invisible.
        if (HasAnimation(required) && FindAnimation(required)->GetFrameCount() == 0) {
            DebugLog("Animation %s has no pictures.", required);
            // Erasing it lets the check below handle both cases, absent and empty, in one place.
            animations.erase(required);
        }
        if (!HasAnimation(required)) {
            DebugLog("Missing Animation");
            // An unreadable picture is the likelier cause, so the first one is named, even if it
            // belonged to another element.
            setError = unreadable.empty() ? std::string("has no animation \"") + required + "\""
                                          : "names " + unreadable + ", which cannot be read";
            ReleaseSet();
            return false;
        }
    }
    // Done last, when the images map is final. A tile without an image gets null and does not fail
    // the load.
    for (const auto& [tile, name] : kTileNames)
        tileImages[tile] = FindImage(name);
    return true;
}
