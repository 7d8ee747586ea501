/*
 * Builds its widgets on entry and turns their notifications into changes of GameData().config.
 * List rows carry an index or packed number that leads back to the set, pack or control they stand
 * for. Rebinding runs over several ticks: a double click in OnGuiEvent starts a capture and
 * switches the desktop's input off, Tick then polls the input manager and lets Capture decide, and
 * EndCapture restores input and refills the list. The capture fields are shared by these steps,
 * and OnLeave has to undo a capture that is still running.
 */
#include "screens/OptionsScreen.h"

#include "app/GameContext.h"
#include "app/GameData.h"
#include "app/LevelPacks.h"
#include "frame/AppPath.h"
#include "gui/Desktop.h"
#include "gui/ListWidgets.h"
#include "gui/Widgets.h"
#include "input/InputManager.h"
#include "sound/MusicPlayer.h"
#include "sound/SoundManager.h"
#include "util/DebugLog.h"
#include "util/Tokenizer.h"
#include "util/XML.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace {

// OnEnter gives these to the widgets, OnGuiEvent compares notifications with them and Find looks
// labels up by them, so each must stay unique on this screen.
enum : int {
    ID_MAIN_MENU = 2,
    ID_KEYS = 3,
    ID_SETS = 4,
    ID_MUSIC_LABEL = 5,
    ID_FX_LABEL = 6,
    ID_MUSIC = 7,
    ID_FX = 8,
    ID_NOTICE = 9,
    ID_LEVEL_PACK = 10,
};

// A control code, not a position: Tick turns it into a position with IndexOfCode before Capture
// compares it with a press.
constexpr int kEscape = 1;
// The mouse's movement codes: left, right, up, down.
constexpr int kMouseMoveLeft = 212, kMouseMoveRight = 213, kMouseMoveUp = 214, kMouseMoveDown = 215;
constexpr uint32_t kListStyle = 7;

// The order is the second index of both binding tables and the control number packed by RowData;
// reordering the names would mislabel stored bindings.
const char* const kControlNames[5] = {"left", "right", "up", "down", "dive"};

// A set name is put into "data\<name>.xml"; one that names another folder
// would make a data file choose what the program opens.
bool PlainSetName(const std::string& name)
{
    // The name must hold no separator, drive colon or double dot: "..\other" is refused, and so is
    // the harmless "a..b". An empty name would give "data\.xml".
    return !name.empty() && name.find_first_of("/\\:") == std::string::npos && name.find("..") == std::string::npos;
}

}  // namespace

// Works on its arguments alone, in a fixed order of precedence: Escape, then a press, then mouse
// travel. When none applies the step keeps its default kind Wait and the capture goes on.
COptionsScreen::CaptureStep COptionsScreen::Capture(bool escapePressed, int firstPress, int escape,
                                                    const MouseTravel& travel)
{
    CaptureStep step;
    if (escapePressed) {
        step.kind = CaptureStep::Cancel;
    } else if (firstPress > 0 && firstPress != escape) {
        // A firstPress of 0 means nothing was pressed. The Escape position is excluded so that
        // this key can never be bound.
        step.kind = CaptureStep::Bind;
        step.position = firstPress;
    } else if (std::max(std::abs(travel.dx), std::abs(travel.dy)) >= kCaptureTravel) {
        // The axis with the longer travel wins and a tie goes to the horizontal one. With dx = -45
        // and dy = 30 the larger distance, 45, reaches 40 and travel.left is taken; dx = 39 and dy
        // = 39 still waits, since the distances are not added.
        const int position = std::abs(travel.dx) >= std::abs(travel.dy) ? (travel.dx < 0 ? travel.left : travel.right)
                                                                         : (travel.dy < 0 ? travel.up : travel.down);
        // A direction without a valid position binds nothing, and waiting continues.
        if (position > 0) {
            step.kind = CaptureStep::Bind;
            step.position = position;
        }
    }
    return step;
}

