#pragma once
// Volumes are handled in hundredths of a decibel, the unit the game's volume
// settings are expressed in. These helpers turn percentages into that scale
// and the scale into the linear gain the mixer multiplies with.

namespace sound {

// Anything at or below this attenuation is silence.
constexpr int kSilenceMillibels = -10000;

// The volume table: percent 0 gives silence (-10000); 1..100 give
// round(1000 * log2(v / 100)), so 100 -> 0, 50 -> -1000, 25 -> -2000,
// 1 -> -6644. Values outside 0..100 are clamped.
int VolumeToMillibels(int percent);

// Linear amplitude factor of an attenuation in hundredths of a decibel:
// 10^(mB / 2000); silence (-10000 and below) is exactly 0.
float MillibelsToGain(int millibels);

// Music volume: percent is clamped to 0..100, looked up in the volume table
// and stretched onto -20000 (0 %) .. +2000 (100 %).
int MusicVolumeToMillibels(int percent);

}  // namespace sound
