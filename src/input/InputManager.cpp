/*
 * Keeps one table of controls for keys, mouse and joysticks, fed by polling and by window events,
 * and tells registered listeners what changed. Init fills the table either from the attached
 * devices (device mode) or with one entry per control code. Both feeds end in UpdateControl, which
 * holds the down state, counts presses, times repeats and posts down and up events. Listeners run
 * in the middle of this work and may call Shutdown, so several steps look at initialised_ or the
 * table sizes again after posting. Position 0 is "No Key" and also serves the lookups as "not
 * found".
 */
#include "input/InputManager.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <cstdio>
#include <cstdlib>

namespace {

// A device that reports more than these limits is cut down to them when its controls are made, and
// SameLayout clamps the same way, so such a device does not look changed at each poll.
constexpr int kMaxJoystickAxes = 8;
constexpr int kMaxJoystickButtons = 32;
constexpr int kMaxJoystickHats = 4;
// Joystick buttons that get control codes in device mode, per joystick.
constexpr int kCodedJoystickButtons = 16;
// Only the first two joysticks have codes.
constexpr int kCodedJoysticks = 2;
// Presses of one control kept for WasPressed at most.
constexpr int kMaxPendingPresses = 64;
// A single wheel event never produces more events than this.
constexpr int kMaxWheelNotchesPerEvent = 64;

// The platform reports joystick axes in this range.
constexpr int kAxisMin = -32768;
constexpr int kAxisMax = 32767;

// The format must hold exactly one int conversion. Results longer than 63 characters are cut off,
// since snprintf keeps the last byte for the terminator.
std::string Format(const char* format, int value)
{
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, format, value);
    return buffer;
}

}  // namespace

// Listeners may add or remove themselves (or others) while an event is being
// handed out; such changes wait until the outermost hand-out has finished,
// except that a removed listener gets no further events at once.
class CInputManager::ListenerList {
public:
    // Null and duplicate listeners are ignored, so a listener gets an event once however often it
    // was added. During a hand-out the change is only noted, because growing list_ would
    // invalidate the iterators in Send.
    void Add(CInputListener* listener)
    {
        if (!listener)
            return;
        // Adding a listener whose removal is still pending just cancels the removal. It keeps its
        // old place in the order and can still receive the event being handed out if its turn has
        // not come yet.
        if (depth_ > 0) {
            auto removed = std::find(removing_.begin(), removing_.end(), listener);
            if (removed != removing_.end()) {
                removing_.erase(removed);
                return;
            }
            if (Has(list_, listener) || Has(adding_, listener))
                return;
            adding_.push_back(listener);
            return;
        }
        if (!Has(list_, listener))
            list_.push_back(listener);
    }

    void Remove(CInputListener* listener)
    {
        // A listener still waiting in adding_ is simply dropped from there. One already in list_
        // is marked in removing_ and erased later, but Send skips it from this moment on. Removing
        // an unknown listener does nothing.
        if (depth_ > 0) {
            auto added = std::find(adding_.begin(), adding_.end(), listener);
            if (added != adding_.end())
                adding_.erase(added);
            else if (Has(list_, listener) && !Has(removing_, listener))
                removing_.push_back(listener);
            return;
        }
        list_.erase(std::remove(list_.begin(), list_.end(), listener), list_.end());
    }

    // A listener may cause another event from inside OnInputEvent, which enters Send again. depth_
    // counts these nested calls: with a second Send inside the first it goes 1, 2, 1, 0, and the
    // noted changes are applied only at 0, when no loop over list_ is running.
    void Send(const InputEvent& event)
    {
        ++depth_;
        // The list itself does not change while depth_ > 0.
        for (CInputListener* listener : list_)
            if (!Has(removing_, listener))
                listener->OnInputEvent(event);
        if (--depth_ == 0) {
            // Marked listeners are only compared as pointers here and never called. New ones go to
            // the end, so they are called after those registered earlier, starting with the next
            // event.
            for (CInputListener* listener : removing_)
                list_.erase(std::remove(list_.begin(), list_.end(), listener), list_.end());
            for (CInputListener* listener : adding_)
                if (!Has(list_, listener))
                    list_.push_back(listener);
            removing_.clear();
            adding_.clear();
        }
    }

private:
    static bool Has(const std::vector<CInputListener*>& list, const CInputListener* listener)
    {
        return std::find(list.begin(), list.end(), listener) != list.end();
    }

    // The listeners in the order they were added, which is also the order in which they are
    // called.
    std::vector<CInputListener*> list_;
    std::vector<CInputListener*> adding_;
    std::vector<CInputListener*> removing_;
    // Number of Send calls in progress. Add and Remove may touch list_ directly only while this is
    // 0.
    int depth_ = 0;
};

// The constructor and destructor stand here because unique_ptr needs the complete ListenerList
// type to destroy it, and that class is defined only in this source file.
CInputManager::CInputManager() : listeners_(std::make_unique<ListenerList>()) {}

CInputManager::~CInputManager() = default;

// ---------------------------------------------------------------- set-up

bool CInputManager::Init(bool deviceMode)
{
    // A second call changes nothing, not even the mode. To switch between device mode and the
    // fixed table, call Shutdown first.
    if (initialised_)
        return true;
    platform::IInputDevices& devices = platform::Input();
    // The desktop applies a swapped-buttons setting before we see the
    // buttons, so the physical left button always arrives as the left one.
    buttonsSwapped_ = false;
    // A delay or period of zero or less from the platform is replaced by the default. SetRepeat
    // differs: it accepts 0. Since Init overwrites both values, SetRepeat has to come after it to
    // have an effect.
    repeatDelay_ = devices.RepeatDelay() > 0 ? devices.RepeatDelay() : kDefaultRepeatDelay;
    repeatPeriod_ = devices.RepeatPeriod() > 0 ? devices.RepeatPeriod() : kDefaultRepeatPeriod;
    deviceMode_ = deviceMode;
    now_ = platform::GetTickCount();
    mouseKnown_ = false;
    posted_ = {};
    if (deviceMode_)
        BuildDeviceTable();
    else
        BuildFixedTable();
    initialised_ = true;
    return true;
}

