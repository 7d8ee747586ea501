// songc: compiles a song written in our text notation into a standard MIDI
// file (format 1, 480 ticks per quarter note).
//
//   songc SONG OUT.mid
//
// A song file:
//
//   tempo 120                       quarter notes per minute
//   time 4/4                        time signature (also the bar length)
//   instrument NAME program=P channel=C [volume=V] [pan=P] [gate=G] [reverb=R]
//   section NAME [from OTHER]       starts a section (optionally a copy of OTHER)
//   PART | bar | bar | ...          notes of instrument PART (or PART.voice);
//                                   lines of the same part continue it
//   end                             closes the section
//   play NAME NAME ...              the order of sections; the file loops as a whole
//
// Notes: c4 f#5 bb3 (middle C is c4), chords c4+e4+g4, rests r, drums by name
// (kick snare hat ...). Each note carries its length after ':' as a fraction
// of a whole note: 1 2 4 8 16 32, "." dots it; the length sticks until changed.
// "!" accents a note, "?" plays it softly, "*N" repeats it N times, and a bar
// that is just "%" repeats the previous bar. Every bar must be exactly full,
// and all parts of a section as long as each other, so the piece always ends
// on a bar line and loops without a stumble.

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Song text is parsed into instruments, named sections of bars and a playing order, and from these
// a MIDI file is built with one tempo track plus one track per instrument. Parsing keeps ticks
// relative to the bar; writing lays the sections end to end, makes the ticks absolute and lets
// each Track sort its events and turn them into deltas. Input order matters: the time signature
// and the instruments must be known before notes that use them, and a section before it is copied
// or played. Errors are printed where they are found and passed up as false.
constexpr int kPpq = 480;
// 1920 ticks, which every allowed note value divides evenly: a 32nd is 60 and a dotted 32nd is 90.
constexpr int kWhole = kPpq * 4;

struct Instrument {
    std::string name;
    int program = 0;
    int channel = 1;   // 1..16 as musicians count them; 10 is the drum kit
    int volume = 100;
    int pan = 64;
    int reverb = 40;
    double gate = 0.85; // part of each note's length that actually sounds
};

// A note, chord or rest. Rests are stored as well, so that a bar's lengths always add up. The tick
// counts from the bar start while parsing, and from the song start in the copies that Write makes.
struct Note {
    int tick = 0;
    int length = 0;
    std::vector<int> keys; // empty: rest
    int velocity = 90;
};

struct Part {
    std::vector<std::vector<Note>> bars; // notes with ticks relative to the bar start
};

// A plain value, so assigning one section to another copies all its bars and later edits do not
// reach the original.
struct Section {
    std::map<std::string, Part> parts; // key "instrument" or "instrument.voice"
};

// Maps names to General MIDI percussion keys. The table is built on the first call and lives until
// the program ends, so iterators into it stay valid between calls.
const std::map<std::string, int>& DrumMap()
{
    static const std::map<std::string, int> drums = {
        {"kick", 36},   {"rim", 37},     {"snare", 38},  {"clap", 39},   {"snare2", 40}, {"tom_lo", 45},
        {"hat", 42},    {"phat", 44},    {"ohat", 46},   {"tom_mid", 47}, {"tom_hi", 50}, {"crash", 49},
        {"ride", 51},   {"bell", 53},    {"tamb", 54},   {"splash", 55}, {"cowbell", 56}, {"crash2", 57},
        {"block", 76}};
    return drums;
}

class Compiler {
public:
    explicit Compiler(std::string path) : path_(std::move(path)) {}

