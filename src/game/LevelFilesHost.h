#pragma once
// The host of a level that runs without the set's pictures and sounds and
// without keys: the dedicated server, the network server of a hosting player,
// the re-play, the test bot and the benchmarks. It serves the level files and
// nothing else, which is all the course of a game depends on.

#include "game/LevelHost.h"
#include "util/Stream.h"

#include <functional>
#include <string>
#include <utility>

class CLevelFilesHost : public ILevelHost {
public:
    // Turns a data name in the program's own syntax ("data\level1.dat") into
    // the path to read.
    using DataPathLookup = std::function<std::string(const std::string&)>;

    // Without a lookup a data name is read as it stands, below the working
    // folder.
    explicit CLevelFilesHost(DataPathLookup dataPath = {}) : m_dataPath(std::move(dataPath)) {}

    // A level that is also shown (the hosting player's server shares the
    // game's set): its animations and data paths come from `shown`; sounds
    // and keys stay off all the same. Null goes back to the level files only.
    void SetShownBy(ILevelHost* shown) { m_shown = shown; }

    CAnimation* FindAnimation(const std::string& name) override
    {
        return m_shown ? m_shown->FindAnimation(name) : nullptr;
    }
    void PlaySound(const std::string&, int, int, int) override {}
    bool IsPlayerKeyDown(int, EPlayerKey) override { return false; }
    bool WasPlayerKeyPressed(int, EPlayerKey) override { return false; }
    void AdvanceAnimation(SAnimState& state, float seconds) override
    {
        if (m_shown)
            m_shown->AdvanceAnimation(state, seconds);
        else
            state.time += seconds;
    }
    std::string MakeDataPath(const std::string& relative) override
    {
        if (m_shown)
            return m_shown->MakeDataPath(relative);
        return m_dataPath ? m_dataPath(relative) : SlashPath(relative);
    }

private:
    DataPathLookup m_dataPath;
    ILevelHost* m_shown = nullptr;
};

// The lookup of data names below `folder` ("data\level1.dat" is read as
// "<folder>/data/level1.dat").
inline CLevelFilesHost::DataPathLookup DataPathsBelow(std::string folder)
{
    return [folder = std::move(folder)](const std::string& name) { return SlashPath(folder + "/" + name); };
}