// Listeners stay registered and active_ keeps its value, so a later Init goes on with both.
// Emptying the tables matters to callers further up the stack: when a listener calls this during a
// poll, their loops find sizes of 0 and stop, and the queries answer as for unknown positions.
bool CInputManager::Shutdown()
{
    controls_.clear();
    lastRead_.valid = false;
    codeMap_.clear();
    keyPositions_.clear();
    devices_.clear();
    firstJoystickDevice_ = firstJoystickControl_ = 0;
    mouseX_ = mouseY_ = 0;
    previousMouseX_ = previousMouseY_ = 0;
    mouseKnown_ = false;
    initialised_ = false;
    return true;
}

// Negative values become 0, which makes a held control repeat at each poll. The remembered reading
// is dropped so that the next poll is not skipped and applies the new times.
void CInputManager::SetRepeat(int delay, int period)
{
    repeatDelay_ = std::max(0, delay);
    repeatPeriod_ = std::max(0, period);
    lastRead_.valid = false;
}

std::string CInputManager::DeviceName(int index) const
{
    if (index < 0 || index >= DeviceCount())
        return std::string();
    return devices_[static_cast<size_t>(index)].name;
}

// Appends one entry and returns its position. Code 0 means that the control has no code and can be
// reached by position only. If a code is added twice, emplace keeps the first position, so
// IndexOfCode finds the earlier control.
int CInputManager::AddControl(const std::string& name, int code)
{
    Control control;
    control.name = name;
    control.code = code;
    int objects = 0;
    for (const Device& device : devices_)
        objects += static_cast<int>(device.objects.size());
    // In device mode this is the index of the object the control belongs to, counted over all
    // devices. It comes out right only if the device is already in devices_ and the object is
    // appended after its controls: with 10 objects present, both directions of a new axis get 10.
    control.sourceIndex = deviceMode_ ? objects : static_cast<int>(controls_.size());
    const int position = static_cast<int>(controls_.size());
    controls_.push_back(std::move(control));
    if (code > 0 && code < input::kCodeCount)
        codeMap_.emplace(code, position);
    return position;
}

// Adds the codes 0 to 290 in order, so here position and code are the same number: code 57 is
// position 57, "Space". In device mode they can differ, so callers should go through IndexOfCode
// and CodeOf.
void CInputManager::BuildFixedTable()
{
    controls_.clear();
    lastRead_.valid = false;
    codeMap_.clear();
    devices_.clear();
    controls_.reserve(input::kCodeCount);
    for (int code = 0; code < input::kCodeCount; ++code)
        AddControl(input::CodeName(code), code);
    // Entry 0 is "No Key" and never has a code.
    codeMap_.erase(0);

    for (const char* name : {"Keyboard", "Mouse", "Joystick"}) {
        Device device;
        device.name = name;
        devices_.push_back(std::move(device));
    }
    platform::IInputDevices& input = platform::Input();
    // At most the first two joysticks are listed, and only those that can be read now. These
    // device entries hold no objects; PollMessageMode reads the hardware by itself and updates
    // controls by code.
    const int joysticks = std::min(input.JoystickCount(), kCodedJoysticks);
    for (int n = 0; n < joysticks; ++n) {
        platform::JoystickState state;
        if (!input.ReadJoystick(n, state))
            continue;
        Device device;
        device.name = Format("Joystick %d", n + 1);
        device.kind = DeviceKind::Joystick;
        device.platformIndex = n;
        devices_.push_back(std::move(device));
    }
}

// The order matters. "No Key" takes position 0, then come keyboard and mouse, and joysticks go
// last so that their part can be cut off and made again. The two first-joystick marks must be
// taken after the mouse and before the joysticks.
void CInputManager::BuildDeviceTable()
{
    controls_.clear();
    lastRead_.valid = false;
    codeMap_.clear();
    devices_.clear();
    Control none;
    none.name = input::CodeName(input::CODE_NONE);
    controls_.push_back(none);
    AddKeyboard();
    AddMouse();
    firstJoystickDevice_ = devices_.size();
    firstJoystickControl_ = controls_.size();
    AddJoysticks(ReadJoysticks());
}

// Adds one device object and its table entries. Entries with a code carry
// the code's name; the others are named after the object.
void CInputManager::AddObject(Device& device, ObjectKind kind, int source, const std::string& name,
                              int firstCode, int rangeMin, int rangeMax)
{
    DeviceObject object;
    object.kind = kind;
    object.source = source;
    // The object's controls are the consecutive entries added below, so only the first position is
    // stored. UpdateObject relies on their number and order: one for a key or button, two for an
    // axis, four for a hat.
    object.firstControl = static_cast<int>(controls_.size());
    object.rangeMin = rangeMin;
    object.rangeMax = rangeMax;

    auto add = [&](const char* suffix, int code) {
        AddControl(code ? input::CodeName(code) : name + suffix, code);
    };
    switch (kind) {
    case ObjectKind::Key:
    case ObjectKind::Button:
        if (kind == ObjectKind::Key)
            AddControl(name, firstCode);
        else
            add("", firstCode);
        break;
    case ObjectKind::AbsoluteAxis:
    case ObjectKind::RelativeAxis:
        // The first entry is the negative direction and the second the positive one. With
        // firstCode 212 they get 212 and 213, mouse left and right. The suffixes show only on axes
        // without a code, such as the wheel.
        add(" down", firstCode);
        add(" up", firstCode ? firstCode + 1 : 0);
        break;
    case ObjectKind::Hat:
        add(" left", 0);
        add(" right", 0);
        add(" up", 0);
        add(" down", 0);
        break;
    case ObjectKind::PadDirections:
    case ObjectKind::Trigger:
        break;  // only pads have them, and AddPadControls names them
    }
    // objects and state run in parallel, with state[i] holding the reading of objects[i], so both
    // must grow together.
    device.objects.push_back(object);
    device.state.push_back(0);
}

