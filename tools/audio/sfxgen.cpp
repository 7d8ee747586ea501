// sfxgen: synthesises a sound effect from a recipe into a 16-bit PCM WAV.
//
//   sfxgen RECIPE OUT.wav
//
// A recipe (assets/sounds/*.sfx) holds a few settings and any number of
// layers that are mixed together:
//
//   rate 22050                      sample rate of the file
//   peak 0.8                        the loudest sample is scaled to this
//   tone <wave> at=S len=S f=F [to=F] [amp=A] [a=S] [d=S] [s=L] [r=S]
//        [vib=HZ:CENTS] [filter=lp|bp|hp fc=HZ[:HZ] q=Q] [wah=HZ]
//   seq <wave> at=S step=S [same options] notes N:steps N:steps ...
//
// Frequencies are given in Hz or as note names (C4, F#5, Bb3); in a seq a
// note "-" is a rest and "C4+E4+G4" a chord. Waves: sine, triangle, square,
// saw, brass (harmonics that brighten as the note swells), bell, noise.
// The WAV is written in the plain 44-byte RIFF layout the game's sound layer
// expects: "fmt " of 16 bytes directly followed by "data".

#include "util/Bytes.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Reads the whole recipe into a list of layers, then mixes each note as one Voice into a single
// floating-point buffer, fades its ends, scales it to the wanted peak and writes the samples.
// Recipe errors end the program before the output file is opened, so they leave an old file alone.
// Levels may exceed 1 while mixing, because scaling happens once at the end. All noise draws from
// one generator, so the order of layers influences the exact samples.
constexpr double kPi = 3.14159265358979323846;

// A leading digit means a plain frequency, anything else a note name. A4 gives (4 + 1) * 12 + 9 =
// 69 and so 440 Hz; Bb3 gives 58 and about 233.1 Hz.
bool NoteToHz(const std::string& s, double& hz)
{
    if (s.empty())
        return false;
    if (std::isdigit(static_cast<unsigned char>(s[0]))) {
        hz = std::atof(s.c_str());
        // Rejects 0, which would break the frequency ratio used for sweeps.
        return hz > 0;
    }
    static const std::map<char, int> base = {{'C', 0}, {'D', 2}, {'E', 4}, {'F', 5}, {'G', 7}, {'A', 9}, {'B', 11}};
    // The letter may be of either case. A leading "b" is the note B; the flats are looked for from
    // the second character on.
    auto it = base.find(static_cast<char>(std::toupper(static_cast<unsigned char>(s[0]))));
    if (it == base.end())
        return false;
    int semis = it->second;
    size_t i = 1;
    // Accidentals add up, so "C##4" is the same pitch as D4.
    while (i < s.size() && (s[i] == '#' || s[i] == 'b')) {
        semis += s[i] == '#' ? 1 : -1;
        ++i;
    }
    if (i >= s.size())
        return false;
    char* end = nullptr;
    long octave = std::strtol(s.c_str() + i, &end, 10);
    // Rejects both trailing text, as in "C4x", and a missing number, where parsing stops at the
    // first character.
    if (*end != '\0')
        return false;
    int midi = static_cast<int>((octave + 1) * 12 + semis);
    hz = 440.0 * std::pow(2.0, (midi - 69) / 12.0);
    return true;
}

enum class Wave { Sine, Triangle, Square, Saw, Brass, Bell, Noise };
enum class FilterKind { None, Low, Band, High };

// One sounding note. Times are in seconds and frequencies in Hz. For a layer with notes it serves
// as a template, from which main replaces start, length and pitch per note.
struct Voice {
    Wave wave = Wave::Sine;
    double at = 0, len = 0.2;
    double f0 = 440, f1 = 0; // f1 == 0: no sweep
    double amp = 0.5;
    // sustain is a level, the other three are durations. ParseOption keeps the durations at 0.0001
    // or more.
    double attack = 0.005, decay = 0.05, sustain = 0.8, release = 0.05;
    double vibHz = 0, vibCents = 0;
    FilterKind filter = FilterKind::None;
    // As with f1, an fc1 of 0 means that the cutoff does not sweep.
    double fc0 = 2000, fc1 = 0, q = 0.7;
    double wahHz = 0;
};

