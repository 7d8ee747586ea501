// Our drawing, conversion, XML and image-file paths against the libraries a
// game like this would otherwise pick, on the same data in the same run. After
// the usual benchmark output a table gives each pair's CPU-time ratio
// (ours / reference; below 1 means we are faster).
//
// Time on a shared machine is noisy; for instruction counts run
//   valgrind --tool=callgrind reference_bench --count=200 [--only=sprite]
// which runs every operation (or those whose name contains the --only text)
// 200 times outside the benchmark library and leaves one callgrind dump per
// operation (named after it); its "totals" divided by the count is the
// instructions per operation.

#include "graphics/BmpReader.h"
#include "graphics/GfxPage.h"
#include "graphics/GifReader.h"
#include "graphics/Image.h"
#include "graphics/ImageData.h"
#include "graphics/TgaReader.h"
#include "platform/Platform.h"
#include "util/XML.h"
#include "SetDescription.h"

#include <SDL.h>
#include <benchmark/benchmark.h>
#include <gif_lib.h>
#include <stb/stb_image.h>
#include <tinyxml2.h>

#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
// Runs pairs of equivalent operations, one from this program and one from a reference library, and
// compares their cost. Pairs describes them as data: each side has a set-up function that prepares
// its input and returns a step doing one operation. main either registers both sides as benchmarks
// and prints a ratio table from the times RecordingReporter kept, or hands the pairs to CountRun
// for counting under callgrind. In both modes a step runs once before measuring, so work done only
// on first use is left out.
#define BRASSY_CALLGRIND 1
#endif

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

constexpr int kW = 640, kH = 480;
constexpr uint32_t kKey = 0xF81F;  // magenta in 5-6-5

using Step = std::function<void()>;
// Sets up the data once and returns what one iteration does.
using Setup = std::function<Step()>;

// The labels are plain pointers and are meant for string literals. Together they form the
// benchmark names, so two pairs that share the label of one side, such as the two block draws,
// must differ in `what`.
struct Pair {
    const char* what;
    const char* ours;
    const char* reference;
    // Stored but not called while the list is built, so an operation left out by a filter costs no
    // pages, pictures or files.
    Setup oursSetup;
    Setup referenceSetup;
};

// ------------------------------------------------------------------ data

std::unique_ptr<CDirectXPage> MakePage() {
    platform::UseHeadless();
    auto page = std::make_unique<CDirectXPage>();
    page->Create(kW, kH, 16);
    return page;
}

// A round 40 × 40 sprite with key corners, as the game's units look.
uint16_t SpritePixel(int x, int y) {
    const int dx = x - 20, dy = y - 20;
    // Both libraries draw exactly these pixels. The strict test leaves (0, 20), at squared
    // distance 400, as key. Disc colours stay below 0x136C and so cannot meet the key.
    return dx * dx + dy * dy < 400 ? uint16_t(0x1234 + x * 7 + y) : uint16_t(kKey);
}

CImage Sprite() {
    CImage sprite(40, 40, 16, 0, kKey);
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 40; ++x) pix::Write16(sprite.GetData() + y * sprite.GetRowSize() + x * 2, SpritePixel(x, y));
    return sprite;
}

struct SurfaceFree {
    void operator()(SDL_Surface* s) const { SDL_FreeSurface(s); }
};
using Surface = std::shared_ptr<SDL_Surface>;

// The shared pointer lets a step own its surfaces: std::function needs a callable that can be
// copied, and the last copy to go frees the surface.
Surface MakeSurface(int w, int h, uint32_t format) {
    return Surface(SDL_CreateRGBSurfaceWithFormat(0, w, h, 0, format), SurfaceFree());
}