    // Reads the song line by line, choosing by the first word; whatever is not a keyword is taken
    // as a part name with notes. Success guarantees that the order is not empty and names only
    // known sections, which Write depends on.
    bool Parse()
    {
        std::ifstream in(path_);
        if (!in)
            return Fail("cannot open file");
        std::string line;
        // Points into sections_, whose entries do not move when others are added. Null means that
        // no section is open.
        Section* open = nullptr;
        while (std::getline(in, line)) {
            ++lineNo_;
            // '#' opens a comment only at the start of a word: "f#4" is a note.
            for (size_t i = 0; i < line.size(); ++i)
                if (line[i] == '#' && (i == 0 || std::isspace(static_cast<unsigned char>(line[i - 1])))) {
                    line.erase(i);
                    break;
                }
            std::istringstream ls(line);
            std::string word;
            if (!(ls >> word))
                continue;
            if (word == "tempo") {
                ls >> tempo_;
                // The range also keeps the tempo in the three bytes MIDI gives it: at 30 a quarter
                // lasts 2,000,000 microseconds, well below 16,777,216.
                if (tempo_ < 30 || tempo_ > 300)
                    return Fail("tempo out of range");
            } else if (word == "time") {
                std::string sig;
                ls >> sig;
                // Restricting the unit to 2, 4 or 8 makes every bar a whole number of ticks, such
                // as 1920 * 3 / 8 = 720, and matches the cases Write can encode.
                if (std::sscanf(sig.c_str(), "%d/%d", &beats_, &beatUnit_) != 2 || beats_ < 1 || beats_ > 16 ||
                    (beatUnit_ != 2 && beatUnit_ != 4 && beatUnit_ != 8))
                    return Fail("bad time signature");
            } else if (word == "instrument") {
                if (!ParseInstrument(ls))
                    return false;
            } else if (word == "section") {
                std::string name, from, other;
                ls >> name >> from >> other;
                if (name.empty() || sections_.count(name))
                    return Fail("section needs a new name");
                // The entry is created before the source is looked up, so a section copying itself
                // would be found. The address comparison below rejects that case.
                open = &sections_[name];
                if (from == "from") {
                    auto it = sections_.find(other);
                    if (it == sections_.end() || &it->second == open)
                        return Fail("unknown section " + other);
                    *open = it->second;
                    fresh_.clear();
                } else
                    fresh_.clear();
            } else if (word == "end") {
                if (!open)
                    return Fail("end without section");
                open = nullptr;
                // Keeps a bare '|' line in the next section from continuing a part of this one.
                lastPart_.clear();
            } else if (word == "play") {
                std::string name;
                // Several play lines simply add up, and a name may occur repeatedly.
                while (ls >> name) {
                    if (!sections_.count(name))
                        return Fail("unknown section " + name);
                    order_.push_back(name);
                }
            } else {
                if (!open)
                    return Fail("notes outside a section");
                std::string rest;
                std::getline(ls, rest);
                // A line that starts with '|' continues the part above it.
                if (word == "|") {
                    // Only a '|' standing alone counts as a continuation. In "|c4" the whole word
                    // would be looked up as an instrument and rejected.
                    if (lastPart_.empty())
                        return Fail("'|' line without a part");
                    // The bar line was consumed as the first word and has to be put back, because
                    // ParseNotes accepts notes only after one.
                    rest = "| " + rest;
                    word = lastPart_;
                }
                lastPart_ = word;
                if (!ParseNotes(*open, word, rest))
                    return false;
            }
        }
        if (order_.empty())
            return Fail("nothing to play");
        return true;
    }

