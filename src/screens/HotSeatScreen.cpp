/*
 * Builds a form whose state lives in three places: the player count directly in the local level's
 * settings, the chosen teams in teams_, and everything else in the widgets until Start reads them.
 * Clicks and mode changes arrive in OnGuiEvent, which updates the count or teams_ and then
 * refreshes what is shown. Start copies the widgets into the level's settings and player records,
 * gives the names to a new local game screen and switches to it. After leaving_ is set,
 * notifications are ignored.
 */
#include "screens/HotSeatScreen.h"

#include "app/GameApp.h"
#include "app/LevelPacks.h"
#include "app/GameData.h"
#include "game/Level.h"
#include "gui/ListWidgets.h"
#include "gui/Widgets.h"
#include "screens/LocalGameScreen.h"

#include <cstdlib>
#include <string>

namespace {

// The bases marked "player number" are never used alone: players count from 1 there, so names take
// 11..14, team buttons 15..18, team labels 19..22 and rows 23..26. A base may therefore equal the
// last id of the range before it (10 is also player 4's label, 6 + 4). A new id must stay clear of
// 7..26.
enum {
    ID_START = 2,
    ID_LESS = 3,
    ID_MORE = 4,
    ID_COUNT = 5,
    ID_MAIN_MENU = 6,
    ID_PLAYER_LABEL = 6,  // + player number 1..4
    ID_NAME = 10,         // + player number
    ID_TEAM_BUTTON = 14,  // + player number
    ID_TEAM_LABEL = 18,   // + player number
    ID_ROW = 22,          // + player number
    ID_FRIENDLY_FIRE = 27,
    ID_FRAG_LIMIT = 28,
    ID_TIME_LIMIT = 29,
    ID_MONSTERS = 30,
    ID_MODE = 31,
};

// Empty or non-numeric text counts as 0 (no limit).
int DecimalOf(const std::string& text)
{
    return static_cast<int>(std::strtol(text.c_str(), nullptr, 10));
}

}  // namespace