std::vector<COptionsScreen::SetEntry> COptionsScreen::FindSets(const std::string& pattern)
{
    std::vector<SetEntry> sets;
    std::vector<std::string> files;
    ListFiles(pattern, files, false);
    for (const std::string& file : files) {
        CXML xml;
        if (!xml.Load(file))
            continue;
        CXMLElement* set = xml.FindElement("Set");
        if (!set || set->Depth() != 1)
            continue;
        // The Name attribute, not the name of the file it was read from, later builds the path
        // that is loaded, so the two have to agree for the set to open.
        SetEntry entry{set->GetAttribute("Name"), set->GetAttribute("Desc")};
        if (!PlainSetName(entry.name)) {
            DebugLog("Set name \"%s\" in %s ignored.", entry.name.c_str(), file.c_str());
            continue;
        }
        sets.push_back(std::move(entry));
    }
    return sets;
}

// The screen takes ownership of each widget; sets_ and keys_ are plain pointers into it. The lists
// need their columns before FillSets and FillKeys run, because those write and measure cells.
void COptionsScreen::OnEnter()
{
    CGameData& data = GameData();
    CScreen* screen = BuildContainer();
    AddLabel(screen, 240, 20, 160, 30, "", TA_HCENTER | TA_VCENTER, &data.arcadeFont, ID_MUSIC_LABEL);
    auto* music = screen->Add(std::make_unique<CScrollbar>(240, 50, 160, 20, SS_HORIZONTAL, ID_MUSIC));
    AddLabel(screen, 240, 80, 160, 30, "", TA_HCENTER | TA_VCENTER, &data.arcadeFont, ID_FX_LABEL);
    auto* fx = screen->Add(std::make_unique<CScrollbar>(240, 110, 160, 20, SS_HORIZONTAL, ID_FX));
    for (CScrollbar* bar : {music, fx}) {
        bar->SetEdge(EDGE_TRANSPARENT, EDGE_TRANSPARENT);
        bar->SetRange(0, 100, 0);
    }
    music->SetPos(data.config.musicVolume);
    fx->SetPos(data.config.effectsVolume);
    ShowVolumes();

    // Which levels single-player and hot-seat games play: the shipped ones
    // or one of the player's own packs.
    // Wide enough for the longest pack name.
    AddLabel(screen, 50, 160, 160, 20, "Level Pack:", TA_RIGHT | TA_VCENTER, &data.arcadeFont);
    auto* packs = screen->Add(std::make_unique<CComboBox>(220, 160, 370, 20, screen, ID_LEVEL_PACK));
    packs->SetFont(&data.guiFont);
    AddTip(packs, "Levels for single-player and hot-seat games");
    packNames_ = ListLevelPacks(LevelPacksRoot());
    // The data -1 marks the entry that is no pack; OnGuiEvent turns a negative value into an empty
    // pack name.
    packs->AddItem("Shipped levels", -1);
    const std::string chosen = ChosenLevelPack();
    packs->SetSelection(0);
    // Each item carries its index in packNames_, so an entry the box does not accept leaves the
    // others pointing at the right names. The first entry stays selected when the chosen pack is
    // not in the list.
    for (size_t i = 0; i < packNames_.size(); ++i)
        if (packs->AddItem(packNames_[i], static_cast<int32_t>(i)) >= 0 && packNames_[i] == chosen)
            packs->SetSelection(packs->GetCount() - 1);

    sets_ = screen->Add(std::make_unique<CListCtrl>(50, 220, 540, 80, kListStyle, ID_SETS));
    sets_->AddColumn("Image/Sound Sets", -1, TA_VCENTER);
    AddTip(sets_, "Doubleclick to change Set");
    // Five whole rows under the header.
    keys_ = screen->Add(std::make_unique<CListCtrl>(50, 320, 540, 104, kListStyle, ID_KEYS));
    // A key binds the key column, a pad's or joystick's control the pad
    // column beside it; the pad's names are centred to keep clear of the keys.
    keys_->AddColumn("Control", 130, TA_VCENTER);
    // Column 1 holds keys and column 2 pads; FillKeys and OnGuiEvent address them by these
    // numbers.
    keys_->AddColumn("Assigned Key", 140, TA_RIGHT | TA_VCENTER);
    keys_->AddColumn("Pad", -1, TA_HCENTER | TA_VCENTER);
    AddTip(keys_, "Doubleclick to change Key Binding");
    AddLabel(screen, 50, 440, 410, 30, data.notice, TA_VCENTER, &data.guiFont, ID_NOTICE);
    AddMainMenuButton(ID_MAIN_MENU);

    FillSets();
    FillKeys();
    capturing_ = false;
}