// `rle` selects which of SDL's two colour-key paths is measured; the pixels are the same for both.
Surface SpriteSurface(bool rle) {
    Surface s = MakeSurface(40, 40, SDL_PIXELFORMAT_RGB565);
    // The pitch is in bytes, so the row address is worked out on a byte pointer before the cast to
    // 16-bit pixels.
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 40; ++x)
            reinterpret_cast<uint16_t*>(static_cast<uint8_t*>(s->pixels) + y * s->pitch)[x] = SpritePixel(x, y);
    // SDL takes the key in the surface's own pixel format, so the 5-6-5 value goes in unchanged.
    SDL_SetColorKey(s.get(), SDL_TRUE, kKey);
    SDL_SetSurfaceRLE(s.get(), rle ? 1 : 0);
    return s;
}

// Sprites move across the page as in the game: a new place every draw.
struct Walker {
    // Advances before it returns, so the first place is 37, not 0. As 37 and 600 share no factor,
    // all 600 places come up before one repeats, covering odd and even alignments alike. The
    // largest, 599, keeps a 40-pixel sprite inside the page, so no draw is clipped.
    int x = 0;
    int Next() {
        x = (x + 37) % (kW - 40);
        return x;
    }
};

std::vector<uint8_t> Rgb24Picture() {
    std::vector<uint8_t> bytes(size_t(kW) * kH * 3);
    // The shifted term changes the pattern every 512 bytes, so it does not simply repeat every
    // 256.
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = uint8_t(i * 13 + (i >> 9));
    return bytes;
}

// A picture like the game's: flat areas and gradients with some noise.
std::unique_ptr<CContextDescriptor> Picture(int format) {
    // Handles Indexed8 and formats of three bytes per pixel. Any other pixel size would need its
    // own branch, because the else part below steps by x * 3.
    auto image = std::make_unique<CContextDescriptor>();
    image->Create(kW, kH, format);
    uint32_t seed = 12345;
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            // A fixed start value and wrapping arithmetic give the same picture each time, so
            // every reader is tested on the same content.
            seed = seed * 1103515245u + 12345u;
            uint8_t v = uint8_t((x / 16 + y / 12) & 0x3F);
            if (y > kH / 2 && (seed >> 16) % 4 == 0) v = uint8_t(seed >> 24);
            if (format == pixfmt::Indexed8) {
                image->GetRowAddress(y)[x] = v;
            } else {
                uint8_t* p = image->GetRowAddress(y) + x * 3;
                p[0] = v;
                // The product wraps at 256: 63 gives 189, but a noise value of 200 gives 600,
                // stored as 88.
                p[1] = uint8_t(v * 3);
                p[2] = uint8_t(255 - v);
            }
        }
    if (format == pixfmt::Indexed8) {
        image->SetPalette(std::make_unique<CPalette>());
        for (int i = 0; i < 256; ++i) image->GetPalette()->SetColor(i, i, 255 - i, i / 2);
    }
    return image;
}

// One file per reader in the temporary folder, removed at exit.
struct TempFiles {
    // Paths are recorded when they are handed out, before anything is written, so a partly written
    // file is removed too. Removing one that was never created does no harm.
    std::vector<std::string> paths;
    ~TempFiles() {
        for (const auto& p : paths) std::remove(p.c_str());
    }
    std::string Make(const std::string& suffix) {
        paths.push_back((std::filesystem::temp_directory_path() /
                         ("brassy_refbench_" + std::to_string(::getpid()) + suffix))
                            .string());
        return paths.back();
    }
};
TempFiles& Temps() {
    // Being a static, it is destroyed when main returns or std::exit is called, and that is what
    // deletes the files.
    static TempFiles temps;
    return temps;
}

