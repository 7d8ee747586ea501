// The two music pieces of the data tree: valid standard MIDI files that loop
// cleanly (every note released, every track ending on the same bar line) and
// hold a minute or more of music played by a brass band with drums.

#include "sound/MidiFile.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

// Walks every track of a MIDI file event by event and gathers in one Song what is needed to judge
// the loop and the band. ReadSong does the walk, with ReadVarLen for delta times and lengths, and
// gives up at the first malformed event. The parameterized test then works out bar length and
// playing time from the Song and compares the total ticks with what sound::CheckMidi reports. A
// file that sets no tempo or time signature keeps the standard's defaults, 120 quarters a minute
// in 4/4.
struct Song {
    int format = -1;
    int division = 0;
    int tracks = 0;
    int noteOns = 0;
    int usPerQuarter = 500000;
    int beatsPerBar = 4;
    int beatUnit = 4;
    std::vector<uint32_t> trackEnds;     // tick of each track's end event
    std::set<int> channels;              // 1-based channels that play notes
    std::set<int> programs;              // program numbers chosen
    int hangingNotes = 0;                // note-ons never released
    uint32_t lastRelease = 0;            // latest note-off
};

uint32_t Be32(const std::vector<uint8_t>& d, size_t at)
{
    return (static_cast<uint32_t>(d[at]) << 24) | (d[at + 1] << 16) | (d[at + 2] << 8) | d[at + 3];
}

// Reads up to four bytes of 7 bits each, highest first; a set top bit means another byte follows.
// 81 48 gives 1 * 128 + 72 = 200. It fails at end, or when the fourth byte still asks for more,
// and at has then moved past the bytes read.
bool ReadVarLen(const std::vector<uint8_t>& d, size_t& at, size_t end, uint32_t& v)
{
    v = 0;
    for (int i = 0; i < 4; ++i) {
        if (at >= end)
            return false;
        uint8_t b = d[at++];
        v = (v << 7) | (b & 0x7F);
        if (!(b & 0x80))
            return true;
    }
    return false;
}