void COptionsScreen::OnLeave()
{
    setNames_.clear();
    // Leaving in the middle of a capture skips EndCapture, so the desktop's input has to be
    // switched on here or the next screen would find it disabled.
    if (capturing_)
        GameDesktop().SetInputEnabled(true);
    capturing_ = false;
    CScreenBase::OnLeave();
}

void COptionsScreen::ShowVolumes()
{
    const CGameData& data = GameData();
    char text[40];
    if (auto* label = Find<CLabel>(ID_MUSIC_LABEL)) {
        std::snprintf(text, sizeof text, "Midi Volume: %d%%", data.config.musicVolume);
        label->SetCaption(text);
    }
    if (auto* label = Find<CLabel>(ID_FX_LABEL)) {
        std::snprintf(text, sizeof text, "FX Volume: %d%%", data.config.effectsVolume);
        label->SetCaption(text);
    }
}

void COptionsScreen::FillSets()
{
    if (!sets_)
        return;
    sets_->Clear();
    // Row data are indices into setNames_, so the names and the rows are always emptied and filled
    // together.
    setNames_.clear();
    CFont* font = sets_->GetFont();
    int widest = 0;
    for (SetEntry& entry : FindSets(MakeAppPath("data\\*.xml"))) {
        if (font)
            widest = std::max(widest, font->GetTextWidth(entry.description));
        // The size before the push below is the index this entry is about to get: 0 for the first
        // row. The name is compared with the configuration before it is moved away.
        const int row = sets_->AddRow(entry.description, static_cast<int32_t>(setNames_.size()));
        if (entry.name == GameData().config.setName)
            sets_->SetSelection(row);
        setNames_.push_back(std::move(entry.name));
    }
    // A description is one row of the list and would be cut at its edge; when
    // one is too long for the list's font, the whole list takes the narrower
    // small font so every description reads to its end.
    GuiRect cell;
    if (font && sets_->GetCellRect(0, 0, cell) && widest > cell.right - cell.left)
        sets_->SetFont(&GameData().SmallFont());
}

void COptionsScreen::FillKeys()
{
    if (!keys_)
        return;
    keys_->Clear();
    const CInputManager& input = GameInput();
    const auto& bindings = GameData().config.keyBindings;
    const auto& pads = GameData().config.padBindings;
    // Remembered so that Tick refills the list only after the count has moved on.
    joystickChanges_ = input.JoystickChanges();
    char text[40];
    for (int player = 0; player < 4; ++player)
        for (int control = 0; control < 5; ++control) {
            std::snprintf(text, sizeof text, "Player %d %s", player + 1, kControlNames[control]);
            // Rows go player by player but the data are packed the other way: player 1, control 2
            // (both from 0) is row 7 with data 4 * 2 + 1 = 9, and 9 % 4 = 1 and 9 / 4 = 2 give
            // them back. A row number can't stand in for its data.
            const int row = keys_->AddRow(text, RowData(player, control));
            // The two tables hold different things: keyBindings a position in the input manager's
            // list, padBindings a control code, which PadBindingName has to look up first.
            keys_->SetItemText(row, 1, input.NameOf(bindings[static_cast<size_t>(player)][static_cast<size_t>(control)]));
            keys_->SetItemText(row, 2, PadBindingName(pads[static_cast<size_t>(player)][static_cast<size_t>(control)]));
        }
}

