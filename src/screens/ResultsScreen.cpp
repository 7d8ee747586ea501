#include "screens/ResultsScreen.h"

#include "app/GameApp.h"
#include "app/GameData.h"
#include "gui/ListWidgets.h"
#include "gui/Widgets.h"
#include "util/DebugLog.h"

#include <algorithm>

namespace {
enum { ID_MAIN_MENU = 2, ID_LIST = 3 };
constexpr unsigned kColumnAlignment = 1;
const char* const kNobodyWins = "Nobody wins";
}  // namespace

CResultsScreen::CResultsScreen(const SGameSettings& settings, const SPlayerRecord (&players)[4],
                               const std::array<std::string, 4>& names)
    : settings_(settings), names_(names)
{
    std::copy(players, players + 4, players_.begin());
}

int CResultsScreen::PlayersInUse() const { return std::clamp(settings_.players, 0, 4); }

std::string CResultsScreen::PlayerName(int player) const
{
    const int index = players_[static_cast<size_t>(player)].clientNumber;
    return index >= 0 && index < 4 ? names_[static_cast<size_t>(index)] : std::string();
}

bool CResultsScreen::AllLost() const
{
    // Together against the monsters, a round in which everybody lost every
    // life has no winner, whatever the scores.
    if (settings_.gameMode != MODE_COOPERATIVE)
        return false;
    int lives = 0;
    for (int i = 0; i < PlayersInUse(); ++i)
        lives += std::max(players_[static_cast<size_t>(i)].lives, 0);
    return lives == 0;
}

std::string CResultsScreen::WinnerText() const
{
    const int count = PlayersInUse();
    if (count == 0 || AllLost())
        return kNobodyWins;
    if (ModeHasTeams(settings_.gameMode)) {
        // The last player found with rank 1 names the winning team.
        int winner = -1;
        for (int i = 0; i < count; ++i)
            if (players_[static_cast<size_t>(i)].rank == 1)
                winner = players_[static_cast<size_t>(i)].team;
        return std::string(TeamName(winner)) + " wins";
    }
    // Every player for themselves: the one player ranked first wins; a shared
    // first place is nobody's win.
    int winner = -1;
    for (int i = 0; i < count; ++i)
        if (players_[static_cast<size_t>(i)].rank == 1) {
            if (winner >= 0)
                return kNobodyWins;
            winner = i;
        }
    if (winner < 0)
        return kNobodyWins;
    std::string name = PlayerName(winner);
    if (name.empty())
        name = "Player " + std::to_string(winner + 1);
    return name + " wins";
}

void CResultsScreen::OnEnter()
{
    CGameData& data = GameData();
    BuildContainer();
    auto* list = container_->Add(std::make_unique<CListCtrl>(50, 30, 540, 150, 7, ID_LIST));
    list->SetFont(&data.guiFont);
    list->AddColumn("Rank", 60, kColumnAlignment);
    constexpr int kNameWidth = 200;
    list->AddColumn("Name", kNameWidth, kColumnAlignment);
    list->AddColumn("Frags", 80, kColumnAlignment);
    list->AddColumn("Team", 120, kColumnAlignment);
    const int count = PlayersInUse();
    // Nobody is first in a round everybody lost.
    const bool allLost = AllLost();
    int widestName = 0;
    for (int rank = 1; rank <= 4; ++rank)
        for (int i = 0; i < count; ++i) {
            const SPlayerRecord& record = players_[static_cast<size_t>(i)];
            if (record.rank != rank)
                continue;
            const int row = list->AddRow(allLost ? "-" : std::to_string(rank));
            list->SetItemText(row, 1, PlayerName(i));
            widestName = std::max(widestName, data.guiFont.GetTextWidth(list->GetItemText(row, 1)));
            list->SetItemText(row, 2, std::to_string(record.frags));
            list->SetItemText(row, 3, TeamName(record.team));
            DebugLog("Results: %s %s, %d frags, %s", list->GetItemText(row, 0).c_str(),
                     list->GetItemText(row, 1).c_str(), record.frags, TeamName(record.team));
        }
    // A long player name would run on into the Frags column; the table then
    // takes the narrower small font, which keeps names of the usual lengths
    // inside their column.
    if (widestName > kNameWidth)
        list->SetFont(&data.SmallFont());
    AddLabel(container_, 20, 200, 600, 20, WinnerText(), TA_VCENTER, &data.arcadeFont);
    DebugLog("Results: %s", WinnerText().c_str());
    AddMainMenuButton(ID_MAIN_MENU);
}

void CResultsScreen::Tick()
{
    if (!leaving_ && EscapePressed()) {
        leaving_ = true;
        BackToMainMenu();
    }
}

bool CResultsScreen::OnGuiEvent(const GuiNotification& notification)
{
    if (!leaving_ && notification.code == GN_CLICKED && notification.id == ID_MAIN_MENU) {
        leaving_ = true;
        BackToMainMenu();
    }
    return false;
}
