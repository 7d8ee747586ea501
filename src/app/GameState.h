#pragma once
// A screen of the game and the stack of screens. Every screen is a
// CGameState; the stack draws all of them bottom first, but only the top one
// ticks, gets the real frame time and the GUI's notifications.
//
// Once the stack knows the application's event queue, switches are posted as
// events and carried out at the next drain of the queue, so a screen may
// replace itself from its own handlers.

#include "frame/Event.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

class CGfxPage;
struct GuiNotification;

class CGameState {
public:
    CGameState() = default;
    CGameState(const CGameState&) = delete;
    CGameState& operator=(const CGameState&) = delete;
    virtual ~CGameState() = default;

    // Right after the state was pushed.
    virtual void OnEnter() {}
    // Right after the state was popped, before it is deleted.
    virtual void OnLeave() {}
    virtual void Draw(CGfxPage* page) = 0;
    // Once per rendered frame; only the top state gets the real time.
    virtual void Update(float seconds) { (void)seconds; }
    // Fixed-step update of the top state.
    virtual void Tick() {}
    // A notification of the GUI desktop; only the top state gets them.
    virtual bool OnGuiEvent(const GuiNotification& notification)
    {
        (void)notification;
        return false;
    }

    // The state's listener on the application queue; it ignores everything
    // unless a state overrides OnEvent.
    CEventListener& Listener() { return listener_; }
    virtual bool OnEvent(const CEvent& event)
    {
        (void)event;
        return false;
    }

    // The class name, for the log.
    std::string ClassName() const;

private:
    class StateListener : public CEventListener {
    public:
        explicit StateListener(CGameState& state) : state_(state) {}
        bool OnEvent(const CEvent& event) override { return state_.OnEvent(event); }

    private:
        CGameState& state_;
    };
    StateListener listener_{*this};
};

class CGameStateManager {
public:
    CGameStateManager() = default;
    CGameStateManager(const CGameStateManager&) = delete;
    CGameStateManager& operator=(const CGameStateManager&) = delete;
    virtual ~CGameStateManager();

    // Appends the state and calls its OnEnter.
    virtual void PushState(std::unique_ptr<CGameState> state);
    // Removes the top state (deferred once a queue is set).
    virtual void PopState();
    // Replaces the top state (deferred once a queue is set).
    virtual void ChangeState(std::unique_ptr<CGameState> state);
    // Carries out a deferred switch; never consumes the event.
    virtual bool HandleSwitch(const CEvent& event);

    // From now on switches are posted to this queue.
    void SetQueue(CEventQueue* queue) { queue_ = queue; }
    CEventQueue* GetQueue() const { return queue_; }

    // Pops every state at once, top first.
    void PopAll();

    size_t Count() const { return stack_.size(); }
    bool Empty() const { return stack_.empty(); }
    CGameState* Top() const { return stack_.empty() ? nullptr : stack_.back().get(); }
    CGameState* At(size_t index) const { return index < stack_.size() ? stack_[index].get() : nullptr; }
    // Switches posted but not carried out yet.
    size_t PendingCount() const { return pending_.size(); }

private:
    void PushNow(std::unique_ptr<CGameState> state);
    void PopNow();
    int32_t Park(std::unique_ptr<CGameState> state);

    std::vector<std::unique_ptr<CGameState>> stack_;
    // States waiting for their switch event, by the id the event carries.
    std::map<int32_t, std::unique_ptr<CGameState>> pending_;
    int32_t nextId_ = 1;
    CEventQueue* queue_ = nullptr;
};