// A pad that is plugged in shows its own name for the control; otherwise the
// code's name ("Joystick 1 left") says what will answer when one is.
std::string COptionsScreen::PadBindingName(int code)
{
    // Zero or less means no pad control is bound, and the cell stays blank.
    if (code <= 0)
        return std::string();
    const CInputManager& input = GameInput();
    const int position = input.IndexOfCode(code);
    return position > 0 ? input.NameOf(position) : input::CodeName(code);
}

// Ends a capture whether it bound something or was cancelled. Refilling the list also replaces the
// "Press Key" text with the binding's name.
void COptionsScreen::EndCapture()
{
    capturing_ = false;
    captureRow_ = -1;
    GameDesktop().SetInputEnabled(true);
    FillKeys();
}

// Returns true for a notification it recognises even when the row or index turns out unusable and
// nothing changes.
bool COptionsScreen::OnGuiEvent(const GuiNotification& n)
{
    CGameData& data = GameData();
    if (n.code == GN_SCROLL_CHANGED && (n.id == ID_MUSIC || n.id == ID_FX)) {
        const int volume = std::clamp(static_cast<int>(n.p1), 0, 100);
        if (n.id == ID_MUSIC) {
            data.config.musicVolume = volume;
            GameMusic().SetVolume(volume);
        } else {
            data.config.effectsVolume = volume;
            GameSound().SetMasterVolume(volume);
        }
        ShowVolumes();
        return true;
    }
    if (n.code == GN_DOUBLE_CLICK && n.id == ID_SETS && sets_) {
        const int row = sets_->GetSelection();
        if (row < 0)
            return true;
        // The selected row is translated through its data, and the index is checked before it
        // reaches setNames_.
        const int32_t index = sets_->GetItemData(row, 0);
        if (index < 0 || static_cast<size_t>(index) >= setNames_.size())
            return true;
        const std::string& chosen = setNames_[static_cast<size_t>(index)];
        // The configured name changes only after the set has loaded, so on failure it still names
        // the previous set, which the other branch loads again.
        if (data.LoadSet(MakeAppPath("data\\%s.xml", chosen.c_str()))) {
            data.config.setName = chosen;
            data.notice.clear();
        } else {
            // A set that does not load must not leave the game without one.
            data.notice = "Set \"" + chosen + "\" " + data.setError;
            data.LoadSet(MakeAppPath("data\\%s.xml", data.config.setName.c_str()));
        }
        return true;
    }
    if (n.code == GN_COMBO_CHOSEN && n.id == ID_LEVEL_PACK) {
        const size_t index = static_cast<size_t>(n.p2);
        // A negative p2 becomes a huge index in the conversion above, so the sign is tested before
        // the index is used.
        const std::string chosen = n.p2 >= 0 && index < packNames_.size() ? packNames_[index] : std::string();
        if (chosen != data.config.levelPack)
            DebugLog("Level pack \"%s\" chosen.", chosen.c_str());
        data.config.levelPack = chosen;
        return true;
    }
    if (n.code == GN_DOUBLE_CLICK && n.id == ID_KEYS && keys_ && !capturing_) {
        const int row = n.p1;
        if (row < 0 || row >= keys_->GetCount())
            return true;
        capturing_ = true;
        captureRow_ = row;
        CInputManager& input = GameInput();
        // Tick measures mouse travel from this point.
        captureX_ = input.MouseX();
        captureY_ = input.MouseY();
        // The double click that got here is no key for the binding.
        input.ForgetPresses();
        keys_->SetItemText(row, 1, "Press Key");
        if (auto* notice = Find<CLabel>(ID_NOTICE))
            notice->SetCaption("");
        // While the desktop takes no input, the awaited key or click can't also work a widget;
        // Tick reads it from the input manager directly.
        GameDesktop().SetInputEnabled(false);
        return true;
    }
    if (n.code == GN_CLICKED && n.id == ID_MAIN_MENU) {
        BackToMainMenu();
        return true;
    }
    return false;
}