// Writes the picture on the first request for a suffix and returns the same path afterwards, so
// both sides of a pair read one file. The returned reference stays valid as more files are added,
// since a std::map does not move its entries.
const std::string& FileOf(const char* suffix) {
    static std::map<std::string, std::string> files;
    auto it = files.find(suffix);
    if (it != files.end()) return it->second;
    std::string path = Temps().Make(suffix);
    bool ok = false;
    // The suffix alone picks the writer, and anything other than .gif or .bmp is saved as TGA. GIF
    // needs the indexed picture; the other two get 24-bit colour.
    if (std::strcmp(suffix, ".gif") == 0) ok = CFormatGIF::Instance().Save(path, Picture(pixfmt::Indexed8).get());
    else if (std::strcmp(suffix, ".bmp") == 0) ok = CFormatBMP::Instance().Save(path, Picture(pixfmt::RGB24).get());
    else ok = CFormatTGA::Instance().Save(path, Picture(pixfmt::RGB24).get());
    if (!ok) {
        std::fprintf(stderr, "cannot write %s\n", path.c_str());
        // std::exit still runs the destructors of statics, so files made so far are cleaned up.
        std::exit(1);
    }
    return files.emplace(suffix, path).first->second;
}

// ------------------------------------------------------------------ the pairs

