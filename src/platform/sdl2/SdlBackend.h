#pragma once
// The SDL2 backend. Only the files in this directory include SDL headers, and
// only the kestrel_sdl2 target links SDL2.

#include "platform/Platform.h"

namespace platform {

// Initialises SDL (video, events, joystick, audio as available) and installs
// the SDL set of services. Returns false when SDL cannot start.
bool UseSdl2();

// Factories, one file each.
std::unique_ptr<IClock> CreateSdlClock();
std::unique_ptr<IVideo> CreateSdlVideo();
std::unique_ptr<IInputDevices> CreateSdlInput();
std::unique_ptr<IAudio> CreateSdlAudio();
std::unique_ptr<ISystem> CreateSdlSystem();

// SDL scan code -> DirectInput key code (0 when the key has none).
int SdlScancodeToDik(int scancode);

}  // namespace platform