void CInputManager::AddKeyboard()
{
    Device keyboard;
    keyboard.name = "Keyboard";
    keyboard.kind = DeviceKind::Keyboard;
    devices_.push_back(std::move(keyboard));
    // The device is moved into devices_ before its objects are made, because AddControl counts the
    // objects found there. The reference stays valid as long as no further device is added.
    Device& device = devices_.back();
    keyPositions_.assign(256, 0);
    for (const input::KeyboardKey& key : input::KeyboardKeys()) {
        // The system keys above 211 would collide with the mouse and
        // joystick codes, so they stay without a code.
        const int code = key.keyCode <= input::kLastKeyCode ? key.keyCode : 0;
        // Taken before AddObject, when ControlCount is the position the key is about to get. Gaps
        // in the key codes make the two differ: 84 and 85 are not listed, so key 86 sits at
        // position 84.
        keyPositions_[static_cast<size_t>(key.keyCode & 0xFF)] = ControlCount();
        AddObject(device, ObjectKind::Key, key.keyCode, key.name, code);
    }
}

void CInputManager::AddMouse()
{
    Device mouse;
    mouse.name = "Mouse";
    mouse.kind = DeviceKind::Mouse;
    devices_.push_back(std::move(mouse));
    Device& device = devices_.back();
    // The source numbers tell ReadDeviceState what to read: for axes 0 is dx, 1 is dy and 2 is the
    // wheel, for buttons it is the bit in the button mask. The wheel gets no code because the code
    // list has none for it.
    AddObject(device, ObjectKind::RelativeAxis, 0, "Mouse X", input::MOUSE_MOVE_LEFT);
    AddObject(device, ObjectKind::RelativeAxis, 1, "Mouse Y", input::MOUSE_MOVE_UP);
    AddObject(device, ObjectKind::RelativeAxis, 2, "Mouse Wheel", 0);
    AddObject(device, ObjectKind::Button, 0, "Mouse Button 0", input::MOUSE_LEFT_BUTTON);
    AddObject(device, ObjectKind::Button, 1, "Mouse Button 1", input::MOUSE_RIGHT_BUTTON);
    AddObject(device, ObjectKind::Button, 2, "Mouse Button 2", input::MOUSE_MIDDLE_BUTTON);
}

// Joysticks that cannot be read are left out, but the others keep their platform index. If index 0
// fails and index 1 answers, the latter becomes the first entry with platformIndex 1 and takes the
// codes of joystick 1.
std::vector<CInputManager::PresentJoystick> CInputManager::ReadJoysticks()
{
    platform::IInputDevices& input = platform::Input();
    std::vector<PresentJoystick> joysticks;
    const int count = input.JoystickCount();
    for (int index = 0; index < count; ++index) {
        PresentJoystick joystick{index, platform::JoystickState()};
        if (input.ReadJoystick(index, joystick.state))
            joysticks.push_back(std::move(joystick));
    }
    return joysticks;
}

void CInputManager::AddJoysticks(const std::vector<PresentJoystick>& joysticks)
{
    int number = 0;  // joysticks added so far
    for (const PresentJoystick& present : joysticks) {
        const platform::JoystickState& state = present.state;
        // number counts the joysticks added, not platform indices. From the third one on, controls
        // are made without codes and can be bound by position only.
        const bool coded = number < kCodedJoysticks;
        const std::string label = Format("Joystick %d", number + 1);
        Device joystick;
        joystick.name = state.name.empty() ? label : state.name;
        joystick.kind = DeviceKind::Joystick;
        joystick.platformIndex = present.platformIndex;
        joystick.axisCount = std::clamp(state.axisCount, 0, kMaxJoystickAxes);
        joystick.buttonCount = std::clamp(state.buttonCount, 0, kMaxJoystickButtons);
        joystick.hatCount = std::clamp(state.hatCount, 0, kMaxJoystickHats);
        joystick.pad = state.pad;
        joystick.padButtons = state.padButtons;
        joystick.padAxes = state.padAxes;
        devices_.push_back(std::move(joystick));
        Device& device = devices_.back();
        if (device.pad) {
            AddPadControls(device, number++, coded);
            continue;
        }
        for (int axis = 0; axis < device.axisCount; ++axis) {
            int code = 0;
            // The first axis gets the left and right codes, the second the up and down codes two
            // further on. For joystick 1 these are 219 and 220, then 221 and 222.
            if (coded && axis == 0)
                code = input::JoystickDirectionCode(number);      // left, right
            else if (coded && axis == 1)
                code = input::JoystickDirectionCode(number) + 2;  // up, down
            const std::string axisName = axis == 0 ? "X Axis" : axis == 1 ? "Y Axis" : Format("Axis %d", axis + 1);
            AddObject(device, ObjectKind::AbsoluteAxis, axis, label + " " + axisName, code, kAxisMin, kAxisMax);
        }
        for (int button = 0; button < device.buttonCount; ++button) {
            // Button 3 of joystick 1 gets code 223 + 3 = 226. Buttons from 16 on get 0 here,
            // although the code space has room for 32.
            const int code = coded && button < kCodedJoystickButtons ? input::JoystickButtonCode(number, button) : 0;
            AddObject(device, ObjectKind::Button, button, label + Format(" Button %d", button), code);
        }
        for (int hat = 0; hat < device.hatCount; ++hat)
            AddObject(device, ObjectKind::Hat, hat, label + Format(" Hat %d", hat), 0);
        ++number;
    }
}

