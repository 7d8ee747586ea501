#pragma once
// The "ONLINE CHECK" screen: uploads the local high-score table to the score
// server, merges the list the server sends back, saves the table and then
// asks for the newest version of the game.

#include "http/HttpClient.h"
#include "online/OnlineScores.h"
#include "screens/Screen.h"

#include <string>
#include <vector>

class CButton;
class CEdit;
class CLabel;

class COnlineScreen : public CScreenBase, private CHttpListener {
public:
    // Control IDs.
    enum : int { ID_PROXY_HOST = 2, ID_PROXY_PORT = 3, ID_MAIN_MENU = 4, ID_UPDATE = 5, ID_SERVER = 6 };

    // The server as "host" or "host:port"; by default the one the settings
    // name. The screen's server field starts with it.
    explicit COnlineScreen(std::string server = online::ScoreServer());
    ~COnlineScreen() override;

    void OnEnter() override;
    void OnLeave() override;
    void Draw(CGfxPage* page) override;
    void Tick() override;
    bool OnGuiEvent(const GuiNotification& notification) override;

    // "Update now!": the server from its field (kept as the player's
    // setting), the proxy from the fields or the environment, then the upload.
    void StartUpdate();

    const std::string& StatusText() const { return status_; }
    bool VersionCheckPending() const { return versionCheckPending_; }
    CHttpRequester& Requester() { return requester_; }
    const std::string& Server() const { return server_; }

private:
    void OnHttpResponse(const CHttpRequest& response) override;
    void OnHttpFailure(const std::string& errorText) override;
    void SetStatus(const std::string& text);
    void EnableUpdate(bool enable);
    // Takes the server field as the setting; false (status says why) when it
    // names no server.
    bool TakeServerField();
    // After the version check: the replays of the player's own table
    // entries go one by one, each to be verified. Whatever becomes of them,
    // the scores were uploaded and merged before the first one left.
    void StartReplays();
    void SendNextReplay();
    void ReplayAnswered(bool verified, const std::string& why);
    void SetReplayStatus(const std::string& text);

    std::string server_;
    CHttpRequester requester_;
    bool versionCheckPending_ = true;
    std::vector<online::SReplayUpload> replays_;
    // The replay whose answer is awaited (index into replays_), or -1.
    int sendingReplay_ = -1;
    int replaysVerified_ = 0;
    int replaysRefused_ = 0;
    CLabel* replayLabel_ = nullptr;
    std::string status_ = "Status: Waiting";
    CLabel* statusLabel_ = nullptr;
    CButton* updateButton_ = nullptr;
    CEdit* serverField_ = nullptr;
    CEdit* proxyHost_ = nullptr;
    CEdit* proxyPort_ = nullptr;
};