void CHotSeatScreen::OnEnter()
{
    CGameData& data = GameData();
    // Has to agree with the "2" in the count label and with rows 3 and 4 starting hidden, since
    // the Less and More buttons change all three in step from here.
    LocalLevel().m_settings.players = 2;
    teams_.fill(0);

    BuildContainer();
    AddTitle("HOT SEAT GAME");
    AddButton(container_, 10, 440, 80, 30, "Start!", ID_START, "Start Hot Seat Game");
    AddButton(container_, 150, 80, 140, 30, "Less Players", ID_LESS, "Allow less Players");
    AddLabel(container_, 300, 80, 40, 30, "2", TA_HCENTER | TA_VCENTER, &data.arcadeFont, ID_COUNT);
    AddButton(container_, 350, 80, 140, 30, "More Players", ID_MORE, "Allow more Players");

    for (int n = 1; n <= 4; ++n) {
        auto* row = container_->Add(std::make_unique<CScreen>(0, 110 + 30 * n, 640, 30, ID_ROW + n));
        row->SetEdge(EDGE_TRANSPARENT, 0xFFFFFFFFu);
        rows_[static_cast<size_t>(n - 1)] = row;
        const std::string number = std::to_string(n);
        AddLabel(row, 20, 0, 100, 30, "Player " + number + ":", TA_VCENTER, &data.arcadeFont, ID_PLAYER_LABEL + n);
        auto* name = row->Add(std::make_unique<CEdit>(120, 5, 150, 20, 0, ID_NAME + n));
        name->SetFont(&data.guiFont);
        name->SetTextAlignment(13);
        name->SetMaxLength(kMaxNameLength);
        name->SetCaption("Player " + number);
        AddLabel(row, 300, 0, 120, 30, "", TA_VCENTER, &data.arcadeFont, ID_TEAM_LABEL + n);
        AddButton(row, 430, 0, 30, 30, ">", ID_TEAM_BUTTON + n, "");
        // Hidden rows exist from the start with their names filled in, so More Players only has to
        // show them.
        if (n > 2)
            row->Show(false);
    }

    AddLabel(container_, 20, 290, 100, 30, "Game Mode:", TA_VCENTER, &data.arcadeFont);
    mode_ = container_->Add(std::make_unique<CComboBox>(120, 290, 190, 20, container_, ID_MODE));
    mode_->SetFont(&data.guiFont);
    mode_->AddItem("Cooperative", MODE_COOPERATIVE);
    mode_->AddItem("Deathmatch", MODE_DEATHMATCH);
    mode_->AddItem("Last Horn Blaring", MODE_LAST_HORN);
    mode_->SetSelection(0);

    auto* friendly = container_->Add(std::make_unique<CCheckBox>(20, 330, 200, 30, "Allow friendly fire", ID_FRIENDLY_FIRE));
    friendly->SetFont(&data.arcadeFont);
    friendly->SetEdge(EDGE_TRANSPARENT, 0xFFFFFFFFu);
    friendly->SetChecked(false);
    AddTip(friendly, "Allow killing by friendly player");
    auto* monsters = container_->Add(std::make_unique<CCheckBox>(220, 330, 200, 30, "Allow Monsters", ID_MONSTERS));
    monsters->SetFont(&data.arcadeFont);
    monsters->SetEdge(EDGE_TRANSPARENT, 0xFFFFFFFFu);
    monsters->SetChecked(true);
    AddTip(monsters, "Spawn Monsters during game");

    AddLabel(container_, 20, 370, 190, 30, "Frag Limit (0=None):", TA_VCENTER, &data.arcadeFont);
    auto* frags = container_->Add(std::make_unique<CEdit>(210, 375, 150, 20, ES_DIGITS | ES_NOMINUS, ID_FRAG_LIMIT));
    frags->SetFont(&data.guiFont);
    frags->SetTextAlignment(13);
    AddLabel(container_, 20, 400, 190, 30, "Time Limit (0=None):", TA_VCENTER, &data.arcadeFont);
    auto* time = container_->Add(std::make_unique<CEdit>(210, 405, 150, 20, ES_DIGITS | ES_NOMINUS, ID_TIME_LIMIT));
    time->SetFont(&data.guiFont);
    time->SetTextAlignment(13);

    AddMainMenuButton(ID_MAIN_MENU);
    // The team labels were made blank; this fills them and sets the team buttons for the first
    // mode. It needs the rows and mode_ to exist already.
    RefreshTeams();
}

// The combo box carries the mode as item data, so its entries can be reordered without touching
// this. With no box yet or nothing selected the answer is cooperative.
int CHotSeatScreen::SelectedMode() const
{
    const int selected = mode_ ? mode_->GetSelection() : -1;
    return selected >= 0 ? mode_->GetItemData(selected) : MODE_COOPERATIVE;
}

// The player counts from 0 here. In a mode without teams, player 2 gets team 2 whatever teams_[2]
// holds, and that entry is left alone, so it applies again when a mode with teams is chosen.
int CHotSeatScreen::Team(int player) const
{
    return ModeHasTeams(SelectedMode()) ? teams_[static_cast<size_t>(player)] : player;
}

void CHotSeatScreen::RefreshTeams()
{
    // Without teams the labels show each player's own and cannot be changed.
    const bool teams = ModeHasTeams(SelectedMode());
    for (int n = 1; n <= 4; ++n) {
        if (auto* label = Find<CLabel>(ID_TEAM_LABEL + n))
            label->SetCaption(TeamName(Team(n - 1)));
        if (auto* button = Find<CButton>(ID_TEAM_BUTTON + n))
            button->Enable(teams);
    }
}

void CHotSeatScreen::ShowCount()
{
    if (auto* label = Find<CLabel>(ID_COUNT))
        label->SetCaption(std::to_string(LocalLevel().m_settings.players));
}

void CHotSeatScreen::Tick()
{
    if (EscapePressed())
        QuitProgram();
}

