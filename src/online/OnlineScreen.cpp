/*
 * Runs the online check as a chain of HTTP requests, one at a time: the score upload, the version
 * question, then one POST for each replay. StartUpdate sends the first, and each answer or
 * failure, arriving through the listener callbacks, decides on the next. Two members tell the
 * callbacks what an answer belongs to: sendingReplay_ is 0 or more during the replays, otherwise
 * versionCheckPending_ is true for the upload and false for the version question. Tick must keep
 * running for the chain to advance. The widget pointers are valid only between OnEnter and
 * OnLeave, so the status functions test them before use.
 */
#include "online/OnlineScreen.h"

#include "app/GameData.h"
#include "frame/AppPath.h"
#include "frame/UserFolders.h"
#include "graphics/GfxPage.h"
#include "gui/Desktop.h"
#include "gui/Widgets.h"
#include "online/OnlineScores.h"
#include "platform/Platform.h"
#include "util/DebugLog.h"

#include <cstdlib>
#include <string>
#include <vector>

namespace {

// A proxy port field that holds no usable number means the usual proxy port.
constexpr uint16_t kDefaultProxyPort = 8080;
// Handed over with every request; a port named in the server's address travels in the URL itself.
constexpr uint16_t kServerPort = 80;
// The score table: names from x 170, scores ending at x 480, rows 20 apart,
// and some room left between a name and its score.
constexpr int kNameX = 170;
constexpr int kRowHeight = 20;
// Kept free between the widest allowed name and the left edge of its score.
constexpr int kNameScoreGap = 8;
// A host name's longest form and a port.
constexpr int kMaxServerLength = 253 + 6;

// Never fails: "3128" gives 3128, while an empty field, "0" or "70000" gives the default. The
// length is tested first, so strtol sees five digits at most.
uint16_t PortFromField(const std::string& text)
{
    if (text.empty() || text.size() > 5 || text.find_first_not_of("0123456789") != std::string::npos)
        return kDefaultProxyPort;
    const long value = std::strtol(text.c_str(), nullptr, 10);
    return value >= 1 && value <= 65535 ? static_cast<uint16_t>(value) : kDefaultProxyPort;
}

}  // namespace

COnlineScreen::COnlineScreen(std::string server) : server_(std::move(server))
{
    requester_.AddListener(this);
}

// The request is aborted before the listener is removed, so nothing is still under way for this
// screen when its members are destroyed.
COnlineScreen::~COnlineScreen()
{
    requester_.Abort();
    requester_.RemoveListener(this);
}

// Builds the widgets anew on every entry. The container owns them; the members only point into it,
// which is why OnLeave has to clear them. The status label starts with status_, so the last
// message is still shown when the screen is entered again.
void COnlineScreen::OnEnter()
{
    CGameData& data = GameData();
    BuildContainer();
    AddTitle("ONLINE CHECK");
    // The player names the score server here; nothing is sent anywhere
    // until one is named.
    AddLabel(container_, 40, 50, 180, 20, "Score Server", TA_VCENTER, &data.guiFont);
    serverField_ = container_->Add(std::make_unique<CEdit>(240, 50, 360, 20, 0, ID_SERVER));
    serverField_->SetFont(&data.guiFont);
    serverField_->SetMaxLength(kMaxServerLength);
    serverField_->SetCaption(server_);
    AddTip(serverField_, "Score server: host or host:port");
    AddLabel(container_, 40, 80, 180, 20, "Proxy Server", TA_VCENTER, &data.guiFont);
    proxyHost_ = container_->Add(std::make_unique<CEdit>(240, 80, 200, 20, 0, ID_PROXY_HOST));
    proxyHost_->SetFont(&data.guiFont);
    AddTip(proxyHost_, "Proxy Server");
    AddLabel(container_, 40, 110, 180, 20, "Proxy Server Port", TA_VCENTER, &data.guiFont);
    proxyPort_ = container_->Add(std::make_unique<CEdit>(240, 110, 200, 20, ES_DIGITS | ES_NOMINUS, ID_PROXY_PORT));
    proxyPort_->SetFont(&data.guiFont);
    proxyPort_->SetMaxLength(5);
    AddTip(proxyPort_, "Proxy Server Port");
    AddLabel(container_, 40, 150, 560, 20, "Current Scores:", TA_VCENTER, &data.guiFont);
    statusLabel_ = AddLabel(container_, 40, 430, 310, 20, status_, TA_VCENTER, &data.guiFont);
    replayLabel_ = AddLabel(container_, 40, 405, 560, 20, "", TA_VCENTER, &data.guiFont);
    // Wider than the menu button beside it: the caption is longer.
    updateButton_ = AddButton(container_, 360, 440, 130, 30, "Update now!", ID_UPDATE, "Update now!");
    AddButton(container_, 530, 440, 100, 30, "Main Menu", ID_MAIN_MENU, "Back to Main Menu");

    // The fields show the proxy the system names, and StartUpdate later reads them back. The port
    // is filled in only along with a host, since a port alone means nothing.
    CHttpClient& client = requester_.Client();
    client.ReadSystemProxy();
    proxyHost_->SetCaption(client.GetProxyHost());
    if (!client.GetProxyHost().empty())
        proxyPort_->SetCaption(std::to_string(client.GetProxyPort()));
}