// A known pad's controls carry the pad's own name and the names printed on
// it. Its directions take the joystick's direction codes and its buttons the
// button codes in the standard order (A is button 0), so bindings made by
// code, like the first pad's default, work for a pad as for a joystick.
void CInputManager::AddPadControls(Device& device, int number, bool coded)
{
    static const char* const kButtonNames[platform::PAD_BUTTON_COUNT] = {
        "A", "B", "X", "Y", "Back", "Guide", "Start", "Left Stick", "Right Stick", "Left Shoulder", "Right Shoulder",
        "D-Pad Up", "D-Pad Down", "D-Pad Left", "D-Pad Right", "Misc", "Paddle 1", "Paddle 2", "Paddle 3", "Paddle 4",
        "Touchpad"};
    const std::string name = device.name + " ";
    // The object goes in after its controls, as AddObject does, so each
    // control's source index is its object's.
    auto object = [&](ObjectKind kind, int source, int first) {
        DeviceObject o;
        o.kind = kind;
        o.source = source;
        o.firstControl = first;
        o.rangeMin = kAxisMin;
        o.rangeMax = kAxisMax;
        device.objects.push_back(o);
        device.state.push_back(0);
    };
    int first = ControlCount();
    const int direction = coded ? input::JoystickDirectionCode(number) : 0;
    int i = 0;
    // Left, right, up, down is the order of the direction codes and also of bits 0 to 3 from
    // PadDirectionBits. Changing it in one place would cross the directions.
    for (const char* way : {"Left", "Right", "Up", "Down"})
        AddControl(name + way, direction ? direction + i++ : 0);
    object(ObjectKind::PadDirections, 0, first);
    // padAxes and padButtons are bit masks of what the pad has, so a control is made only where
    // the bit is set. The left stick gets no controls of its own, as it already drives the
    // directions.
    if (((device.padAxes >> platform::PAD_RIGHT_X) & 1u) != 0) {
        first = AddControl(name + "Right Stick Left", 0);
        AddControl(name + "Right Stick Right", 0);
        object(ObjectKind::AbsoluteAxis, platform::PAD_RIGHT_X, first);
    }
    if (((device.padAxes >> platform::PAD_RIGHT_Y) & 1u) != 0) {
        first = AddControl(name + "Right Stick Up", 0);
        AddControl(name + "Right Stick Down", 0);
        object(ObjectKind::AbsoluteAxis, platform::PAD_RIGHT_Y, first);
    }
    for (int trigger : {platform::PAD_LEFT_TRIGGER, platform::PAD_RIGHT_TRIGGER})
        if (((device.padAxes >> trigger) & 1u) != 0) {
            first = AddControl(name + (trigger == platform::PAD_LEFT_TRIGGER ? "Left Trigger" : "Right Trigger"), 0);
            object(ObjectKind::Trigger, trigger, first);
        }
    // The code follows the button's number, not its place in the table, so a button the pad lacks
    // does not shift the others. On the first pad "Misc", number 15, gets 223 + 15 = 238, while
    // "Paddle 1", number 16, gets none.
    for (int button = 0; button < platform::PAD_BUTTON_COUNT; ++button) {
        // The d-pad's buttons are the directions above.
        if (((device.padButtons >> button) & 1u) == 0 ||
            (button >= platform::PAD_DPAD_UP && button <= platform::PAD_DPAD_RIGHT))
            continue;
        first = AddControl(name + kButtonNames[button],
                           coded && button < kCodedJoystickButtons ? input::JoystickButtonCode(number, button) : 0);
        object(ObjectKind::Button, button, first);
    }
}

// A joystick without a name counts as having the device's name. Such a device was named "Joystick
// 1" or the like when it was added, and comparing that with the empty string would rebuild the
// joystick part at each poll.
bool CInputManager::SameLayout(const Device& device, const PresentJoystick& joystick)
{
    const platform::JoystickState& state = joystick.state;
    return device.platformIndex == joystick.platformIndex && device.pad == state.pad &&
           device.padButtons == state.padButtons && device.padAxes == state.padAxes &&
           device.name == (state.name.empty() ? device.name : state.name) &&
           device.axisCount == std::clamp(state.axisCount, 0, kMaxJoystickAxes) &&
           device.buttonCount == std::clamp(state.buttonCount, 0, kMaxJoystickButtons) &&
           device.hatCount == std::clamp(state.hatCount, 0, kMaxJoystickHats);
}

// Joysticks come and go while the program runs. Their controls sit at the end
// of the table, so the keyboard and mouse keep their positions (and the
// bindings made with them) when the joystick part is made again.
void CInputManager::RebuildJoysticksIfChanged(const std::vector<PresentJoystick>& joysticks)
{
    // The comparison goes by order as well as by content, so two joysticks that change places
    // count as a change too.
    bool same = devices_.size() - firstJoystickDevice_ == joysticks.size();
    for (size_t i = 0; same && i < joysticks.size(); ++i)
        same = SameLayout(devices_[firstJoystickDevice_ + i], joysticks[i]);
    if (same)
        return;

    // Let listeners see the held joystick controls go before they vanish.
    for (size_t position = firstJoystickControl_; position < controls_.size(); ++position)
        UpdateControl(static_cast<int>(position), false);
    if (!initialised_)
        return;  // a listener shut the layer down meanwhile
    // Codes pointing into the joystick part must go before AddJoysticks runs. AddControl uses
    // emplace, which would leave an old position in place for a code that is used again.
    for (auto it = codeMap_.begin(); it != codeMap_.end();) {
        if (static_cast<size_t>(it->second) >= firstJoystickControl_)
            it = codeMap_.erase(it);
        else
            ++it;
    }
    controls_.resize(firstJoystickControl_);
    devices_.resize(firstJoystickDevice_);
    AddJoysticks(joysticks);
    ++joystickChanges_;
}