bool CHotSeatScreen::OnGuiEvent(const GuiNotification& notification)
{
    if (leaving_)
        return false;
    SGameSettings& settings = LocalLevel().m_settings;
    if (notification.code == GN_COMBO_CHOSEN && notification.id == ID_MODE) {
        // Choosing cooperative puts everyone on the first player's team: 2, 0, 1, 3 becomes 2, 2,
        // 2, 2. The earlier choices are overwritten and do not come back with the next mode.
        if (notification.p2 == MODE_COOPERATIVE)
            for (size_t i = 1; i < 4; ++i)
                teams_[i] = teams_[0];
        RefreshTeams();
        return false;
    }
    if (notification.code != GN_CLICKED)
        return false;
    const int id = notification.id;
    if (id == ID_LESS) {
        // Two players is the least; from 2 the click does nothing.
        if (settings.players < 3)
            return false;
        --settings.players;
        // The count is lowered first, so it is now the index of the row to hide: from 4 to 3 hides
        // rows_[3], the fourth player's.
        rows_[static_cast<size_t>(settings.players)]->Show(false);
        ShowCount();
    } else if (id == ID_MORE) {
        if (settings.players > 3)
            return false;
        // Here the row comes before the count is raised: with 2 players rows_[2] is the third
        // player's. Raising first would show the wrong row, and at 4 would index past the end.
        rows_[static_cast<size_t>(settings.players)]->Show(true);
        ++settings.players;
        ShowCount();
    } else if (id > ID_TEAM_BUTTON && id <= ID_TEAM_BUTTON + 4) {
        // Button ids count players from 1 and teams_ from 0: id 17 gives 17 - 14 - 1 = 2, the
        // third player. Each click moves on one team, and 3 wraps to 0.
        int32_t& team = teams_[static_cast<size_t>(id - ID_TEAM_BUTTON - 1)];
        team = (team + 1) % 4;
        RefreshTeams();
    } else if (id == ID_START) {
        Start();
    } else if (id == ID_MAIN_MENU) {
        leaving_ = true;
        BackToMainMenu();
    }
    return false;
}

// settings.players is not set here because the buttons have kept it current; the rest comes from
// the widgets. A missing check box counts as off and a missing limit as 0.
void CHotSeatScreen::Start()
{
    CLevel& level = LocalLevel();
    SGameSettings& settings = level.m_settings;
    auto* friendly = Find<CCheckBox>(ID_FRIENDLY_FIRE);
    auto* monsters = Find<CCheckBox>(ID_MONSTERS);
    auto* frags = Find<CEdit>(ID_FRAG_LIMIT);
    auto* time = Find<CEdit>(ID_TIME_LIMIT);
    settings.friendlyFire = friendly && friendly->IsChecked();
    settings.monsters = monsters && monsters->IsChecked();
    settings.gameMode = SelectedMode();
    settings.fragLimit = frags ? DecimalOf(frags->GetCaption()) : 0;
    settings.timeLimit = time ? DecimalOf(time->GetCaption()) : 0;
    // Hot seat plays the single-player levels chosen in the options,
    // whatever set the editor left chosen.
    UseChosenLevels(level);

    auto game = std::make_unique<CLocalGameScreen>(settings.gameMode);
    // All four records and names are set, including those of hidden rows, so no lives, score or
    // frags of an earlier game remain in any of them.
    for (int i = 0; i < 4; ++i) {
        SPlayerRecord& record = level.m_players[i];
        record.lives = 3;
        record.score = 0;
        record.frags = 0;
        record.timeAtDeath = 0.0f;
        // Takes the mode into account, so each player gets a separate team when the mode has none.
        record.team = Team(i);
        record.clientNumber = i;
        auto* name = Find<CEdit>(ID_NAME + i + 1);
        game->SetPlayerName(i, name ? name->GetCaption() : std::string());
    }
    // Set only now that the form has been read; it stops a second click on Start from setting up
    // another game.
    leaving_ = true;
    GameStates().ChangeState(std::move(game));
}