void COnlineScreen::OnLeave()
{
    // No answer may arrive for a screen that is gone.
    requester_.Abort();
    // A field left empty or holding a server is the player's choice; one
    // that names none is not kept.
    if (serverField_) {
        // Compared with server_, so a setting is written only when the text differs from what the
        // screen last took over. Must run before the pointers are cleared below.
        const std::string typed = serverField_->GetCaption();
        if (typed != server_ && (typed.empty() || online::IsServerAddress(typed)))
            online::SetScoreServer(typed);
    }
    // Cleared before the base class leaves the screen, so that a later status change finds null
    // and not a pointer to a widget that may be gone.
    serverField_ = nullptr;
    statusLabel_ = nullptr;
    replayLabel_ = nullptr;
    updateButton_ = nullptr;
    proxyHost_ = nullptr;
    proxyPort_ = nullptr;
    CScreenBase::OnLeave();
}

// The table is read afresh on each call, so merged scores show up without any notice to the
// screen.
void COnlineScreen::Draw(CGfxPage* page)
{
    CScreenBase::Draw(page);
    if (!page)
        return;
    CGameData& data = GameData();
    const CScore& table = data.scores;
    for (int place = 1; place <= CGameData::kScoreEntries && place <= table.EntryCount(); ++place) {
        // The first row is at y 180, so place 3 is drawn at 180 + 20 * 2 = 220.
        const int y = 180 + kRowHeight * (place - 1);
        const std::string score = std::to_string(table.GetScore(place));
        const int scoreX = 480 - data.guiFont.GetTextWidth(score);
        // Names come from the server and may be long. One that would run
        // into its score is drawn in the narrower small font, and when even
        // that is too wide, over two lines of it inside the row.
        const std::string name = table.GetName(place);
        // The width left for the name depends on its score: one 40 pixels wide starts at 440,
        // which leaves 440 - 8 - 170 = 262 for the name.
        const int room = scoreX - kNameScoreGap - kNameX;
        if (data.guiFont.GetTextWidth(name) <= room) {
            data.guiFont.DrawText(*page, kNameX, y, name, PUT_TRANSPARENT);
        } else {
            CFont& small = data.SmallFont();
            const std::vector<std::string> lines = WrapText(small, name, room, 2);
            const int lineHeight = kRowHeight / 2;
            // Half the difference in height centres a single small line on the score beside it:
            // with fonts 16 and 12 high it moves down by 2. Two lines start one pixel above the
            // row instead and follow 10 apart.
            int lineY = y + (data.guiFont.GetHeight() - small.GetHeight()) / 2;
            if (lines.size() > 1)
                lineY = y - 1;
            for (const std::string& line : lines) {
                small.DrawText(*page, kNameX, lineY, line, PUT_TRANSPARENT);
                lineY += lineHeight;
            }
        }
        data.guiFont.DrawText(*page, scoreX, y, score, PUT_TRANSPARENT);
    }
}

// Escape returns before the requester is polled, so no answer is handled in a tick that leaves the
// screen.
void COnlineScreen::Tick()
{
    if (EscapePressed()) {
        BackToMainMenu();
        return;
    }
    // Headless runs must see an answer at the same tick every time, so they
    // wait for it here; the worker's own timeout bounds the wait.
    if (platform::IsHeadless() && requester_.Client().GetState() == CHttpClient::STATE_BUSY)
        requester_.WaitForAnswer();
    requester_.Poll();
}