    // Call only after Parse has succeeded. Part lengths are checked here rather than while
    // parsing, because a part may be spread over many lines and is complete only at the end.
    bool Write(const std::string& out)
    {
        const int barTicks = kWhole * beats_ / beatUnit_;
        // Lay the sections end to end and check that every section is whole.
        std::map<std::string, std::vector<std::pair<int, Note>>> events; // instrument -> (channel, note)
        int start = 0;
        for (const std::string& name : order_) {
            const Section& s = sections_.at(name);
            size_t bars = 0;
            // The longest part sets the section's length, and a shorter one is then an error
            // instead of being padded with silence.
            for (const auto& [key, part] : s.parts)
                bars = std::max(bars, part.bars.size());
            for (const auto& [key, part] : s.parts) {
                if (part.bars.size() != bars) {
                    std::fprintf(stderr, "songc: %s: section %s: part %s has %zu bars, the section %zu\n",
                                 path_.c_str(), name.c_str(), key.c_str(), part.bars.size(), bars);
                    return false;
                }
                // Drops the voice, so "piano.left" and "piano.right" both feed the track of
                // "piano". A name without a dot is kept whole.
                std::string inst = key.substr(0, key.find('.'));
                for (size_t b = 0; b < part.bars.size(); ++b)
                    for (Note n : part.bars[b]) {
                        // Works on a copy, so a section played twice gets fresh positions each
                        // time. In 4/4, a note at tick 480 of the third bar in a section starting
                        // at 7680 lands on 7680 + 2 * 1920 + 480 = 12000.
                        n.tick += start + static_cast<int>(b) * barTicks;
                        events[inst].emplace_back(0, n);
                    }
            }
            start += static_cast<int>(bars) * barTicks;
        }
        const int total = start;

        std::vector<std::vector<uint8_t>> tracks;
        // Conductor track: name, tempo, time signature.
        {
            Track t;
            t.Meta(0, 0x03, "Brassy Blarin'");
            // At tempo 120 this is 500000, stored high byte first as 07 A1 20.
            int usPerQuarter = 60000000 / tempo_;
            t.Meta(0, 0x51, std::string{static_cast<char>(usPerQuarter >> 16), static_cast<char>(usPerQuarter >> 8),
                                        static_cast<char>(usPerQuarter)});
            // MIDI stores the lower number as a power of two: 2, 4 and 8 become 1, 2 and 3.
            int denomPow = beatUnit_ == 2 ? 1 : beatUnit_ == 4 ? 2 : 3;
            t.Meta(0, 0x58, std::string{static_cast<char>(beats_), static_cast<char>(denomPow), 24, 8});
            tracks.push_back(t.Finish(total));
        }
        // Tracks follow the order in which instruments were declared. One that is never played
        // still gets its track, with the setup events only.
        for (const Instrument& inst : instruments_) {
            Track t;
            int ch = inst.channel - 1;
            t.Meta(0, 0x03, inst.name);
            // Index 9 is the drum channel, where the key selects the sound, so no program is sent.
            if (ch != 9)
                t.Event(0, 0, {static_cast<uint8_t>(0xC0 | ch), static_cast<uint8_t>(inst.program)});
            // Setup events use order 0 and notes order 1, so volume, pan and reverb are in force
            // before a note on tick 0 sounds.
            t.Event(0, 0, {static_cast<uint8_t>(0xB0 | ch), 7, static_cast<uint8_t>(inst.volume)});
            t.Event(0, 0, {static_cast<uint8_t>(0xB0 | ch), 10, static_cast<uint8_t>(inst.pan)});
            t.Event(0, 0, {static_cast<uint8_t>(0xB0 | ch), 91, static_cast<uint8_t>(inst.reverb)});
            for (const auto& [unused, n] : events[inst.name]) {
                // Ticks are absolute by now, so a rest can be skipped without moving what follows.
                if (n.keys.empty())
                    continue;
                // Shortens the sounding part only; the next note keeps its place. A quarter at
                // gate 0.85 sounds for 408 of 480 ticks, and drums always for half. As the gate is
                // at most 1, no note rings past the end of the song.
                int len = std::max(1, static_cast<int>(n.length * (ch == 9 ? 0.5 : inst.gate)));
                for (int key : n.keys) {
                    t.Event(n.tick, 1, {static_cast<uint8_t>(0x90 | ch), static_cast<uint8_t>(key),
                                        static_cast<uint8_t>(n.velocity)});
                    // Note-offs sort before note-ons on the same tick, so a
                    // repeated key is released before it is struck again.
                    t.Event(n.tick + len, 0, {static_cast<uint8_t>(0x80 | ch), static_cast<uint8_t>(key), 0});
                }
            }
            tracks.push_back(t.Finish(total));
        }

        // Header chunk with a data length of 6 and format 1, completed below by the track count
        // and ticks per quarter. MIDI numbers are big-endian, so the high byte goes first.
        std::vector<uint8_t> file = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 1};
        file.push_back(static_cast<uint8_t>(tracks.size() >> 8));
        file.push_back(static_cast<uint8_t>(tracks.size() & 0xFF));
        file.push_back(kPpq >> 8);
        file.push_back(kPpq & 0xFF);
        for (const auto& t : tracks)
            file.insert(file.end(), t.begin(), t.end());
        std::ofstream f(out, std::ios::binary);
        f.write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
        if (!f) {
            std::fprintf(stderr, "songc: cannot write %s\n", out.c_str());
            return false;
        }
        // Ticks become quarters and then seconds: 8 bars of 4/4 are 15360 ticks or 32 quarters,
        // which last 16.0 s at tempo 120.
        std::printf("songc: %s: %d bars, %.1f s\n", out.c_str(), total / barTicks,
                    total / static_cast<double>(kPpq) * 60.0 / tempo_);
        return true;
    }

