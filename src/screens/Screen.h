#pragma once
// What the game's screens share: the background, the full-page container
// their controls live in, buttons with hot tips, labels, the way back to the
// main menu and the level that local games run on.

#include "app/GameState.h"

#include <memory>
#include <string>

class CButton;
class CComponent;
class CFont;
class CLabel;
class CLevel;
class CScreen;

// The playfield of single-player and hot-seat games, bound to the game's set,
// keys and data paths.
CLevel& LocalLevel();

// The longest player name (hot seat, high-score entry, network name) and
// chat line one may type: a name of 16 usual characters fits the results
// table's name column, and both travel whole in a network message.
constexpr int kMaxNameLength = 16;
constexpr int kMaxChatLength = 60;

// Team names by team value 0..3; "" outside.
const char* TeamName(int team);

// Player 1's score would take a place in the high-score table.
bool EarnsHighScore(int score);

class CScreenBase : public CGameState {
public:
    // Closes the screen's controls.
    void OnLeave() override;
    // The common background.
    void Draw(CGfxPage* page) override;

protected:
    // The full-page container (ID 1), already on the desktop.
    CScreen* BuildContainer();
    // A button with its hot tip (none for an empty tip).
    CButton* AddButton(CComponent* parent, int x, int y, int w, int h, const std::string& caption, int id,
                       const std::string& tip);
    CLabel* AddLabel(CComponent* parent, int x, int y, int w, int h, const std::string& caption,
                     unsigned alignment, CFont* font, int id = 0);
    // Hot tip for any control, added to the container.
    void AddTip(CComponent* target, const std::string& tip);
    // The screen title in the title font.
    void AddTitle(const std::string& caption);
    // The "Main Menu" button (ID given) at the bottom right.
    void AddMainMenuButton(int id);

    // The control with that ID on the desktop, as the wanted type.
    template <class T>
    T* Find(int id) const
    {
        return dynamic_cast<T*>(FindControl(id));
    }
    CComponent* FindControl(int id) const;

    CScreen* container_ = nullptr;
};

// Back to the main menu (posted; carried out at the next drain).
void BackToMainMenu();
// The same for a player who is dropped there (the connection ended, a level
// could not be started): the title shows why until it is dismissed or five
// seconds pass.
void BackToMainMenu(const std::string& message);
// Escape was pressed since the last tick.
bool EscapePressed();
// Asks the whole program to end.
void QuitProgram();
