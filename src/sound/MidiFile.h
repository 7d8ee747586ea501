#pragma once
// A structural check of standard MIDI files before they reach the
// synthesiser: a 6-byte header, then exactly the declared tracks; every event
// must lie inside its track, and the piece must last at least one tick (a
// piece of length zero has nothing to loop over).

#include <cstddef>
#include <cstdint>

namespace sound {

// Music files larger than this are refused.
constexpr size_t kMaxMidiBytes = 4u * 1024u * 1024u;
// Tracks a file may declare.
constexpr int kMaxMidiTracks = 128;

struct MidiInfo {
    int format = 0;
    int tracks = 0;
    int division = 0;           // ticks per quarter note
    uint64_t lengthTicks = 0;   // the longest track
};

bool CheckMidi(const uint8_t* data, size_t size, MidiInfo* info = nullptr);

}  // namespace sound