std::vector<Pair> Pairs() {
    // Each entry follows one pattern: everything before `return Step` is preparation, and the
    // returned lambda is what gets measured. Data is captured through shared pointers because
    // steps are copied into std::function and must keep their data alive after the set-up has
    // returned.
    std::vector<Pair> pairs;

    pairs.push_back({"40x40 sprite, run list", "CImage::PutImage PUT_AUTO", "SDL colour-key RLE blit",
                     [] {
                         auto page = std::shared_ptr<CDirectXPage>(MakePage());
                         auto sprite = std::make_shared<CImage>(Sprite());
                         sprite->Compress();
                         // `mutable` lets the walker inside the lambda keep its position from one
                         // call to the next.
                         return Step([page, sprite, w = Walker()]() mutable {
                             sprite->PutImage(*page, w.Next(), 200, PUT_AUTO);
                         });
                     },
                     [] {
                         Surface page = MakeSurface(kW, kH, SDL_PIXELFORMAT_RGB565), sprite = SpriteSurface(true);
                         SDL_Rect at{0, 200, 40, 40};
                         SDL_BlitSurface(sprite.get(), nullptr, page.get(), &at);  // builds the RLE data
                         return Step([page, sprite, w = Walker()]() mutable {
                             // SDL_BlitSurface writes the clipped rectangle back into its last
                             // argument, so every draw gets a new one.
                             SDL_Rect r{w.Next(), 200, 40, 40};
                             SDL_BlitSurface(sprite.get(), nullptr, page.get(), &r);
                         });
                     }});

    pairs.push_back({"40x40 sprite, keyed", "CImage::PutImage PUT_TRANSPARENT", "SDL colour-key blit, no RLE",
                     [] {
                         auto page = std::shared_ptr<CDirectXPage>(MakePage());
                         auto sprite = std::make_shared<CImage>(Sprite());
                         // There is no call to Compress here, so the sprite is drawn from its
                         // keyed pixels instead of a run list.
                         return Step([page, sprite, w = Walker()]() mutable {
                             sprite->PutImage(*page, w.Next(), 200, PUT_TRANSPARENT);
                         });
                     },
                     [] {
                         Surface page = MakeSurface(kW, kH, SDL_PIXELFORMAT_RGB565), sprite = SpriteSurface(false);
                         return Step([page, sprite, w = Walker()]() mutable {
                             SDL_Rect r{w.Next(), 200, 40, 40};
                             SDL_BlitSurface(sprite.get(), nullptr, page.get(), &r);
                         });
                     }});

    pairs.push_back({"full-page fill 640x480x16", "CGfxPage::FillBox", "SDL_FillRect",
                     [] {
                         auto page = std::shared_ptr<CDirectXPage>(MakePage());
                         return Step([page, v = uint32_t(0)]() mutable { page->FillBox(0, 0, kW - 1, kH - 1, v++); });
                     },
                     [] {
                         Surface page = MakeSurface(kW, kH, SDL_PIXELFORMAT_RGB565);
                         // A null rectangle means the whole surface, matching the inclusive
                         // corners given to FillBox. The mask keeps the running colour within 16
                         // bits.
                         return Step([page, v = uint32_t(0)]() mutable { SDL_FillRect(page.get(), nullptr, v++ & 0xFFFF); });
                     }});

    pairs.push_back({"full-page block draw", "CImage::PutImage mode 0", "memcpy of the page",
                     [] {
                         auto page = std::shared_ptr<CDirectXPage>(MakePage());
                         auto background = std::make_shared<CImage>(kW, kH, 16);
                         return Step([page, background] { background->PutImage(*page, 0, 0, 0); });
                     },
                     [] {
                         auto from = std::make_shared<std::vector<uint8_t>>(size_t(kW) * kH * 2, 1);
                         auto to = std::make_shared<std::vector<uint8_t>>(size_t(kW) * kH * 2);
                         return Step([from, to] {
                             std::memcpy(to->data(), from->data(), from->size());
                             // Without this the compiler could drop the copy, as nothing reads the
                             // target.
                             benchmark::ClobberMemory();
                         });
                     }});

    pairs.push_back({"full-page block draw, SDL", "CImage::PutImage mode 0", "SDL_BlitSurface",
                     [] {
                         auto page = std::shared_ptr<CDirectXPage>(MakePage());
                         auto background = std::make_shared<CImage>(kW, kH, 16);
                         return Step([page, background] { background->PutImage(*page, 0, 0, 0); });
                     },
                     [] {
                         Surface page = MakeSurface(kW, kH, SDL_PIXELFORMAT_RGB565);
                         Surface background = MakeSurface(kW, kH, SDL_PIXELFORMAT_RGB565);
                         // Both surfaces have the same format and no colour key, which leaves SDL
                         // a plain copy of rows.
                         return Step([page, background] { SDL_BlitSurface(background.get(), nullptr, page.get(), nullptr); });
                     }});

    // Ours copies the source first (the conversion works in place), so it
    // carries one extra page copy the reference does not.
    pairs.push_back({"24->16 conversion 640x480", "copy + CImageData::ConvertSelfTo", "SDL_ConvertSurfaceFormat",
                     [] {
                         auto source = std::make_shared<CImageData>();
                         source->Create(kW, kH, pixfmt::RGB24);
                         const std::vector<uint8_t> bytes = Rgb24Picture();
                         // One copy is enough only while the rows lie without gaps. A row is 640 *
                         // 3 = 1920 bytes, already a multiple of 4, so rounding rows up to 4 bytes
                         // would add none.
                         std::memcpy(source->GetPixels(), bytes.data(), bytes.size());
                         return Step([source] {
                             CImageData image(*source);
                             image.ConvertSelfTo(pixfmt::RGB565);
                             benchmark::DoNotOptimize(image.GetPixels());
                         });
                     },
                     [] {
                         // SDL's BGR24 has the blue byte first in memory.
                         Surface source = MakeSurface(kW, kH, SDL_PIXELFORMAT_BGR24);
                         const std::vector<uint8_t> bytes = Rgb24Picture();
                         // Copied by row because SDL chooses the pitch itself and it may be larger
                         // than the pixels need.
                         for (int y = 0; y < kH; ++y)
                             std::memcpy(static_cast<uint8_t*>(source->pixels) + y * source->pitch, &bytes[size_t(y) * kW * 3],
                                         size_t(kW) * 3);
                         return Step([source] {
                             // SDL returns a new surface on each call, so allocating and freeing
                             // it is part of the reference's time.
                             SDL_Surface* out = SDL_ConvertSurfaceFormat(source.get(), SDL_PIXELFORMAT_RGB565, 0);
                             benchmark::DoNotOptimize(out->pixels);
                             SDL_FreeSurface(out);
                         });
                     }});

    pairs.push_back({"XML parse, 20 KB set file", "CXML::LoadBuffer", "tinyxml2 Parse",
                     [] {
                         auto text = std::make_shared<std::string>(benchdata::MakeSetDescription());
                         return Step([text] {
                             // The document lives for one step, so the time covers building the
                             // tree and tearing it down. The same holds for the tinyxml2 side.
                             CXML doc;
                             benchmark::DoNotOptimize(doc.LoadBuffer(text->data(), unsigned(text->size())));
                         });
                     },
                     [] {
                         auto text = std::make_shared<std::string>(benchdata::MakeSetDescription());
                         return Step([text] {
                             tinyxml2::XMLDocument doc;
                             benchmark::DoNotOptimize(doc.Parse(text->data(), text->size()));
                         });
                     }});

    pairs.push_back({"GIF 640x480 decode", "CFormatGIF::Load", "giflib DGifSlurp",
                     [] {
                         // The file is written during set-up. A step then opens, reads and decodes
                         // it, so file access is in the time of both sides.
                         const std::string path = FileOf(".gif");
                         return Step([path] { benchmark::DoNotOptimize(CFormatGIF::Instance().Load(path)); });
                     },
                     [] {
                         const std::string path = FileOf(".gif");
                         return Step([path] {
                             int error = 0;
                             GifFileType* gif = DGifOpenFileName(path.c_str(), &error);
                             // DGifSlurp decodes all images of the file into memory owned by
                             // `gif`, which DGifCloseFile releases.
                             benchmark::DoNotOptimize(DGifSlurp(gif));
                             DGifCloseFile(gif, &error);
                         });
                     }});

    pairs.push_back({"BMP 640x480x24 decode", "CFormatBMP::Load", "stb_image stbi_load",
                     [] {
                         const std::string path = FileOf(".bmp");
                         return Step([path] { benchmark::DoNotOptimize(CFormatBMP::Instance().Load(path)); });
                     },
                     [] {
                         const std::string path = FileOf(".bmp");
                         return Step([path] {
                             int w = 0, h = 0, n = 0;
                             // The final 0 keeps the file's own channel count, so stb_image does
                             // no extra conversion to another layout.
                             stbi_uc* pixels = stbi_load(path.c_str(), &w, &h, &n, 0);
                             benchmark::DoNotOptimize(pixels);
                             stbi_image_free(pixels);
                         });
                     }});

    pairs.push_back({"TGA 640x480x24 decode", "CFormatTGA::Load", "stb_image stbi_load",
                     [] {
                         const std::string path = FileOf(".tga");
                         return Step([path] { benchmark::DoNotOptimize(CFormatTGA::Instance().Load(path)); });
                     },
                     [] {
                         const std::string path = FileOf(".tga");
                         return Step([path] {
                             int w = 0, h = 0, n = 0;
                             stbi_uc* pixels = stbi_load(path.c_str(), &w, &h, &n, 0);
                             benchmark::DoNotOptimize(pixels);
                             stbi_image_free(pixels);
                         });
                     }});
    return pairs;
}

