#pragma once
// An ordered list of listeners that may change while it is being dispatched
// to. Listeners add and remove themselves (and each other) from inside their
// own callbacks, so changes made during a dispatch wait until the outermost
// dispatch has finished. A listener removed during a dispatch is skipped at
// once, though: its owner usually deletes it right after removing it.
//
// The application's event queue and the GUI's notifiers share this logic.

#include <algorithm>
#include <cstddef>
#include <vector>

template <class T>
class TListenerList {
public:
    // Adding a listener that is already present does nothing.
    void Add(T* listener)
    {
        if (!listener)
            return;
        if (depth_ > 0) {
            // Re-adding one that waits for removal just cancels the removal.
            auto removed = std::find(removing_.begin(), removing_.end(), listener);
            if (removed != removing_.end()) {
                removing_.erase(removed);
                for (auto& slot : list_)
                    if (slot.listener == listener)
                        slot.removed = false;
                changed_ = true;
                return;
            }
            if (Contains(listener) || std::find(adding_.begin(), adding_.end(), listener) != adding_.end())
                return;
            adding_.push_back(listener);
            changed_ = true;
            return;
        }
        if (!Contains(listener))
            list_.push_back(Slot{listener, false});
    }

    void Remove(T* listener)
    {
        if (!listener)
            return;
        if (depth_ > 0) {
            auto added = std::find(adding_.begin(), adding_.end(), listener);
            if (added != adding_.end()) {
                adding_.erase(added);
                changed_ = true;
                return;
            }
            for (auto& slot : list_) {
                if (slot.listener == listener && !slot.removed) {
                    slot.removed = true;
                    removing_.push_back(listener);
                    changed_ = true;
                }
            }
            return;
        }
        list_.erase(std::remove_if(list_.begin(), list_.end(),
                                   [listener](const Slot& s) { return s.listener == listener; }),
                    list_.end());
    }

    // True when the listener is in the list and not waiting to be removed.
    bool Contains(const T* listener) const
    {
        for (const auto& slot : list_)
            if (slot.listener == listener && !slot.removed)
                return true;
        return false;
    }

    // Listeners in order, without those waiting for removal.
    std::vector<T*> Listeners() const
    {
        std::vector<T*> out;
        for (const auto& slot : list_)
            if (!slot.removed)
                out.push_back(slot.listener);
        return out;
    }

    size_t Size() const { return Listeners().size(); }
    int Depth() const { return depth_; }
    bool Changed() const { return changed_; }

    // Asks the running Send to stop after the current listener.
    void Stop() { stop_ = true; }

    // Calls `call(listener)` for every listener in order; returns whether any
    // of them returned true (consumed the event). A listener that removes
    // itself ends the dispatch, as does Stop().
    template <class F>
    bool Send(F&& call)
    {
        ++depth_;
        changed_ = false;
        bool consumed = false;
        for (size_t i = 0; i < list_.size(); ++i) {
            if (list_[i].removed)
                continue;
            T* listener = list_[i].listener;
            changed_ = false;
            if (call(listener))
                consumed = true;
            if (stop_)
                break;
            if (changed_ && !Contains(listener))
                break;
        }
        --depth_;
        stop_ = false;
        if (depth_ == 0)
            ApplyPending();
        return consumed;
    }

    // Visits every listener in order without the Send rules (stop flag,
    // self-removal); changes made meanwhile wait until it ends.
    template <class F>
    void ForEach(F&& visit)
    {
        ++depth_;
        for (size_t i = 0; i < list_.size(); ++i) {
            if (list_[i].removed)
                continue;
            changed_ = false;
            visit(list_[i].listener);
        }
        --depth_;
        if (depth_ == 0)
            ApplyPending();
    }

private:
    struct Slot {
        T* listener;
        bool removed;
    };

    void ApplyPending()
    {
        if (adding_.empty() && removing_.empty()) {
            changed_ = false;
            return;
        }
        list_.erase(std::remove_if(list_.begin(), list_.end(), [](const Slot& s) { return s.removed; }),
                    list_.end());
        for (T* listener : adding_)
            if (!Contains(listener))
                list_.push_back(Slot{listener, false});
        adding_.clear();
        removing_.clear();
        changed_ = false;
    }

    std::vector<Slot> list_;
    std::vector<T*> adding_;
    std::vector<T*> removing_;
    int depth_ = 0;
    bool changed_ = false;
    bool stop_ = false;
};
