#pragma once
// brassy-scored's settings: defaults, then a settings file, then the
// command line. Every setting has a name that works in all three places:
// "upload_rate = 6" in the file is "--upload-rate 6" on the command line.

#include <cstdint>
#include <string>
#include <vector>

namespace scored {

struct SSettings {
    std::string listen = "0.0.0.0";
    int port = 8080;
    // sqlite:PATH or postgresql://...; the file lands in the current folder.
    std::string database = "sqlite:brassy-scores.db";
    // What the version page announces. The game calls 3 and above newer
    // than itself.
    int version = 2;
    // Entries sent back to the game after an upload.
    int top = 10;
    // Rows of each table on the web page and in the JSON answer.
    int page_rows = 20;
    // The game uploads its table of ten.
    int max_entries = 10;
    // Every way the game awards points gives a multiple of 20; beyond the
    // cap lie thousands of levels nobody plays through.
    int64_t max_score = 10000000;
    int score_step = 20;
    // Per address and minute; 0 turns a limit off.
    int upload_rate = 12;
    int request_rate = 120;
    int connections_per_address = 8;
    int threads = 32;
    // A request must have arrived whole within this time.
    int head_timeout = 10;
    // The game's longest request line is under 2 KB.
    int max_line = 4096;
    int max_head = 8192;
    int max_body = 1024;
    // Replays: the game's data folder (the one holding data/level1.dat)
    // that a replay sent with a score is played again against; empty, and
    // no score is ever verified. The levels must be the ones the players
    // played: a replay made on other level files is refused.
    std::string replay_data;
    // A ten-minute game's replay stays under 100 KB.
    int max_replay = 262144;
    // Replays per address and minute (a whole table of them); each costs a
    // re-play of the game.
    int replay_rate = 10;
    // Re-plays running at once; more are answered "busy".
    int replay_workers = 2;
    // Bounds of one re-play, which runs as a process of its own: wall-clock
    // seconds (CPU time is held to the same; the game waits 15 s for its
    // answer) and memory in megabytes.
    int replay_seconds = 10;
    int replay_memory = 256;
};

// Reads "name = value" lines ('#' starts a comment). False with the reason
// (file and line) for an unknown name or a bad value.
bool ReadSettingsFile(const std::string& path, SSettings& settings, std::string& error);
// One setting by name ("upload_rate" or "upload-rate").
bool ApplySetting(const std::string& name, const std::string& value, SSettings& settings, std::string& error);
// The command line after the program name: "--settings FILE" is read first
// wherever it stands, then every other "--name value" in order. Without
// --settings, "brassy-scored.conf" in the current folder is read when it is
// there.
bool ParseCommandLine(const std::vector<std::string>& args, SSettings& settings, std::string& error);
std::string Usage();

}  // namespace scored