// Registration, the ratio table and the callgrind dumps all take their names from here. The table
// finds its results by this exact text, so a name built differently elsewhere would silently lose
// its row. An example is "40x40 sprite, keyed | ours: CImage::PutImage PUT_TRANSPARENT".
std::string BenchName(const Pair& pair, const char* side, const char* label) {
    return std::string(pair.what) + " | " + side + ": " + label;
}

// Keeps each run's CPU time per iteration for the ratio table.
class RecordingReporter : public benchmark::ConsoleReporter {
public:
    std::map<std::string, double> cpuNs;
    // The library calls this as results come in. Failed runs and runs without iterations are not
    // recorded, and everything is still passed on for the normal console output. A later run of
    // the same name replaces the earlier one.
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs)
            if (run.iterations > 0 && !run.error_occurred)
                cpuNs[run.benchmark_name()] = run.GetAdjustedCPUTime() *
                                              (1e9 / benchmark::GetTimeUnitMultiplier(run.time_unit));
        ConsoleReporter::ReportRuns(runs);
    }
};

std::string Pretty(double ns) {
    char text[32];
    // The unit is chosen before rounding: 2500 gives "2.5 us" and 1234567 gives "1.23 ms", while
    // 999.6 stays in the last branch and prints as "1000 ns".
    if (ns >= 1e6) std::snprintf(text, sizeof text, "%.2f ms", ns / 1e6);
    else if (ns >= 1e3) std::snprintf(text, sizeof text, "%.1f us", ns / 1e3);
    else std::snprintf(text, sizeof text, "%.0f ns", ns);
    return text;
}