bool ReadSong(const std::string& path, Song& s, std::string& why)
{
    std::ifstream in(path, std::ios::binary);
    std::vector<uint8_t> d((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (d.size() < 14 || std::string(d.begin(), d.begin() + 4) != "MThd" || Be32(d, 4) != 6) {
        why = "no MThd header";
        return false;
    }
    s.format = (d[8] << 8) | d[9];
    s.tracks = (d[10] << 8) | d[11];
    s.division = (d[12] << 8) | d[13];
    size_t at = 14;
    for (int t = 0; t < s.tracks; ++t) {
        if (at + 8 > d.size() || std::string(d.begin() + static_cast<long>(at), d.begin() + static_cast<long>(at) + 4) != "MTrk") {
            why = "track " + std::to_string(t) + " missing";
            return false;
        }
        size_t end = at + 8 + Be32(d, at + 4);
        if (end > d.size()) {
            why = "track " + std::to_string(t) + " runs past the end";
            return false;
        }
        at += 8;
        uint32_t tick = 0;
        uint8_t status = 0;
        bool ended = false;
        // Starts empty for each track, so a note must be released in the track that began it. Keys
        // run from 0 to 127, so the product keeps channels apart: channel 10, key 36 is 1316.
        std::map<int, int> held; // channel * 128 + key -> count
        while (at < end && !ended) {
            uint32_t delta;
            if (!ReadVarLen(d, at, end, delta) || at >= end) {
                why = "bad delta time";
                return false;
            }
            tick += delta;
            // A byte without the top bit stays unread: it is the first data byte of an event that
            // reuses the last status.
            if (d[at] & 0x80)
                status = d[at++];
            if (status == 0xFF) {
                if (at >= end) {
                    why = "cut meta event";
                    return false;
                }
                uint8_t type = d[at++];
                uint32_t len;
                if (!ReadVarLen(d, at, end, len) || at + len > end) {
                    why = "bad meta length";
                    return false;
                }
                if (type == 0x51 && len == 3)
                    s.usPerQuarter = (d[at] << 16) | (d[at + 1] << 8) | d[at + 2];
                if (type == 0x58 && len == 4) {
                    s.beatsPerBar = d[at];
                    // The denominator is stored as a power of two: 6/8 comes as 6 and 3, and 1 <<
                    // 3 is 8.
                    s.beatUnit = 1 << d[at + 1];
                }
                if (type == 0x2F) {
                    ended = true;
                    s.trackEnds.push_back(tick);
                }
                at += len;
                status = 0; // meta events cancel running status
                continue;
            }
            if (status == 0xF0 || status == 0xF7) {
                uint32_t len;
                if (!ReadVarLen(d, at, end, len) || at + len > end) {
                    why = "bad sysex length";
                    return false;
                }
                at += len;
                continue;
            }
            // The status is 0 at the start of a track and after a meta event, so a data byte there
            // has nothing to repeat.
            if (!(status & 0x80)) {
                why = "data byte without a status";
                return false;
            }
            int kind = status & 0xF0, channel = (status & 0x0F) + 1;
            int size = (kind == 0xC0 || kind == 0xD0) ? 1 : 2;
            if (at + static_cast<size_t>(size) > end) {
                why = "cut channel event";
                return false;
            }
            int a = d[at], b = size == 2 ? d[at + 1] : 0;
            at += static_cast<size_t>(size);
            // A note-on with velocity 0 is a release by the standard, so it falls through to the
            // next branch.
            if (kind == 0x90 && b > 0) {
                ++s.noteOns;
                s.channels.insert(channel);
                ++held[channel * 128 + a];
            } else if (kind == 0x80 || (kind == 0x90 && b == 0)) {
                // A release without a matching note-on is not counted, or a negative count could
                // cancel out another note left hanging.
                if (held[channel * 128 + a] > 0)
                    --held[channel * 128 + a];
                s.lastRelease = std::max(s.lastRelease, tick);
            } else if (kind == 0xC0) {
                s.programs.insert(a);
            }
        }
        if (!ended) {
            why = "track " + std::to_string(t) + " has no end event";
            return false;
        }
        for (const auto& [key, count] : held)
            s.hangingNotes += count;
        // Goes to the declared end of the chunk, past bytes that may follow the end event, because
        // the next track header must start there.
        at = end;
    }
    return true;
}

class MusicFile : public testing::TestWithParam<const char*> {};

TEST_P(MusicFile, IsAStandardMidiFileThatLoopsOnABarLine)
{
    Song s;
    std::string why;
    ASSERT_TRUE(ReadSong(std::string(BRASSY_HOME_DIR) + "/sfx/" + GetParam(), s, why)) << GetParam() << ": " << why;
    EXPECT_TRUE(s.format == 0 || s.format == 1);
    ASSERT_GE(s.tracks, 1);
    ASSERT_GT(s.division, 0);
    ASSERT_LT(s.division, 0x8000); // ticks per quarter, not SMPTE time
    EXPECT_GT(s.noteOns, 200);

    // Loops cleanly: nothing left sounding, and every track ends together on
    // a whole number of bars after the last note has been released.
    EXPECT_EQ(s.hangingNotes, 0);
    ASSERT_FALSE(s.trackEnds.empty());
    uint32_t end = s.trackEnds.front();
    for (uint32_t e : s.trackEnds)
        EXPECT_EQ(e, end);
    // Four quarters make a whole note, and the time signature takes its share of that: with a
    // division of 480, 3/4 and 6/8 both give 1440 ticks. Multiplying first keeps the integer
    // division from dropping a fraction early.
    uint32_t bar = static_cast<uint32_t>(s.division) * 4 * static_cast<uint32_t>(s.beatsPerBar) / static_cast<uint32_t>(s.beatUnit);
    EXPECT_EQ(end % bar, 0u);
    EXPECT_LE(s.lastRelease, end);

    // With a division of 480 and 500000 microseconds a quarter, 57600 ticks are 120 quarters, or
    // 60 seconds.
    double seconds = end / static_cast<double>(s.division) * s.usPerQuarter / 1e6;
    EXPECT_GE(seconds, 60.0);

    // The music player's own check accepts it and sees the same length.
    std::ifstream in(std::string(BRASSY_HOME_DIR) + "/sfx/" + GetParam(), std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    sound::MidiInfo info;
    ASSERT_TRUE(sound::CheckMidi(bytes.data(), bytes.size(), &info)) << GetParam();
    EXPECT_EQ(info.lengthTicks, end);

    // A brass band: brass programs, a tuba for the bass and drums on channel 10.
    EXPECT_TRUE(s.channels.count(10));
    EXPECT_TRUE(s.programs.count(58)) << "no tuba";
    int brass = 0;
    // Being a set, programs counts each instrument once however often it is chosen. General MIDI,
    // numbered from 0, has its brass at 56 to 63, so the tuba at 58 is one of the three.
    for (int p : s.programs)
        brass += p >= 56 && p <= 63;
    EXPECT_GE(brass, 3);
}

INSTANTIATE_TEST_SUITE_P(Music, MusicFile, testing::Values("title.mid", "ingame3.mid"),
                         [](const testing::TestParamInfo<const char*>& info) {
                             std::string name = info.param;
                             return name.substr(0, name.find('.'));
                         });

} // namespace