// ---------------------------------------------------------------- polling

void CInputManager::Poll()
{
    if (!initialised_)
        return;
    // One clock value serves the whole poll, so the controls updated in it measure their repeats
    // from the same moment.
    now_ = platform::GetTickCount();
    const platform::MouseState mouse = platform::Input().ReadMouse();
    mouseX_ = mouse.x;
    mouseY_ = mouse.y;
    // The listeners hear the mouse once per moment of the clock even when it
    // rests (a control that came to lie under it must learn so), and at once
    // when it moved; not again on every one of the ticks of the same moment.
    if (active_ && (!posted_.valid || posted_.time != now_ || posted_.x != mouse.x || posted_.y != mouse.y ||
                    posted_.buttons != mouse.buttons)) {
        // Stored before posting, so a listener that causes another poll in the same moment does
        // not receive the same mouse event again. The event itself carries only zeros; the
        // position is already in mouseX_ and mouseY_.
        posted_ = {true, now_, mouse.x, mouse.y, mouse.buttons};
        Post(INPUT_MOUSE, 0, 0);
    }
    if (!initialised_)
        return;  // shut down by a listener
    if (deviceMode_)
        PollDevices(mouse);
    else
        PollMessageMode(mouse);
}

void CInputManager::PollDevices(const platform::MouseState& mouse)
{
    // Each joystick is read once per poll, for both the layout check and its state.
    const std::vector<PresentJoystick> joysticks = ReadJoysticks();
    // Several polls may fall on the same clock value. When the devices read the same as well,
    // neither a control nor a repeat could change, so the table walk is left out.
    if (SameAsLastRead(mouse, joysticks))
        return;
    lastRead_.valid = false;  // listeners below may change the tables
    RebuildJoysticksIfChanged(joysticks);
    // Listeners run inside UpdateObject and may shut the layer down, so the
    // loops look at the lists afresh on every step.
    size_t joystick = 0;
    for (size_t d = 0; d < devices_.size(); ++d) {
        const platform::JoystickState* state = nullptr;
        if (devices_[d].kind == DeviceKind::Joystick) {
            if (joystick >= joysticks.size())
                break;
            state = &joysticks[joystick++].state;
        }
        // The whole device is read into its state buffer before its first listener runs. Its
        // controls are thus judged by a single reading even if a listener takes long or causes
        // other input.
        ReadDeviceState(devices_[d], mouse, state);
        for (size_t i = 0; d < devices_.size() && i < devices_[d].objects.size(); ++i)
            UpdateObject(devices_[d].objects[i], devices_[d].state[i]);
    }
    if (initialised_)
        RememberRead(mouse, joysticks);
}

// The relativeHeld test is needed because a mouse direction is released by a poll without motion.
// Skipping that poll would leave it held. With a repeat delay or period of 0, held controls may
// post on each poll, so nothing can be skipped then either.
bool CInputManager::SameAsLastRead(const platform::MouseState& mouse,
                                   const std::vector<PresentJoystick>& joysticks) const
{
    // Held keys repeat by the clock, and mouse motion is a change by itself.
    if (!lastRead_.valid || lastRead_.time != now_ || lastRead_.relativeHeld || repeatDelay_ <= 0 ||
        repeatPeriod_ <= 0 || mouse.dx != 0 || mouse.dy != 0 || mouse.wheel != 0 || mouse.buttons != lastRead_.buttons)
        return false;
    const uint8_t* keys = platform::Input().Keyboard();
    if (!keys || std::memcmp(keys, lastRead_.keys, sizeof lastRead_.keys) != 0)
        return false;
    if (joysticks.size() != lastRead_.joysticks.size())
        return false;
    for (size_t i = 0; i < joysticks.size(); ++i) {
        const platform::JoystickState& a = joysticks[i].state;
        const platform::JoystickState& b = lastRead_.joysticks[i].state;
        if (joysticks[i].platformIndex != lastRead_.joysticks[i].platformIndex || a.name != b.name ||
            a.axisCount != b.axisCount || a.buttonCount != b.buttonCount || a.hatCount != b.hatCount ||
            a.pad != b.pad || a.padButtons != b.padButtons || a.padAxes != b.padAxes ||
            !std::equal(std::begin(a.axes), std::end(a.axes), std::begin(b.axes)) ||
            !std::equal(std::begin(a.buttons), std::end(a.buttons), std::begin(b.buttons)) ||
            !std::equal(std::begin(a.hats), std::end(a.hats), std::begin(b.hats)))
            return false;
    }
    return true;
}

// Runs after the controls were updated, since relativeHeld depends on their new state. Without a
// keyboard reading nothing is stored and the record stays invalid, so the next poll does the full
// work.
void CInputManager::RememberRead(const platform::MouseState& mouse, const std::vector<PresentJoystick>& joysticks)
{
    const uint8_t* keys = platform::Input().Keyboard();
    if (!keys)
        return;
    std::memcpy(lastRead_.keys, keys, sizeof lastRead_.keys);
    lastRead_.time = now_;
    lastRead_.buttons = mouse.buttons;
    lastRead_.joysticks = joysticks;
    lastRead_.relativeHeld = false;
    for (const Device& device : devices_)
        for (const DeviceObject& object : device.objects)
            if (object.kind == ObjectKind::RelativeAxis)
                lastRead_.relativeHeld = lastRead_.relativeHeld || IsDown(object.firstControl) ||
                                         IsDown(object.firstControl + 1);
    lastRead_.valid = true;
}