// Acts on clicks alone, and returns false even for a click it has acted on.
bool COnlineScreen::OnGuiEvent(const GuiNotification& notification)
{
    if (notification.code != GN_CLICKED)
        return false;
    if (notification.id == ID_UPDATE)
        StartUpdate();
    else if (notification.id == ID_MAIN_MENU)
        BackToMainMenu();
    return false;
}

// Leaves server_ untouched unless the field holds a valid address, so a refused entry does not
// replace the last good one. Without a field, as when the screen was not entered, the server given
// to the constructor is used if there is one.
bool COnlineScreen::TakeServerField()
{
    if (!serverField_)
        return !server_.empty();
    const std::string typed = serverField_->GetCaption();
    if (typed.empty()) {
        SetStatus("Enter a score server first");
        return false;
    }
    if (!online::IsServerAddress(typed)) {
        SetStatus("Not a server address");
        return false;
    }
    // An unchanged address is not stored again, so a server that came from the environment is not
    // copied into the configuration just by pressing the button.
    if (typed != server_) {
        server_ = typed;
        online::SetScoreServer(server_);
    }
    return true;
}

void COnlineScreen::StartUpdate()
{
    if (!TakeServerField())
        return;
    // Disabled until the upload fails, so a second click cannot start another chain in the middle
    // of this one. After a successful upload it stays disabled.
    EnableUpdate(false);
    SetStatus("Connecting...");
    CHttpClient& client = requester_.Client();
    const std::string proxy = proxyHost_ ? proxyHost_->GetCaption() : std::string();
    // An empty host field means the system's proxy, not a direct connection.
    if (!proxy.empty())
        client.SetProxy(proxy, PortFromField(proxyPort_ ? proxyPort_->GetCaption() : std::string()), "", "");
    else
        client.ReadSystemProxy();

    const CScore& table = GameData().scores;
    // The log gets the names in readable form; the request below sends them encoded.
    DebugLog("Send Request %s", online::ScoreUploadUrl(server_, table, false).c_str());
    if (!requester_.Request(online::ScoreUploadUrl(server_, table), kServerPort)) {
        DebugLog("%s", client.GetErrorText().c_str());
        SetStatus("Error connecting");
        EnableUpdate(true);
    }
}

// Every answer arrives here, whichever request it belongs to. The next request is started from
// inside this call, so the members that mark the stage must be up to date before it goes out.
void COnlineScreen::OnHttpResponse(const CHttpRequest& response)
{
    DebugLog("HTTP Event received");
    // Tested first, because versionCheckPending_ is already false during the replays and their
    // answers would otherwise be read as score lists.
    if (sendingReplay_ >= 0) {
        const std::vector<std::string> lines = online::SplitAnswerLines(response.body);
        // Status 200 alone counts as verified. Otherwise the first line of the answer is logged as
        // the reason, or the status code when there is no complete line.
        ReplayAnswered(response.statusCode == 200,
                       lines.empty() ? "HTTP " + std::to_string(response.statusCode) : lines.front());
        return;
    }
    if (response.statusCode != 200) {
        DebugLog("update failed");
        SetStatus("Error connecting");
        // The upload can be tried again; a failed version check leaves the
        // merged scores as they are.
        if (versionCheckPending_)
            EnableUpdate(true);
        else
            StartReplays();
        return;
    }
    // A first message for the stage; it is replaced at once when the answer also carries a
    // version.
    SetStatus(versionCheckPending_ ? "Check Version" : "Scores updated");
    online::LogHexDump(response.body);
    const online::SScoreAnswer answer = online::ReadScoreAnswer(response.body);
    // With the first newer version at 3, an answer of 2 is up to date and 3 is new.
    if (answer.hasVersion)
        SetStatus(answer.version < online::kFirstNewerVersion ? "Version is up to date" : "New Version available!");
    DebugLog("%d Score Entries", static_cast<int>(answer.entries.size()));
    CScore& table = GameData().scores;
    // The version answer takes this path too. Merging skips entries the table already holds, so
    // running it twice adds nothing twice.
    online::MergeScores(table, answer.entries);
    // Saved before the next request goes out, so the merged scores are kept whatever becomes of
    // the version check and the replays.
    table.Save(MakeUserPath("data\\scores.dat"));

    if (versionCheckPending_) {
        // Cleared before the request, so that its answer or failure is taken as the version's and
        // not as a second upload.
        versionCheckPending_ = false;
        if (!requester_.Request(online::VersionUrl(server_), kServerPort)) {
            DebugLog("%s", requester_.Client().GetErrorText().c_str());
            SetStatus("Error Connecting");
            StartReplays();
        }
    } else {
        StartReplays();
    }
}