private:
    // One MTrk chunk under construction; events are sorted by tick (and by
    // their order key on equal ticks) when the chunk is finished.
    class Track {
    public:
        // Order -1 puts meta events ahead of everything else on the same tick. The data may
        // contain zero bytes, since its length comes from the string and not from a terminator.
        void Meta(int tick, uint8_t type, const std::string& data)
        {
            std::vector<uint8_t> bytes = {0xFF, type};
            AppendVarLen(bytes, static_cast<uint32_t>(data.size()));
            bytes.insert(bytes.end(), data.begin(), data.end());
            events_.push_back({tick, -1, seq_++, bytes});
        }
        // Events may be added in any tick order, and Finish sorts them. The bytes must include the
        // status byte, because they are copied to the chunk unchanged.
        void Event(int tick, int order, std::vector<uint8_t> bytes) { events_.push_back({tick, order, seq_++, bytes}); }

        std::vector<uint8_t> Finish(int endTick)
        {
            // Stability matters: events with equal tick and order keep the order in which they
            // were added, so the setup stays as written and chord notes stay in sequence.
            std::stable_sort(events_.begin(), events_.end(), [](const Ev& a, const Ev& b) {
                return a.tick != b.tick ? a.tick < b.tick : a.order < b.order;
            });
            std::vector<uint8_t> body;
            int now = 0;
            for (const Ev& e : events_) {
                // MIDI stores the distance from the previous event. Sorting guarantees that it is
                // never negative, which the unsigned cast needs.
                AppendVarLen(body, static_cast<uint32_t>(e.tick - now));
                now = e.tick;
                body.insert(body.end(), e.bytes.begin(), e.bytes.end());
            }
            // End of track exactly on the last bar line, so the loop keeps time.
            AppendVarLen(body, static_cast<uint32_t>(std::max(0, endTick - now)));
            body.insert(body.end(), {0xFF, 0x2F, 0x00});
            std::vector<uint8_t> chunk = {'M', 'T', 'r', 'k'};
            // Counts the body alone, without the tag and the four length bytes in front of it.
            uint32_t n = static_cast<uint32_t>(body.size());
            chunk.insert(chunk.end(), {static_cast<uint8_t>(n >> 24), static_cast<uint8_t>(n >> 16),
                                       static_cast<uint8_t>(n >> 8), static_cast<uint8_t>(n)});
            chunk.insert(chunk.end(), body.begin(), body.end());
            return chunk;
        }

    private:
        struct Ev {
            int tick;
            int order;
            int seq;
            std::vector<uint8_t> bytes;
        };
        // Writes seven bits per byte, most significant group first, with the top bit set on all
        // but the last. The groups come out lowest first and are reversed through the buffer: 480
        // is 3 * 128 + 96 and becomes 83 60. Five bytes cover any 32-bit value, and zero still
        // yields one byte.
        static void AppendVarLen(std::vector<uint8_t>& out, uint32_t v)
        {
            uint8_t buf[5];
            int n = 0;
            buf[n++] = v & 0x7F;
            while (v >>= 7)
                buf[n++] = static_cast<uint8_t>((v & 0x7F) | 0x80);
            while (n > 0)
                out.push_back(buf[--n]);
        }
        std::vector<Ev> events_;
        int seq_ = 0;
    };

    // Returns false so that callers can report and leave in a single statement.
    bool Fail(const std::string& what)
    {
        std::fprintf(stderr, "songc: %s:%d: %s\n", path_.c_str(), lineNo_, what.c_str());
        return false;
    }

    bool ParseInstrument(std::istringstream& ls)
    {
        Instrument inst;
        ls >> inst.name;
        // The dot separates instrument and voice in part names, so a name containing one could
        // never be found again.
        if (inst.name.empty() || inst.name.find('.') != std::string::npos)
            return Fail("instrument needs a name without '.'");
        std::string opt;
        while (ls >> opt) {
            auto eq = opt.find('=');
            if (eq == std::string::npos)
                return Fail("bad option " + opt);
            std::string key = opt.substr(0, eq);
            double v = std::atof(opt.c_str() + eq + 1);
            int iv = static_cast<int>(v);
            // Key and range are tested together, so a value out of range falls through to the
            // final else and is reported like an unknown option.
            if (key == "program" && iv >= 0 && iv < 128) inst.program = iv;
            else if (key == "channel" && iv >= 1 && iv <= 16) inst.channel = iv;
            else if (key == "volume" && iv >= 0 && iv < 128) inst.volume = iv;
            else if (key == "pan" && iv >= 0 && iv < 128) inst.pan = iv;
            else if (key == "reverb" && iv >= 0 && iv < 128) inst.reverb = iv;
            else if (key == "gate" && v > 0.1 && v <= 1.0) inst.gate = v;
            else return Fail("bad option " + opt);
        }
        instruments_.push_back(inst);
        return true;
    }

    // The pointer refers to a vector element and becomes invalid when another instrument is added.
    // ParseNotes uses it only within one call.
    const Instrument* FindInstrument(const std::string& name) const
    {
        for (const Instrument& i : instruments_)
            if (i.name == name)
                return &i;
        return nullptr;
    }

    // Turns one name into a MIDI key number, either from the drum table or as letter, accidentals
    // and octave. "c4" gives (4 + 1) * 12 + 0 = 60.
    bool ParseKey(const std::string& s, bool drums, int& key)
    {
        if (drums) {
            auto it = DrumMap().find(s);
            if (it == DrumMap().end())
                return Fail("unknown drum " + s);
            key = it->second;
            return true;
        }
        static const int base[] = {9, 11, 0, 2, 4, 5, 7}; // a b c d e f g
        if (s.empty() || s[0] < 'a' || s[0] > 'g')
            return Fail("bad note " + s);
        int semis = base[s[0] - 'a'];
        size_t i = 1;
        // The letter has already been taken, so in "bb3" the second b is a flat: 11 - 1 + 48 = 58.
        // Accidentals may be repeated.
        while (i < s.size() && (s[i] == '#' || s[i] == 'b')) {
            semis += s[i] == '#' ? 1 : -1;
            ++i;
        }
        if (i >= s.size() || !std::isdigit(static_cast<unsigned char>(s[i])))
            return Fail("bad note " + s);
        int octave = std::atoi(s.c_str() + i);
        key = (octave + 1) * 12 + semis;
        // The highest key is g9, which is 120 + 7 = 127; g#9 is refused.
        if (key < 0 || key > 127)
            return Fail("note out of range " + s);
        return true;
    }

    // Adds the bars of one text line to a part. Bars cannot continue across lines: the one still
    // open at the end must be full as well. The note length does carry over from line to line.
    bool ParseNotes(Section& section, const std::string& partName, const std::string& text)
    {
        std::string instName = partName.substr(0, partName.find('.'));
        const Instrument* inst = FindInstrument(instName);
        if (!inst)
            return Fail("unknown instrument " + instName);
        bool drums = inst->channel == 10;
        const int barTicks = kWhole * beats_ / beatUnit_;
        Part& part = section.parts[partName];
        // A section copied with "from" gets its parts replaced, not extended,
        // the first time they are written in the new section.
        if (!fresh_.count(partName)) {
            part.bars.clear();
            fresh_.insert({partName, true});
        }
        // A reference into the map, so each change is remembered for the part's next line, even in
        // a later section. Zero means the entry was just created, and the part then starts with
        // quarters.
        int& length = lastLength_[partName];
        if (length == 0)
            length = kPpq;

        std::istringstream ts(text);
        std::string tok;
        std::vector<Note> bar;
        int pos = 0;
        bool inBar = false;
        auto closeBar = [&]() -> bool {
            // Nothing to store before the first bar line or between two adjacent ones, so neither
            // creates an empty bar.
            if (!inBar || (pos == 0 && bar.empty()))
                return true;
            if (pos != barTicks)
                return Fail("bar " + std::to_string(part.bars.size() + 1) + " of " + partName + " holds " +
                            std::to_string(pos) + " ticks, not " + std::to_string(barTicks));
            part.bars.push_back(bar);
            bar.clear();
            pos = 0;
            return true;
        };
        while (ts >> tok) {
            if (tok == "|") {
                if (!closeBar())
                    return false;
                inBar = true;
                continue;
            }
            if (!inBar)
                return Fail("notes must follow a '|'");
            if (tok == "%") {
                if (part.bars.empty())
                    return Fail("'%' without a bar to repeat");
                // Repeats the last stored bar, which may come from an earlier line of the part.
                // Marking the bar as full makes any note after the sign an overflow.
                bar = part.bars.back();
                pos = barTicks;
                continue;
            }
            int repeat = 1;
            // Suffixes are peeled off from the right: repeat count, then accent, then length.
            // "c4:8.!*3" gives three notes at velocity 115, each 240 + 120 = 360 ticks long.
            if (auto star = tok.find('*'); star != std::string::npos) {
                repeat = std::atoi(tok.c_str() + star + 1);
                tok.erase(star);
                if (repeat < 1 || repeat > 64)
                    return Fail("bad repeat count");
            }
            int velocity = 88;
            while (!tok.empty() && (tok.back() == '!' || tok.back() == '?')) {
                velocity = tok.back() == '!' ? 115 : 60;
                tok.pop_back();
            }
            std::string pitch = tok;
            if (auto colon = tok.find(':'); colon != std::string::npos) {
                pitch = tok.substr(0, colon);
                std::string len = tok.substr(colon + 1);
                bool dotted = !len.empty() && len.back() == '.';
                if (dotted)
                    len.pop_back();
                int div = std::atoi(len.c_str());
                // A power of two has a single bit set, so div & (div - 1) is zero for 8 but 4 for
                // 6.
                if (div < 1 || div > 32 || (div & (div - 1)) != 0)
                    return Fail("bad length in " + tok);
                // Writes through the reference, so the new length, including its dot, holds until
                // another one is given.
                length = kWhole / div;
                if (dotted)
                    length += length / 2;
            }
            Note n;
            n.length = length;
            n.velocity = velocity;
            if (pitch != "r") {
                std::istringstream ps(pitch);
                std::string one;
                // Each name between '+' signs adds a key to the same note, so a chord shares one
                // length and velocity and advances the bar once.
                while (std::getline(ps, one, '+')) {
                    int key;
                    if (!ParseKey(one, drums, key))
                        return false;
                    n.keys.push_back(key);
                }
            }
            for (int r = 0; r < repeat; ++r) {
                n.tick = pos;
                bar.push_back(n);
                pos += length;
                // Checked after each repetition, so the error names the bar that ran over without
                // waiting for its bar line.
                if (pos > barTicks)
                    return Fail("bar " + std::to_string(part.bars.size() + 1) + " of " + partName + " overflows");
            }
        }
        // Stores a last bar that has no closing '|'. After a trailing bar line the position is 0
        // and nothing is pending.
        if (inBar && pos > 0)
            return closeBar();
        return true;
    }

    std::string path_;
    int lineNo_ = 0;
    int tempo_ = 120;
    int beats_ = 4;
    int beatUnit_ = 4;
    std::vector<Instrument> instruments_;
    std::map<std::string, Section> sections_;
    // Parts already written to in the current section. Only the presence of a name counts, and
    // every new section empties the list.
    std::map<std::string, bool> fresh_;
    std::map<std::string, int> lastLength_;
    // Section names in playing order, with repeats; Write looks them up in sections_ again.
    std::vector<std::string> order_;
    std::string lastPart_;
};

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: songc SONG OUT.mid\n");
        return 2;
    }
    Compiler c(argv[1]);
    // Writing starts only after a successful parse, so a faulty song leaves an existing output
    // file untouched.
    if (!c.Parse() || !c.Write(argv[2]))
        return 1;
    return 0;
}