namespace {

// Bits 0-3 (left, right, up, down): the d-pad's buttons or the left stick
// pushed past the dead zone that way.
int32_t PadDirectionBits(const platform::JoystickState& pad)
{
    const int x = pad.axes[platform::PAD_LEFT_X], y = pad.axes[platform::PAD_LEFT_Y];
    const int dead = CInputManager::kAxisDeadZone;
    return (pad.buttons[platform::PAD_DPAD_LEFT] || x < -dead ? 1 : 0) |
           (pad.buttons[platform::PAD_DPAD_RIGHT] || x > dead ? 2 : 0) |
           (pad.buttons[platform::PAD_DPAD_UP] || y < -dead ? 4 : 0) |
           (pad.buttons[platform::PAD_DPAD_DOWN] || y > dead ? 8 : 0);
}

}  // namespace

// Fills the device's state buffer, one value per object: keys and buttons
// with bit 7 set while held, absolute axes with their position, relative axes
// with the running total of their motion, hats as the platform gives them.
void CInputManager::ReadDeviceState(Device& device, const platform::MouseState& mouse,
                                    const platform::JoystickState* joystick)
{
    // Without a keyboard reading all keys count as released.
    const uint8_t* keys = device.kind == DeviceKind::Keyboard ? platform::Input().Keyboard() : nullptr;
    for (size_t i = 0; i < device.objects.size(); ++i) {
        const DeviceObject& object = device.objects[i];
        int32_t& value = device.state[i];
        switch (device.kind) {
        case DeviceKind::Keyboard:
            value = keys ? keys[object.source & 0xFF] : 0;
            break;
        case DeviceKind::Mouse:
            if (object.kind == ObjectKind::Button) {
                value = (mouse.buttons >> object.source) & 1u ? 0x80 : 0;
            } else {
                // The motion is 64 bits wide so that multiplying the wheel by kWheelNotch cannot
                // overflow. The conversion to unsigned below then keeps the low 32 bits, where
                // wrapping is well defined.
                const int64_t motion = object.source == 0   ? mouse.dx
                                       : object.source == 1 ? mouse.dy
                                                            : int64_t{mouse.wheel} * kWheelNotch;
                // The total wraps around like the device's own counter.
                value = static_cast<int32_t>(static_cast<uint32_t>(value) + static_cast<uint32_t>(motion));
            }
            break;
        case DeviceKind::Joystick:
            if (!joystick)
                break;
            if (object.kind == ObjectKind::Button)
                value = joystick->buttons[object.source] ? 0x80 : 0;
            else if (object.kind == ObjectKind::AbsoluteAxis || object.kind == ObjectKind::Trigger)
                value = joystick->axes[object.source];
            else if (object.kind == ObjectKind::Hat)
                value = joystick->hats[object.source];
            else if (object.kind == ObjectKind::PadDirections)
                value = PadDirectionBits(*joystick);
            break;
        }
    }
}

// Everything needed from `object` is read before the first UpdateControl:
// the listeners that run there may rebuild or free the table.
void CInputManager::UpdateObject(DeviceObject& object, int32_t value)
{
    const int first = object.firstControl;
    switch (object.kind) {
    case ObjectKind::Key:
    case ObjectKind::Button:
        UpdateControl(first, (value & 0x80) != 0);
        break;
    case ObjectKind::AbsoluteAxis: {
        // The centre of the range, not half its width: the range need not start at 0.
        const int64_t centre = object.rangeMin + (int64_t{object.rangeMax} - object.rangeMin) / 2;
        UpdateControl(first, value < centre - kAxisDeadZone);
        UpdateControl(first + 1, value > centre + kAxisDeadZone);
        break;
    }
    case ObjectKind::RelativeAxis: {
        // Unsigned subtraction gives the right motion even across the wrap. From 2147483647 a
        // motion of 3 leads to -2147483646, and the difference is still 3. A motion of exactly
        // kMouseThreshold does not count as a movement.
        const int32_t delta = static_cast<int32_t>(static_cast<uint32_t>(value) - static_cast<uint32_t>(object.previous));
        object.previous = value;
        UpdateControl(first, delta < -kMouseThreshold);
        UpdateControl(first + 1, delta > kMouseThreshold);
        break;
    }
    case ObjectKind::Trigger:
        UpdateControl(first, value > kAxisDeadZone);
        break;
    case ObjectKind::PadDirections:
        for (int i = 0; i < 4; ++i)
            UpdateControl(first + i, ((value >> i) & 1) != 0);
        break;
    case ObjectKind::Hat: {
        // All 16 low bits set means that the hat is centred, so the four directions are released.
        if ((value & 0xFFFF) == 0xFFFF) {
            for (int i = 0; i < 4; ++i)
                UpdateControl(first + i, false);
            break;
        }
        // The value is in hundredths of a degree, clockwise from up. The ranges share their end
        // points so that diagonals hold two directions: 4500 gives 45, which is both right and up,
        // while 9000 gives right only.
        const int degrees = value / 100;
        UpdateControl(first, degrees >= 225 && degrees <= 315);
        UpdateControl(first + 1, degrees >= 45 && degrees <= 135);
        UpdateControl(first + 2, degrees <= 45 || degrees >= 315);
        UpdateControl(first + 3, degrees >= 135 && degrees <= 225);
        break;
    }
    }
}

