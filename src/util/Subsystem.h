#pragma once
// A service the application frame drives: it is paused and resumed with the
// frame and shut down when the frame shuts down. The frame keeps its
// subsystems in ascending order of `order` (every subsystem starts at 5000;
// the input layer sets 1000 so that it comes before sound).

class CSubsystem {
public:
    virtual ~CSubsystem() = default;

    virtual bool Shutdown() = 0;
    virtual void Pause() {}
    virtual void Resume() {}

    int GetOrder() const { return order_; }
    void SetOrder(int order) { order_ = order; }

private:
    int order_ = 5000;
};
