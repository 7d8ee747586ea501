#pragma once
// The names on the score pages' wire, as the game and the score server
// (brassy-scored) both read and write them: the game's own escapes, the
// decoding of every escape it sends, and the cleaning and cut that a name
// taken from the other side gets.

#include <cstddef>
#include <string>

namespace online {

// Names taken from the other side are cut to this many bytes.
constexpr size_t kMaxNameLength = 40;

// The server's own scheme: space "%20", apostrophe "%39", '#' "%35". Bytes
// that would end or split the query (controls, '%', '&', '+', '=', '?',
// anything outside printable ASCII) go as standard "%XX".
std::string EncodeScoreName(const std::string& name);
// Undoes EncodeScoreName; a '%' that starts no escape stays as it is.
std::string DecodeScoreName(const std::string& text);
// The same, but false at the first '%' that starts no escape: a server
// refuses what no game sends.
bool DecodeScoreNameStrict(const std::string& text, std::string& name);
// Control characters dropped, then cut to kMaxNameLength bytes.
std::string CleanScoreName(const std::string& name);

}  // namespace online