// Reads joysticks and mouse only; in this mode keys change through OnWindowEvent alone. Updates go
// by code, and just the first two buttons of each joystick are followed.
void CInputManager::PollMessageMode(const platform::MouseState& mouse)
{
    platform::IInputDevices& input = platform::Input();
    const int joysticks = std::min(input.JoystickCount(), kCodedJoysticks);
    for (int n = 0; n < joysticks; ++n) {
        platform::JoystickState state;
        if (!input.ReadJoystick(n, state))
            continue;
        // Positions 0 .. 65535 with the centre at 32768.
        const int x = (state.axisCount > 0 ? state.axes[0] : 0) + 32768;
        const int y = (state.axisCount > 1 ? state.axes[1] : 0) + 32768;
        const int direction = input::JoystickDirectionCode(n);
        UpdateCode(direction, x < 32768 - kAxisDeadZone);
        UpdateCode(direction + 1, x > 32768 + kAxisDeadZone);
        UpdateCode(direction + 2, y < 32768 - kAxisDeadZone);
        UpdateCode(direction + 3, y > 32768 + kAxisDeadZone);
        for (int button = 0; button < 2; ++button)
            UpdateCode(input::JoystickButtonCode(n, button), button < state.buttonCount && state.buttons[button]);
    }

    const bool left = (mouse.buttons & 1u) != 0;
    const bool right = (mouse.buttons & 2u) != 0;
    UpdateCode(buttonsSwapped_ ? input::MOUSE_RIGHT_BUTTON : input::MOUSE_LEFT_BUTTON, left);
    UpdateCode(buttonsSwapped_ ? input::MOUSE_LEFT_BUTTON : input::MOUSE_RIGHT_BUTTON, right);
    UpdateCode(input::MOUSE_MIDDLE_BUTTON, (mouse.buttons & 4u) != 0);

    // The first poll has nothing to compare with.
    const int dx = mouseKnown_ ? mouse.x - previousMouseX_ : 0;
    const int dy = mouseKnown_ ? mouse.y - previousMouseY_ : 0;
    previousMouseX_ = mouse.x;
    previousMouseY_ = mouse.y;
    mouseKnown_ = true;
    UpdateCode(input::MOUSE_MOVE_LEFT, dx < -kMouseThreshold);
    UpdateCode(input::MOUSE_MOVE_RIGHT, dx > kMouseThreshold);
    UpdateCode(input::MOUSE_MOVE_UP, dy < -kMouseThreshold);
    UpdateCode(input::MOUSE_MOVE_DOWN, dy > kMouseThreshold);
}

// The one place where controls change.
void CInputManager::UpdateControl(int position, bool down)
{
    if (position < 0 || position >= ControlCount())
        return;
    Control& control = controls_[static_cast<size_t>(position)];
    if (down) {
        if (!control.down) {
            control.down = true;
            // Bounded, so a key hammered while nobody asks cannot pile up forever.
            control.presses = std::min(control.presses + 1, kMaxPendingPresses);
            control.lastTime = now_;
            control.firstRepeat = true;
        } else {
            // The unsigned difference stays right when the clock wraps. With a delay of 250 and a
            // period of 50, a press at 1000 repeats from 1250 on and, if that was on time, again
            // from 1300. Time runs from the last repeat, so a late poll gives one event, not
            // several. Repeats do not add to presses.
            const uint32_t held = now_ - control.lastTime;
            if (control.firstRepeat) {
                if (held < static_cast<uint32_t>(repeatDelay_))
                    return;
                control.firstRepeat = false;
            } else if (held < static_cast<uint32_t>(repeatPeriod_)) {
                return;
            }
            control.lastTime = now_;
        }
        if (active_) {
            // A control with a code is announced twice, first by code and then by position. The
            // code is read before the first Post, and afterwards only the local position is used,
            // as a listener may have changed the table.
            if (control.code != 0)
                Post(INPUT_CODE_DOWN, control.code);
            Post(INPUT_INDEX_DOWN, position);
        }
        return;
    }
    if (control.down && active_) {
        if (control.code != 0)
            Post(INPUT_CODE_UP, control.code);
        Post(INPUT_INDEX_UP, position);
    }
    control.down = false;
}

void CInputManager::UpdateCode(int code, bool down)
{
    // Codes without a control give position 0 and are dropped here, so "No Key" is never updated
    // this way.
    const int position = IndexOfCode(code);
    if (position > 0)
        UpdateControl(position, down);
}

// Listeners are called before this returns, so the tables may have changed or been emptied when
// the caller goes on.
void CInputManager::Post(int32_t type, int32_t p1, int32_t p2)
{
    InputEvent event;
    event.type = type;
    event.p1 = p1;
    event.p2 = p2;
    listeners_->Send(event);
}

// ---------------------------------------------------------------- window events