void COptionsScreen::Tick()
{
    CInputManager& input = GameInput();
    // Read once for both uses: outside a capture Escape leaves the screen, during one it only
    // cancels.
    const bool escape = EscapePressed();
    if (!capturing_) {
        if (escape) {
            BackToMainMenu();
            return;
        }
        // A pad plugged in or out while the list is shown: its names change.
        if (input.JoystickChanges() != joystickChanges_)
            FillKeys();
        return;
    }
    MouseTravel travel;
    travel.dx = input.MouseX() - captureX_;
    travel.dy = input.MouseY() - captureY_;
    travel.left = input.IndexOfCode(kMouseMoveLeft);
    travel.right = input.IndexOfCode(kMouseMoveRight);
    travel.up = input.IndexOfCode(kMouseMoveUp);
    travel.down = input.IndexOfCode(kMouseMoveDown);
    // The mouse's movement controls answer to twitches; they count only
    // through the travel above.
    int firstPress = 0;
    // Positions start at 1 because 0 stands for no press. When several controls go down in the
    // same tick, the lowest position wins; with Escape the search is skipped.
    for (int position = 1; position < input.ControlCount() && !escape; ++position) {
        const int code = input.CodeOf(position);
        // The range test relies on the four movement codes being consecutive, 212 to 215.
        if (code >= kMouseMoveLeft && code <= kMouseMoveDown)
            continue;
        if (input.WasPressed(position)) {
            firstPress = position;
            break;
        }
    }
    const CaptureStep step = Capture(escape, firstPress, input.IndexOfCode(kEscape), travel);
    if (step.kind == CaptureStep::Wait)
        return;
    // These stay -1 on a cancel, which keeps ShowSharedBinding from running below.
    int player = -1, control = -1;
    if (step.kind == CaptureStep::Bind && keys_ && captureRow_ >= 0) {
        // The row data must be read before EndCapture, which resets captureRow_ and rebuilds the
        // list.
        const int32_t rowData = keys_->GetItemData(captureRow_, 0);
        player = PlayerOf(rowData);
        control = ControlOf(rowData);
        const int code = input.CodeOf(step.position);
        // The kind of control pressed picks the table, not the column that was clicked, so a pad
        // press leaves the row's key binding untouched and the other way round.
        if (player >= 0 && player < 4 && control >= 0 && control < 5) {
            if (input::IsJoystickCode(code))
                GameData().config.padBindings[static_cast<size_t>(player)][static_cast<size_t>(control)] = code;
            else
                GameData().config.keyBindings[static_cast<size_t>(player)][static_cast<size_t>(control)] = step.position;
        }
    }
    EndCapture();
    if (player >= 0 && player < 4 && control >= 0 && control < 5)
        ShowSharedBinding(player, control, step.position);
}

// Only informs: a shared binding is kept. The first match in player and control order is reported,
// and without one the notice is blanked.
void COptionsScreen::ShowSharedBinding(int player, int control, int position)
{
    auto* notice = Find<CLabel>(ID_NOTICE);
    if (!notice)
        return;
    const auto& bindings = GameData().config.keyBindings;
    const auto& pads = GameData().config.padBindings;
    const CInputManager& input = GameInput();
    std::string text;
    for (int p = 0; p < 4 && text.empty(); ++p)
        for (int c = 0; c < 5; ++c) {
            const size_t pi = static_cast<size_t>(p), ci = static_cast<size_t>(c);
            // Skips the control just bound and those that differ. Pad codes are converted to
            // positions first, so that both tables compare with the same kind of number.
            if ((p == player && c == control) ||
                (bindings[pi][ci] != position && input.IndexOfCode(pads[pi][ci]) != position))
                continue;
            char line[120];
            std::snprintf(line, sizeof line, "%s is also Player %d %s", GameInput().NameOf(position).c_str(),
                          p + 1, kControlNames[c]);
            // A filled text also ends the outer loop, since the break leaves only the inner one.
            text = line;
            break;
        }
    notice->SetCaption(text);
}