// Makes the same distinction as OnHttpResponse: a failed replay is counted and the next one
// follows, a failed upload frees the button for another try, and a failed version check goes on to
// the replays.
void COnlineScreen::OnHttpFailure(const std::string& errorText)
{
    DebugLog("%s", errorText.c_str());
    if (sendingReplay_ >= 0) {
        ReplayAnswered(false, errorText);
    } else if (versionCheckPending_) {
        SetStatus("Error connecting");
        EnableUpdate(true);
    } else {
        SetStatus("Error Connecting");
        // The scores went up; the replays may still find the server.
        StartReplays();
    }
}

void COnlineScreen::StartReplays()
{
    // Chosen from the table as it stands after the merge, so an own entry that the server's scores
    // pushed out has no replay sent.
    replays_ = online::ReplaysToUpload(GameData().scores);
    replaysVerified_ = 0;
    replaysRefused_ = 0;
    // One before the first index, since SendNextReplay adds 1 before it sends.
    sendingReplay_ = -1;
    if (replays_.empty())
        return;
    DebugLog("%d replays to send", static_cast<int>(replays_.size()));
    SendNextReplay();
}

// Returns as soon as one replay is on its way; its answer comes back through ReplayAnswered, which
// calls this again. The loop is there for replays that cannot even be started. Of three where the
// second fails to start, the first call sends index 0, and the next counts index 1 as refused and
// sends index 2.
void COnlineScreen::SendNextReplay()
{
    for (;;) {
        const int next = sendingReplay_ + 1;
        if (next >= static_cast<int>(replays_.size())) {
            // Back to -1, so that a later answer is not taken for a replay's and used as an index
            // into the emptied list.
            sendingReplay_ = -1;
            replays_.clear();
            SetReplayStatus("Replays: " + std::to_string(replaysVerified_) + " verified, " +
                            std::to_string(replaysRefused_) + " not verified");
            return;
        }
        // Set before the POST, so the callbacks find the right entry.
        sendingReplay_ = next;
        const online::SReplayUpload& replay = replays_[static_cast<size_t>(next)];
        SetReplayStatus("Sending the replay of " + std::to_string(replay.score) + " points...");
        DebugLog("Send replay %s for %s %d (%d bytes)", replay.file.c_str(), replay.name.c_str(), replay.score,
                 static_cast<int>(replay.bytes.size()));
        if (requester_.Post(online::ReplayUploadUrl(server_, replay.name, replay.score), kServerPort, replay.bytes,
                            "application/octet-stream"))
            return;
        // This one could not go; the next may.
        DebugLog("Replay not sent: %s", requester_.Client().GetErrorText().c_str());
        ++replaysRefused_;
    }
}

// Expects sendingReplay_ to be a valid index, which both callbacks check before they call.
// Refusals, HTTP errors and lost connections all count as not verified.
void COnlineScreen::ReplayAnswered(bool verified, const std::string& why)
{
    const online::SReplayUpload& replay = replays_[static_cast<size_t>(sendingReplay_)];
    DebugLog("Replay of %s %d: %s", replay.name.c_str(), replay.score, verified ? "verified" : why.c_str());
    if (verified)
        ++replaysVerified_;
    else
        ++replaysRefused_;
    // Must stay last: after the final replay this call empties replays_, and the reference taken
    // above no longer points to anything.
    SendNextReplay();
}

// The log gets the text even when the label is gone.
void COnlineScreen::SetReplayStatus(const std::string& text)
{
    if (replayLabel_)
        replayLabel_->SetCaption(text);
    DebugLog("Online replays: %s", text.c_str());
}

// The text is kept in status_ as well as in the label, so StatusText works without widgets and
// OnEnter can show it again.
void COnlineScreen::SetStatus(const std::string& text)
{
    status_ = text;
    if (statusLabel_)
        statusLabel_->SetCaption(text);
    DebugLog("Online status: %s", text.c_str());
}

// Does nothing while the screen has no widgets.
void COnlineScreen::EnableUpdate(bool enable)
{
    if (updateButton_)
        updateButton_->Enable(enable);
}
