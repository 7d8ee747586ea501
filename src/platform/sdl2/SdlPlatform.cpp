// Installs the SDL set of platform services.

#include "platform/sdl2/SdlBackend.h"

#include "util/DebugLog.h"

#include <SDL2/SDL.h>

// SDL reaches the desktop's session bus through libdbus, which gives up a
// buffer of its own that nobody can free before the process ends. The leak
// checker of sanitizer builds is told about that library alone; leaks of ours
// still count. (Without the leak checker nobody asks for this function.)
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libdbus-1.so\n";
}

namespace platform {

bool UseSdl2()
{
    if (SDL_WasInit(SDL_INIT_VIDEO) == 0) {
        // The game draws its own pixels; it never wants the desktop dimmed
        // or its window minimised when focus moves in full screen.
        SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
        if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
            DebugLog("SDL could not start: %s", SDL_GetError());
            return false;
        }
        // Joysticks and audio are optional: without them the game runs silent
        // and with keyboard and mouse only. The game-controller layer brings
        // the joysticks with it and reads the pad mappings, SDL's own and
        // those of SDL_GAMECONTROLLERCONFIG.
        if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0)
            DebugLog("SDL joystick support unavailable: %s", SDL_GetError());
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0)
            DebugLog("SDL audio unavailable: %s", SDL_GetError());
    }
    Backend b;
    b.clock = CreateSdlClock();
    b.video = CreateSdlVideo();
    b.input = CreateSdlInput();
    b.audio = CreateSdlAudio();
    b.system = CreateSdlSystem();
    b.headless = false;
    Install(std::move(b));
    return true;
}

}  // namespace platform