class Mixer {
public:
    Mixer(int rate) : rate_(rate) {}

    std::vector<double>& Buffer() { return out_; }

    // Adds to what is already in the buffer, so overlapping voices sum. The buffer grows to the
    // end of the latest voice, and gaps between voices stay silent.
    void Add(const Voice& v, std::mt19937& rng)
    {
        size_t start = static_cast<size_t>(v.at * rate_);
        size_t count = static_cast<size_t>(v.len * rate_);
        if (out_.size() < start + count)
            out_.resize(start + count, 0.0);
        std::uniform_real_distribution<double> noise(-1.0, 1.0);
        // phase counts cycles from 0 to 1. low and band are the filter's memory and start at zero
        // for each voice, so notes do not influence one another.
        double phase = 0, low = 0, band = 0;
        double nyquist = rate_ * 0.5;
        for (size_t i = 0; i < count; ++i) {
            double t = static_cast<double>(i) / rate_;
            // Runs from 0 at the first sample to exactly 1 at the last; a single sample would
            // otherwise divide by zero.
            double k = count > 1 ? static_cast<double>(i) / static_cast<double>(count - 1) : 0.0;
            double env = Envelope(v, t);
            // The sweep moves by equal ratios, which sounds even: from 440 to 880 Hz it passes
            // about 622 Hz halfway, not 660.
            double f = v.f1 > 0 ? v.f0 * std::pow(v.f1 / v.f0, k) : v.f0;
            // 1200 cents are an octave, so a depth of 50 bends the pitch by up to about 2.9
            // percent. Full depth is reached after a quarter of a second.
            if (v.vibHz > 0) // vibrato fades in so the attack stays clean
                f *= std::pow(2.0, v.vibCents / 1200.0 * std::sin(2 * kPi * v.vibHz * t) * std::min(1.0, t * 4));
            // Summing small steps keeps the wave continuous while the frequency changes; computing
            // f * t directly would make it jump.
            phase += f / rate_;
            phase -= std::floor(phase);
            double s = 0;
            switch (v.wave) {
            case Wave::Sine: s = std::sin(2 * kPi * phase); break;
            case Wave::Triangle: s = 1.0 - 4.0 * std::abs(phase - 0.5); break;
            case Wave::Square: s = Additive(phase, f, nyquist, 1.0, true); break;
            case Wave::Saw: s = Additive(phase, f, nyquist, 1.0, false); break;
            // The exponent runs from 1.1 at full envelope to 2.4 at silence.
            case Wave::Brass:
                // Brass gets brighter the harder it is blown: the harmonic
                // roll-off steepens as the envelope falls.
                s = Additive(phase, f, nyquist, 2.4 - 1.3 * env, false);
                break;
            // The two overtones die away faster than the fundamental: after 0.1 s their factors
            // have fallen to about 0.17 and 0.05.
            case Wave::Bell:
                s = std::sin(2 * kPi * phase) + 0.5 * std::exp(-t * 18) * std::sin(2 * kPi * phase * 2.76) +
                    0.25 * std::exp(-t * 30) * std::sin(2 * kPi * phase * 5.4);
                break;
            case Wave::Noise: s = noise(rng); break;
            }
            if (v.filter != FilterKind::None) {
                double fc = v.fc1 > 0 ? v.fc0 * std::pow(v.fc1 / v.fc0, k) : v.fc0;
                if (v.wahHz > 0)
                    fc *= std::pow(2.0, 1.2 * (0.5 - 0.5 * std::cos(2 * kPi * v.wahHz * t)) - 0.6);
                // The tangent below grows without bound towards half the sample rate, so the
                // cutoff stays under 90 percent of it: 9922.5 Hz at a rate of 22050.
                fc = std::clamp(fc, 20.0, nyquist * 0.9);
                // Trapezoidal state-variable filter: stays stable for any
                // cutoff below Nyquist, even while it sweeps.
                double g = std::tan(kPi * fc / rate_);
                // Damping is the inverse of q, so a higher q rings more. The lower limit of 0.5
                // caps damping at 2.
                double damp = 1.0 / std::max(0.5, v.q);
                double a1 = 1.0 / (1.0 + g * (g + damp)), a2 = g * a1, a3 = g * a2;
                double v3 = s - low;
                double v1 = a1 * band + a2 * v3;
                double v2 = low + a2 * band + a3 * v3;
                band = 2 * v1 - band;
                low = 2 * v2 - low;
                // v2 is the low-pass and v1 the band-pass output; the high-pass is what remains of
                // the input after taking both away.
                s = v.filter == FilterKind::Low ? v2 : v.filter == FilterKind::Band ? v1 : s - damp * v1 - v2;
            } else if (v.wahHz > 0) {
                // Without a filter there is no cutoff to move, so wah changes the loudness
                // instead, between 0.4 and 1.0.
                s *= 0.7 + 0.3 * std::sin(2 * kPi * v.wahHz * t);
            }
            // The envelope comes after the filter, so ringing in the filter also fades out with
            // the note.
            out_[start + i] += s * env * v.amp;
        }
    }

private:
    // With the default values the level is 0.5 at 0.0025 s, settles at 0.8 from 0.055 s and is
    // down to 0.4 at 0.175 s of a 0.2 s note.
    static double Envelope(const Voice& v, double t)
    {
        double e;
        if (t < v.attack)
            e = t / v.attack;
        else if (t < v.attack + v.decay)
            e = 1.0 - (1.0 - v.sustain) * (t - v.attack) / v.decay;
        else
            e = v.sustain;
        // The release lies inside the note's length and multiplies whatever level is current, so a
        // very short note can be rising and releasing at once without getting longer.
        double untilEnd = v.len - t;
        if (untilEnd < v.release)
            e *= std::max(0.0, untilEnd / v.release);
        return e;
    }

