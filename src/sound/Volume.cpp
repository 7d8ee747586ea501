/*
 * Converts volume percentages to hundredths of a decibel, and those to linear gain.
 */
#include "sound/Volume.h"

#include <algorithm>
#include <cmath>

namespace sound {

int VolumeToMillibels(int percent)
{
    percent = std::clamp(percent, 0, 100);
    if (percent == 0)
        return kSilenceMillibels;
    return static_cast<int>(std::lround(1000.0 * std::log2(percent / 100.0)));
}

float MillibelsToGain(int millibels)
{
    if (millibels <= kSilenceMillibels)
        return 0.0f;
    return static_cast<float>(std::pow(10.0, millibels / 2000.0));
}

int MusicVolumeToMillibels(int percent)
{
    int c = VolumeToMillibels(percent);
    // Percent 50 gives c = -1000, then 9000 * 2.2 - 20000 = -200.
    return (c + 10000) * 22000 / 10000 - 20000;
}

}  // namespace sound
