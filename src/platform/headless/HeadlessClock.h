#pragma once
// The virtual clock of headless runs: time moves only when the program sleeps
// or finishes a pass of its main loop, so the same input gives the same run.

#include "platform/Platform.h"

#include <functional>

namespace platform::headless {

// Milliseconds the clock moves on at every pass of the main loop.
constexpr uint32_t kLoopStepMs = 1;

// Called on the main thread whenever the virtual clock moves from `from` to
// `to` (milliseconds), after it moved. Returns an id for RemoveAdvanceListener.
int AddAdvanceListener(std::function<void(uint64_t from, uint64_t to)> listener);
void RemoveAdvanceListener(int id);

// Moves the installed headless clock on (tests).
void Advance(uint32_t ms);

}  // namespace platform::headless
