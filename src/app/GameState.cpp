/*
 * Keeps the stack of screens and switches between them, at once or through the event queue. With a
 * queue set, PopState and ChangeState only post an event, and HandleSwitch later does the work
 * through PopNow and PushNow. A replacement screen waits in pending_ under the id its event
 * carries.
 */
#include "app/GameState.h"

#include "util/DebugLog.h"

#include <cxxabi.h>

#include <cstdint>
#include <cstdlib>
#include <typeinfo>

std::string CGameState::ClassName() const
{
    const char* mangled = typeid(*this).name();
    int status = 0;
    char* plain = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
    std::string name = status == 0 && plain ? plain : mangled;
    // The demangled name is allocated with malloc and must be freed here; on failure the pointer
    // is null, which free accepts.
    std::free(plain);
    return name;
}

CGameStateManager::~CGameStateManager()
{
    // Whatever is left at process end goes without OnLeave: the game's Exit
    // has already taken its screens down properly.
    if (queue_)
        for (auto& state : stack_)
            queue_->RemoveListener(&state->Listener());
}

// The listener is registered before OnEnter runs, and the raw pointer is needed because the state
// has been moved into the stack.
void CGameStateManager::PushNow(std::unique_ptr<CGameState> state)
{
    CGameState* entered = state.get();
    stack_.push_back(std::move(state));
    if (queue_)
        queue_->AddListener(&entered->Listener());
    DebugLog("Screen %s entered.", entered->ClassName().c_str());
    entered->OnEnter();
}

void CGameStateManager::PopNow()
{
    if (stack_.empty())
        return;
    // Held locally so that OnLeave runs with the state off the stack but alive, and its listener
    // is removed before it is deleted.
    std::unique_ptr<CGameState> state = std::move(stack_.back());
    stack_.pop_back();
    state->OnLeave();
    if (queue_)
        queue_->RemoveListener(&state->Listener());
}

// After INT32_MAX the ids restart at 1; 0 is never given out, as it means "pop only" in the event.
int32_t CGameStateManager::Park(std::unique_ptr<CGameState> state)
{
    // Ids stay positive and never collide with a state still waiting.
    auto advance = [this] {
        nextId_ = nextId_ >= INT32_MAX || nextId_ <= 0 ? 1 : nextId_ + 1;
    };
    if (nextId_ <= 0)
        advance();
    while (pending_.count(nextId_))
        advance();
    int32_t id = nextId_;
    advance();
    pending_[id] = std::move(state);
    return id;
}

// Pushing is immediate even with a queue, since no running screen is destroyed.
void CGameStateManager::PushState(std::unique_ptr<CGameState> state)
{
    if (state)
        PushNow(std::move(state));
}

void CGameStateManager::PopState()
{
    if (queue_)
        queue_->Post(CEvent("", EVENT_CHANGE_STATE, 0));
    else
        PopNow();
}

void CGameStateManager::ChangeState(std::unique_ptr<CGameState> state)
{
    if (queue_) {
        // A null state posts 0, so the change becomes a plain pop.
        int32_t id = state ? Park(std::move(state)) : 0;
        queue_->Post(CEvent("", EVENT_CHANGE_STATE, id));
        return;
    }
    PopNow();
    if (state)
        PushNow(std::move(state));
}

bool CGameStateManager::HandleSwitch(const CEvent& event)
{
    if (event.type != EVENT_CHANGE_STATE)
        return false;
    PopNow();
    if (event.p1 != 0) {
        auto it = pending_.find(event.p1);
        if (it != pending_.end()) {
            std::unique_ptr<CGameState> state = std::move(it->second);
            pending_.erase(it);
            PushNow(std::move(state));
        }
    }
    return false;
}

// Bypasses the queue and leaves parked states in pending_.
void CGameStateManager::PopAll()
{
    while (!stack_.empty())
        PopNow();
}
