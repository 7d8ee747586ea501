// WAV sounds: the header and the samples.
#include "FuzzSupport.h"
#include "sound/WaveData.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::QuietLog();
    sound::WaveFormat format;
    sound::ParseWaveHeader(data, size, format);
    sound::DecodeWave(data, size);
    return 0;
}
