// Standard MIDI files, as the music player checks them before playing.
#include "FuzzSupport.h"
#include "sound/MidiFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::QuietLog();
    sound::MidiInfo info;
    sound::CheckMidi(data, size, &info);
    return 0;
}