    // Band-limited sum of harmonics with amplitude 1/n^rolloff, so high notes
    // do not alias into a buzz.
    static double Additive(double phase, double f, double nyquist, double rolloff, bool oddOnly)
    {
        double s = 0;
        // Stops at 90 percent of the Nyquist frequency or at harmonic 40. At 22050 Hz a 440 Hz saw
        // gets 22 harmonics, the square the 11 odd ones among them.
        for (int n = 1; n * f < nyquist * 0.9 && n <= 40; n += oddOnly ? 2 : 1)
            s += std::sin(2 * kPi * phase * n) / std::pow(n, rolloff);
        return s * 0.6;
    }

    int rate_;
    std::vector<double> out_;
};

// Names must match exactly, in lower case. On failure w keeps its value.
bool ParseWave(const std::string& s, Wave& w)
{
    static const std::map<std::string, Wave> names = {{"sine", Wave::Sine},   {"triangle", Wave::Triangle},
                                                      {"square", Wave::Square}, {"saw", Wave::Saw},
                                                      {"brass", Wave::Brass}, {"bell", Wave::Bell},
                                                      {"noise", Wave::Noise}};
    auto it = names.find(s);
    if (it == names.end())
        return false;
    w = it->second;
    return true;
}

// Applies one key=value word. False means a missing "=", an unknown key or filter, or a bad pitch.
// step goes to its own variable because it describes the sequence, not a single voice.
bool ParseOption(const std::string& token, Voice& v, double& step)
{
    auto eq = token.find('=');
    if (eq == std::string::npos)
        return false;
    std::string key = token.substr(0, eq), val = token.substr(eq + 1);
    // Splits values like "800:2000". Without a colon the second number becomes 0, which for fc
    // means a fixed cutoff and for vib no bend.
    auto pair = [&](double& a, double& b) {
        auto colon = val.find(':');
        a = std::atof(val.substr(0, colon).c_str());
        b = colon == std::string::npos ? 0.0 : std::atof(val.substr(colon + 1).c_str());
    };
    if (key == "at") v.at = std::atof(val.c_str());
    else if (key == "len") v.len = std::atof(val.c_str());
    else if (key == "step") step = std::atof(val.c_str());
    else if (key == "f") return NoteToHz(val, v.f0);
    else if (key == "to") return NoteToHz(val, v.f1);
    else if (key == "amp") v.amp = std::atof(val.c_str());
    else if (key == "a") v.attack = std::max(1e-4, std::atof(val.c_str()));
    else if (key == "d") v.decay = std::max(1e-4, std::atof(val.c_str()));
    else if (key == "s") v.sustain = std::atof(val.c_str());
    else if (key == "r") v.release = std::max(1e-4, std::atof(val.c_str()));
    else if (key == "vib") pair(v.vibHz, v.vibCents);
    else if (key == "fc") pair(v.fc0, v.fc1);
    else if (key == "q") v.q = std::atof(val.c_str());
    else if (key == "wah") v.wahHz = std::atof(val.c_str());
    else if (key == "filter") {
        if (val == "lp") v.filter = FilterKind::Low;
        else if (val == "bp") v.filter = FilterKind::Band;
        else if (val == "hp") v.filter = FilterKind::High;
        else return false;
    } else
        return false;
    return true;
}

