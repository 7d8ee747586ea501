#pragma once
// Application events: a name, a type and four integers, either handed to
// every listener at once (Send) or left in each listener's inbox (Post) for
// the main loop to deliver between ticks.

#include "util/ListenerList.h"

#include <cstdint>
#include <deque>
#include <string>

// Event types the frame and the game use.
enum : uint32_t {
    EVENT_DEFAULT = 0x80000000u,
    EVENT_MODE_CHANGED = 0x80000001u,   // p1 = pixel depth of the new page
    EVENT_WINDOW_MESSAGE = 0x80000100u, // p1 = message, p2, p3 = its parameters
    EVENT_INPUT = 0x80000101u,          // the input layer's three integers
    EVENT_CONSOLE_LINE = 0x80000200u,   // name = a console line that is no command
    EVENT_CONSOLE_TOGGLED = 0x80000201u,// p1 = 1 opened, 0 closed
    EVENT_CHANGE_STATE = 0x80000300u,   // p1 = the screen to switch to (0 = pop only)
};

class CEvent {
public:
    CEvent() = default;
    explicit CEvent(std::string name, uint32_t type = EVENT_DEFAULT, int32_t p1 = 0, int32_t p2 = 0,
                    int32_t p3 = 0, int32_t p4 = 0)
        : name(std::move(name)), type(type), p1(p1), p2(p2), p3(p3), p4(p4)
    {
    }

    std::string name;
    uint32_t type = EVENT_DEFAULT;
    int32_t p1 = 0, p2 = 0, p3 = 0, p4 = 0;
};

class CEventListener {
public:
    virtual ~CEventListener() = default;
    // True when the event was consumed.
    virtual bool OnEvent(const CEvent& event)
    {
        (void)event;
        return false;
    }

    std::deque<CEvent>& Inbox() { return inbox_; }
    const std::deque<CEvent>& Inbox() const { return inbox_; }

private:
    std::deque<CEvent> inbox_;
};

class CEventQueue {
public:
    void AddListener(CEventListener* listener) { listeners_.Add(listener); }
    void RemoveListener(CEventListener* listener) { listeners_.Remove(listener); }
    bool HasListener(const CEventListener* listener) const { return listeners_.Contains(listener); }

    // Calls every listener's OnEvent now; true when one consumed it.
    bool Send(const CEvent& event);
    // Leaves a copy in every listener's inbox.
    void Post(const CEvent& event);
    // Delivers the inboxes: each listener in order gets its events in arrival
    // order; one it consumes leaves the rest of that inbox for the next drain.
    void Drain();
    // Stops the Send that is running after the current listener.
    void Stop() { listeners_.Stop(); }

    TListenerList<CEventListener>& Listeners() { return listeners_; }

private:
    TListenerList<CEventListener> listeners_;
};