int CountRun(const std::vector<Pair>& pairs, int count, const std::string& only) {
#ifdef BRASSY_CALLGRIND
    for (const Pair& pair : pairs)
        for (int side = 0; side < 2; ++side) {
            // An empty `only` is found at position 0 of any text, so without the option every pair
            // runs.
            if (std::string(pair.what).find(only) == std::string::npos) continue;
            Step step = side == 0 ? pair.oursSetup() : pair.referenceSetup();
            step();  // first use: caches, run lists and RLE data are built outside the count
            // Clears what set-up and the first step have cost, so that the dump below holds just
            // the `count` steps and the small loop around them.
            CALLGRIND_ZERO_STATS;
            for (int i = 0; i < count; ++i) step();
            const std::string name = BenchName(pair, side == 0 ? "ours" : "reference", side == 0 ? pair.ours : pair.reference);
            CALLGRIND_DUMP_STATS_AT(name.c_str());
        }
    return 0;
#else
    (void)pairs;
    (void)count;
    (void)only;
    std::fprintf(stderr, "--count needs the valgrind headers at build time\n");
    return 1;
#endif
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<Pair> pairs = Pairs();
    int count = 0;
    std::string only;
    for (int i = 1; i < argc; ++i) {
        // atoi gives 0 for text that is not a number, which leads to the normal benchmark run
        // below, where the argument is then rejected as unknown.
        if (std::strncmp(argv[i], "--count=", 8) == 0) count = std::atoi(argv[i] + 8);
        if (std::strncmp(argv[i], "--only=", 7) == 0) only = argv[i] + 7;
    }
    // Returns before the benchmark library is initialised, so its own options have no effect in
    // this mode.
    if (count > 0) return CountRun(pairs, count, only);

    for (const Pair& pair : pairs)
        for (int side = 0; side < 2; ++side) {
            const Setup& setup = side == 0 ? pair.oursSetup : pair.referenceSetup;
            benchmark::RegisterBenchmark(BenchName(pair, side == 0 ? "ours" : "reference", side == 0 ? pair.ours : pair.reference).c_str(),
                                         [setup](benchmark::State& state) {
                                             // The library may call this function several times
                                             // while it looks for a suitable iteration count, and
                                             // each call sets up afresh. The clock starts with the
                                             // loop, so neither the set-up nor the first step is
                                             // timed.
                                             Step step = setup();
                                             step();
                                             for (auto _ : state) step();
                                         });
        }
    benchmark::Initialize(&argc, argv);
    // Initialize removes the options it knows from argv. --only without a positive --count is
    // still there at this point and ends the program with 1.
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    RecordingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);

    std::printf("\n%-28s %-36s %12s  %-30s %12s  %s\n", "operation", "ours", "CPU", "reference", "CPU", "ours/ref");
    for (const Pair& pair : pairs) {
        auto o = reporter.cpuNs.find(BenchName(pair, "ours", pair.ours));
        auto r = reporter.cpuNs.find(BenchName(pair, "reference", pair.reference));
        // A filter on the command line or a failed run can leave a side without a time, and such a
        // pair gets no row.
        if (o == reporter.cpuNs.end() || r == reporter.cpuNs.end()) continue;
        std::printf("%-28s %-36s %12s  %-30s %12s  %.2fx\n", pair.what, pair.ours, Pretty(o->second).c_str(),
                    pair.reference, Pretty(r->second).c_str(), o->second / r->second);
    }
    benchmark::Shutdown();
    return 0;
}
