// GIF decoding and encoding of a screen-sized picture.

#include "graphics/GifReader.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace {

// Measures GIF work at two levels: loading a whole file from disk, and the LZW coder alone on
// pixels in memory. Picture makes the same image in each run, and Indexes flattens it into the
// plain run of bytes that the coder takes. Throughput is counted in pixels, so the three results
// can be compared directly.
constexpr int kWidth = 640, kHeight = 480;

// A picture like the game's: flat areas and gradients with some noise.
CContextDescriptor Picture() {
    CContextDescriptor image;
    image.Create(kWidth, kHeight, pixfmt::Indexed8);
    uint32_t seed = 12345;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            // The fixed start value and wrapping 32-bit arithmetic repeat the same noise in every
            // run, so file size and timings stay comparable.
            seed = seed * 1103515245u + 12345u;
            // Blocks of 16 × 12 pixels share one index. The sum reaches 39 + 39 = 78 in the last
            // corner, which the mask wraps to 14.
            uint8_t v = uint8_t((x / 16 + y / 12) & 0x3F);
            // About a quarter of the pixels below the middle become noise, which breaks up the
            // long repeats that LZW packs well.
            if (y > kHeight / 2 && (seed >> 16) % 4 == 0) v = uint8_t(seed >> 24);
            image.GetRowAddress(y)[x] = v;
        }
    for (int i = 0; i < 256; ++i) image.GetPalette()->SetColor(i, i, 255 - i, i / 2);
    return image;
}

std::vector<uint8_t> Indexes(const CContextDescriptor& image) {
    std::vector<uint8_t> out;
    for (int y = 0; y < image.GetHeight(); ++y)
        out.insert(out.end(), image.GetRowAddress(y), image.GetRowAddress(y) + image.GetWidth());
    // Rows are copied by width, so padding between them would not reach the coder.
    return out;
}

void BM_GifLoad640x480(benchmark::State& state) {
    const CContextDescriptor image = Picture();
    const std::string path =
        (std::filesystem::temp_directory_path() / ("kestrel_gifbench_" + std::to_string(::getpid()) + ".gif")).string();
    if (!CFormatGIF::Instance().Save(path, &image)) {
        state.SkipWithError("cannot write the picture");
        return;
    }
    for (auto _ : state) {
        auto sequence = CFormatGIF::Instance().Load(path);
        benchmark::DoNotOptimize(sequence);
    }
    std::remove(path.c_str());
    state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}
BENCHMARK(BM_GifLoad640x480)->Unit(benchmark::kMillisecond);

void BM_LzwDecode640x480(benchmark::State& state) {
    const std::vector<uint8_t> pixels = Indexes(Picture());
    // The 8 must match the one given to DecodeLzw below, as both sides start from the same code
    // size.
    const std::vector<uint8_t> codes = gif::EncodeLzw(pixels.data(), pixels.size(), 8);
    std::vector<uint8_t> out(pixels.size());
    for (auto _ : state) {
        gif::DecodeLzw(codes.data(), codes.size(), 8, out);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}
BENCHMARK(BM_LzwDecode640x480)->Unit(benchmark::kMillisecond);

void BM_LzwEncode640x480(benchmark::State& state) {
    const std::vector<uint8_t> pixels = Indexes(Picture());
    for (auto _ : state) {
        auto codes = gif::EncodeLzw(pixels.data(), pixels.size(), 8);
        benchmark::DoNotOptimize(codes);
    }
    state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}
BENCHMARK(BM_LzwEncode640x480)->Unit(benchmark::kMillisecond);

}  // namespace