// RIFF numbers are little-endian, so the bytes are laid out explicitly instead of copying the
// integer from memory.
void Put32(std::ofstream& out, uint32_t v)
{
    uint8_t b[4];
    PutLE32(b, v);
    out.write(reinterpret_cast<const char*>(b), 4);
}

void Put16(std::ofstream& out, uint16_t v)
{
    uint8_t b[2];
    PutLE16(b, v);
    out.write(reinterpret_cast<const char*>(b), 2);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: sfxgen RECIPE OUT.wav\n");
        return 2;
    }
    std::ifstream in(argv[1]);
    if (!in) {
        std::fprintf(stderr, "sfxgen: cannot open %s\n", argv[1]);
        return 1;
    }
    int rate = 22050;
    double peak = 0.8;
    // Each layer pairs a voice with its notes, and each note is a list of pitches plus a length in
    // steps. No notes means one plain tone; a note without pitches is a rest.
    std::vector<std::pair<Voice, std::vector<std::pair<std::vector<double>, double>>>> layers;
    // Runs parallel to layers: entry i is the step length of layer i, so both must be extended
    // together.
    std::vector<double> steps;
    std::string line;
    int lineNo = 0;
    // Returns 1 so that callers can print and leave main in one statement. It reads the line
    // number at the moment of the call.
    auto fail = [&](const std::string& what) {
        std::fprintf(stderr, "sfxgen: %s:%d: %s\n", argv[1], lineNo, what.c_str());
        return 1;
    };
    while (std::getline(in, line)) {
        ++lineNo;
        // '#' starts a comment only at the start of a word: "F#5" is a note.
        for (size_t i = 0; i < line.size(); ++i)
            if (line[i] == '#' && (i == 0 || std::isspace(static_cast<unsigned char>(line[i - 1])))) {
                line.erase(i);
                break;
            }
        std::istringstream ls(line);
        std::string cmd;
        if (!(ls >> cmd))
            continue;
        if (cmd == "rate") {
            ls >> rate;
            // A word that is not a number is read as 0 and is therefore refused here as well.
            if (rate < 8000 || rate > 48000)
                return fail("rate out of range");
        } else if (cmd == "peak") {
            ls >> peak;
            if (peak <= 0 || peak > 0.98)
                return fail("peak must lie in (0, 0.98]");
        } else if (cmd == "tone" || cmd == "seq") {
            std::string waveName, tok;
            Voice v;
            ls >> waveName;
            if (!ParseWave(waveName, v.wave))
                return fail("unknown wave " + waveName);
            double step = 0.1;
            std::vector<std::pair<std::vector<double>, double>> notes;
            bool inNotes = false;
            while (ls >> tok) {
                // From this word on, everything is taken as a note, so options have to stand
                // before it.
                if (tok == "notes") {
                    inNotes = true;
                    continue;
                }
                if (!inNotes) {
                    if (!ParseOption(tok, v, step))
                        return fail("bad option " + tok);
                    continue;
                }
                auto colon = tok.find(':');
                // The length is optional: "C4" lasts one step, "C4:2" two.
                double beats = colon == std::string::npos ? 1.0 : std::atof(tok.substr(colon + 1).c_str());
                std::string pitch = tok.substr(0, colon);
                std::vector<double> chord;
                if (pitch != "-") {
                    std::istringstream ps(pitch);
                    std::string one;
                    // "C4+E4+G4" gives three pitches, about 261.6, 329.6 and 392.0 Hz, that will
                    // start together.
                    while (std::getline(ps, one, '+')) {
                        double hz;
                        if (!NoteToHz(one, hz))
                            return fail("bad note " + one);
                        chord.push_back(hz);
                    }
                }
                notes.emplace_back(chord, beats);
            }
            if (cmd == "seq" && notes.empty())
                return fail("seq without notes");
            if (cmd == "seq")
                v.len = step; // scaled per note below
            layers.emplace_back(v, notes);
            steps.push_back(step);
        } else
            return fail("unknown command " + cmd);
    }
    if (layers.empty())
        return fail("no layers");

    // Created after the whole recipe is read, so a rate line also applies to layers written above
    // it.
    Mixer mix(rate);
    std::mt19937 rng(12345); // fixed seed: the same recipe always gives the same file
    for (size_t i = 0; i < layers.size(); ++i) {
        const auto& [voice, notes] = layers[i];
        // The presence of notes decides here, not the command word, so a tone line with notes
        // plays like a seq.
        if (notes.empty()) {
            mix.Add(voice, rng);
            continue;
        }
        double t = voice.at;
        for (const auto& [chord, beats] : notes) {
            for (double hz : chord) {
                Voice n = voice;
                n.at = t;
                // A step of 0.1 and a length of 2 give a 0.2 s note.
                n.len = steps[i] * beats;
                n.f0 = hz;
                // Clears the sweep target, so "to" has no effect on layers with notes.
                n.f1 = 0;
                mix.Add(n, rng);
            }
            // Stands outside the pitch loop: the notes of a chord share one start, and a rest
            // still moves time on.
            t += steps[i] * beats;
        }
    }

    std::vector<double>& buf = mix.Buffer();
    // Short fade at both ends so the sound never starts or stops with a click.
    size_t fade = std::min(buf.size() / 2, static_cast<size_t>(rate / 400));
    // At 22050 Hz the fade is 55 samples, about 2.5 ms. The limit of half the buffer keeps the two
    // fades from overlapping in a very short sound.
    for (size_t i = 0; i < fade; ++i) {
        double g = static_cast<double>(i) / static_cast<double>(fade);
        buf[i] *= g;
        buf[buf.size() - 1 - i] *= g;
    }
    // Measured after the fade, so the peak refers to the samples that are really written.
    double loudest = 0;
    for (double s : buf)
        loudest = std::max(loudest, std::abs(s));
    // A loudest sample of 1.6 with peak 0.8 gives 0.5. A silent buffer gets 0, which avoids a
    // division by zero.
    double scale = loudest > 0 ? peak / loudest : 0.0;

    std::ofstream out(argv[2], std::ios::binary);
    uint32_t dataSize = static_cast<uint32_t>(buf.size() * 2);
    out.write("RIFF", 4);
    // The size of all that follows this field: 4 bytes for "WAVE", 24 for the format chunk, 8 for
    // the data header, then the samples.
    Put32(out, 36 + dataSize);
    out.write("WAVE", 4);
    out.write("fmt ", 4);
    Put32(out, 16);
    Put16(out, 1);                         // PCM
    Put16(out, 1);                         // mono
    Put32(out, static_cast<uint32_t>(rate));
    // Bytes per second: one channel of two bytes per sample.
    Put32(out, static_cast<uint32_t>(rate * 2));
    Put16(out, 2);                         // block align
    Put16(out, 16);                        // bits per sample
    out.write("data", 4);
    Put32(out, dataSize);
    for (double s : buf) {
        // Scaled by 32767 so that both -1 and 1 fit into 16 bits; a sample of 0.8 becomes 26214.
        long v = std::lround(std::clamp(s * scale, -1.0, 1.0) * 32767.0);
        // Going through the signed type keeps the bit pattern of negative samples: -1 is stored as
        // 0xFFFF.
        Put16(out, static_cast<uint16_t>(static_cast<int16_t>(v)));
    }
    if (!out) {
        std::fprintf(stderr, "sfxgen: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