void CInputManager::OnWindowEvent(const platform::WindowEvent& event)
{
    // A window event can change controls behind the poll's back, so both records are dropped. The
    // next poll compares the devices with the table again and, while the window is active, posts
    // the mouse anew.
    lastRead_.valid = false;
    posted_.valid = false;
    using platform::EventKind;
    // Handled before the initialised_ test, so the window's state is known even when it changes
    // before Init. Losing activity releases no control; it only stops the events.
    if (event.kind == EventKind::Activate) {
        active_ = event.active;
        return;
    }
    if (!initialised_)
        return;
    switch (event.kind) {
    case EventKind::KeyDown:
    case EventKind::KeyUp: {
        const bool down = event.kind == EventKind::KeyDown;
        now_ = platform::GetTickCount();
        // Posted for each key event received, with no repeat timing. The control events from
        // UpdateControl below follow the delay and period instead.
        if (active_)
            Post(down ? INPUT_KEY_DOWN : INPUT_KEY_UP, input::CodeToVirtualKey(event.key));
        if (!initialised_)
            break;  // shut down by a listener
        // The control moves now, not at the next poll: a key pressed and
        // released between two polls still counts, and the key reaches the
        // listeners in its place among the window's characters and clicks.
        // In device mode the poll then finds the keyboard as these events
        // left it.
        if (deviceMode_) {
            if (event.key > 0 && static_cast<size_t>(event.key) < keyPositions_.size())
                UpdateControl(keyPositions_[static_cast<size_t>(event.key)], down);
        } else if (event.key > 0 && event.key <= input::kLastKeyCode) {
            UpdateCode(event.key, down);
        }
        break;
    }
    case EventKind::Char:
        // The first value is the code found by taking the low byte of the character as a virtual
        // key, or 0 if there is none; the second is the full character. 'A' gives 30 and 65.
        if (active_)
            Post(INPUT_CHAR, input::VirtualKeyToCode(static_cast<int>(event.ch & 0xFF)),
                 static_cast<int32_t>(event.ch));
        break;
    case EventKind::MouseMove:
    case EventKind::MouseButton:
        now_ = platform::GetTickCount();
        if (event.kind == EventKind::MouseButton && event.button >= 0 && event.button <= 2) {
            static constexpr int kButtonCodes[] = {input::MOUSE_LEFT_BUTTON, input::MOUSE_RIGHT_BUTTON,
                                                   input::MOUSE_MIDDLE_BUTTON};
            int code = kButtonCodes[event.button];
            if (buttonsSwapped_ && event.button < 2)
                code = kButtonCodes[1 - event.button];
            // The button changes before the position is stored, so the INPUT_MOUSE event at the
            // end finds both up to date.
            UpdateCode(code, event.down);
        }
        mouseX_ = event.x;
        mouseY_ = event.y;
        if (active_)
            Post(INPUT_MOUSE, 0, 0);
        break;
    case EventKind::Wheel: {
        if (!active_ || event.wheel == 0)
            break;
        // One event is posted per notch: -3 gives three INPUT_WHEEL_DOWN events and 500 is cut to
        // 64. The absolute value is taken in 64 bits, where even the smallest int has a positive
        // counterpart.
        const int notches = static_cast<int>(std::min<int64_t>(std::llabs(event.wheel), kMaxWheelNotchesPerEvent));
        for (int i = 0; i < notches; ++i)
            Post(event.wheel > 0 ? INPUT_WHEEL_UP : INPUT_WHEEL_DOWN, 0, 0);
        break;
    }
    default:
        break;
    }
}

// ---------------------------------------------------------------- queries

bool CInputManager::IsDown(int position) const
{
    if (position < 0 || position >= ControlCount())
        return false;
    return controls_[static_cast<size_t>(position)].down;
}

// Each call uses up one stored press, so three quick presses answer true three times even if the
// control is up again by then. Two callers asking about the same control share that count.
bool CInputManager::WasPressed(int position)
{
    if (position < 0 || position >= ControlCount())
        return false;
    Control& control = controls_[static_cast<size_t>(position)];
    if (control.presses == 0)
        return false;
    --control.presses;
    return true;
}

// Only the stored presses are dropped. A control that is still held stays down and keeps
// repeating, but counts as pressed again only after it was released.
void CInputManager::ForgetPresses()
{
    for (Control& control : controls_)
        control.presses = 0;
}

bool CInputManager::IsDownByCode(int code) const
{
    const int position = IndexOfCode(code);
    return position > 0 && IsDown(position);
}

bool CInputManager::WasPressedByCode(int code)
{
    const int position = IndexOfCode(code);
    return position > 0 && WasPressed(position);
}

// Returns 0 both for codes out of range and for codes that no current control has, such as those
// of a joystick that is not attached in device mode. Callers must test for a position above 0.
int CInputManager::IndexOfCode(int code) const
{
    if (code <= 0 || code >= input::kCodeCount)
        return 0;
    auto it = codeMap_.find(code);
    return it == codeMap_.end() ? 0 : it->second;
}

int CInputManager::CodeOf(int position) const
{
    if (position < 0 || position >= ControlCount())
        return 0;
    return controls_[static_cast<size_t>(position)].code;
}

// Starts at 1 to pass over "No Key", so 0 can mean that nothing is held. With several controls
// down the lowest position wins, which puts keys before mouse and joystick controls.
int CInputManager::FirstDownIndex() const
{
    for (int position = 1; position < ControlCount(); ++position)
        if (controls_[static_cast<size_t>(position)].down)
            return position;
    return 0;
}

std::string CInputManager::NameOf(int position) const
{
    if (position < 0 || position >= ControlCount())
        return std::string();
    return controls_[static_cast<size_t>(position)].name;
}

// Built from the control table rather than read from the platform, so clicks from window events
// count before the next poll. Left and middle held together give 1 + 4 = 5.
unsigned CInputManager::MouseButtons() const
{
    unsigned buttons = 0;
    if (IsDownByCode(input::MOUSE_LEFT_BUTTON))
        buttons |= 1u;
    if (IsDownByCode(input::MOUSE_RIGHT_BUTTON))
        buttons |= 2u;
    if (IsDownByCode(input::MOUSE_MIDDLE_BUTTON))
        buttons |= 4u;
    return buttons;
}

// Either side counts. The lookup by code works in both modes, although the positions of the keys
// may differ between them.
bool CInputManager::ShiftDown() const
{
    return IsDownByCode(input::KEY_LSHIFT) || IsDownByCode(input::KEY_RSHIFT);
}

bool CInputManager::ControlDown() const
{
    return IsDownByCode(input::KEY_LCONTROL) || IsDownByCode(input::KEY_RCONTROL);
}

bool CInputManager::AltDown() const
{
    return IsDownByCode(input::KEY_LALT) || IsDownByCode(input::KEY_RALT);
}

void CInputManager::AddListener(CInputListener* listener)
{
    listeners_->Add(listener);
}

void CInputManager::RemoveListener(CInputListener* listener)
{
    listeners_->Remove(listener);
}
