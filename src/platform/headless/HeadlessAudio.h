#pragma once
// Listening to headless runs. The headless audio output has no device: the
// mix is pulled as the virtual clock moves and normally thrown away. Asked
// to, it writes the mix to a WAV file (44-byte header, 16-bit stereo PCM at
// the output's rate) so that tests and people can hear what a run played.
//
// Two ways to ask: call CaptureAudioTo(path), or set the environment variable
// BRASSY_AUDIO_WAV to a file name before the output is opened.

#include <string>

namespace platform::headless {

// Starts writing every mixed frame to `path` (replacing the file); an empty
// path ends the capture. False when the file cannot be created. The header
// is brought up to date whenever the capture ends, the output closes, or the
// program exits.
bool CaptureAudioTo(const std::string& path);

}  // namespace platform::headless
