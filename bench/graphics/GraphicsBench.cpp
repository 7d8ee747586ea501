// Speed of the drawing paths the game uses every frame, against a plain
// memcpy of the same bytes.

#include "graphics/GfxPage.h"
#include "graphics/Image.h"
#include "graphics/ImageData.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

namespace {

// Times fills, image draws and pixel format conversions on a headless 640 × 480 page of 16 bits.
// Each benchmark builds its page, sprite or picture before the loop, so set-up stays out of the
// time. The draws end an iteration with ClobberMemory, which makes the compiler treat the written
// pixels as read. The full-page cases and the conversions report bytes per second, which sets them
// beside the memcpy case.
constexpr int kW = 640, kH = 480;
constexpr uint32_t kKey = 0xF81F;

std::unique_ptr<CDirectXPage> MakePage() {
    platform::UseHeadless();
    auto page = std::make_unique<CDirectXPage>();
    page->Create(kW, kH, 16);
    return page;
}

// A round 40 × 40 sprite: opaque disc, key corners.
CImage Sprite(int depth) {
    CImage sprite(40, 40, depth, 0, kKey);
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 40; ++x) {
            const int dx = x - 20, dy = y - 20;
            // The test is strict, so (0, 20), with a squared distance of exactly 400, is still
            // key. The largest colour is below 0x1234 + 39 * 7 + 39 = 0x136C, so no disc pixel can
            // equal the key by accident.
            const uint32_t v = dx * dx + dy * dy < 400 ? uint32_t(0x1234 + x * 7 + y) : kKey;
            pix::Write16(sprite.GetData() + y * sprite.GetRowSize() + x * 2, v);
        }
    return sprite;
}

void BM_Convert24To16(benchmark::State& state) {
    CImageData source;
    source.Create(kW, kH, pixfmt::RGB24);
    for (size_t i = 0; i < source.GetSize(); ++i) source.GetPixels()[i] = uint8_t(i * 13);
    for (auto _ : state) {
        state.PauseTiming();
        // ConvertSelfTo changes the image in place, so each iteration needs a fresh copy, made
        // while the clock is paused.
        CImageData image(source);
        state.ResumeTiming();
        image.ConvertSelfTo(pixfmt::RGB565);
        benchmark::DoNotOptimize(image.GetPixels());
    }
    state.SetBytesProcessed(state.iterations() * int64_t(kW) * kH * 3);
}
BENCHMARK(BM_Convert24To16);

void BM_Convert16To16WithKey(benchmark::State& state) {
    CImageData source;
    source.Create(kW, kH, pixfmt::ARGB1555);
    for (size_t i = 0; i < source.GetSize(); ++i) source.GetPixels()[i] = uint8_t(i * 13);
    for (auto _ : state) {
        state.PauseTiming();
        CImageData image(source);
        state.ResumeTiming();
        image.ConvertSelfTo(pixfmt::ARGB1555, 0, true, 0xFF00FF);
        benchmark::DoNotOptimize(image.GetPixels());
    }
    state.SetBytesProcessed(state.iterations() * int64_t(kW) * kH * 2);
}
BENCHMARK(BM_Convert16To16WithKey);

void BM_FillBoxFullPage(benchmark::State& state) {
    auto page = MakePage();
    uint32_t value = 0;
    for (auto _ : state) {
        // The corners are inclusive, hence kW - 1 and kH - 1 for the whole page.
        page->FillBox(0, 0, kW - 1, kH - 1, value++);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * int64_t(page->GetPitch()) * kH);
}
BENCHMARK(BM_FillBoxFullPage);

void BM_SpriteKeyed(benchmark::State& state) {
    auto page = MakePage();
    CImage sprite = Sprite(page->GetDepth());
    int x = 0;
    for (auto _ : state) {
        sprite.PutImage(*page, x, 200, PUT_TRANSPARENT);
        // 37 and 600 share no factor, so x takes all 600 places before repeating. The largest,
        // 599, still leaves room for the 40 columns.
        x = (x + 37) % (kW - 40);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_SpriteKeyed);

void BM_SpriteRunList(benchmark::State& state) {
    auto page = MakePage();
    CImage sprite = Sprite(page->GetDepth());
    // The run list is built once here, so the loop times only the drawing from it.
    sprite.Compress();
    int x = 0;
    for (auto _ : state) {
        sprite.PutImage(*page, x, 200, PUT_AUTO);
        x = (x + 37) % (kW - 40);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_SpriteRunList);

void BM_BlockFullPage(benchmark::State& state) {
    auto page = MakePage();
    CImage background(kW, kH, page->GetDepth());
    for (auto _ : state) {
        background.PutImage(*page, 0, 0, 0);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * int64_t(kW) * kH * 2);
}
BENCHMARK(BM_BlockFullPage);

void BM_Blend50FullPage(benchmark::State& state) {
    auto page = MakePage();
    CImage overlay(kW, kH, page->GetDepth(), 0, kKey);
    // Even offsets hold even bytes, and the key's low byte 0x1F is odd, so no pixel matches the
    // key and the whole page is blended.
    for (size_t i = 0; i < overlay.GetDataSize(); ++i) overlay.GetData()[i] = uint8_t(i * 7);
    for (auto _ : state) {
        overlay.PutImage(*page, 0, 0, PUT_TRANSPARENT | PUT_BLEND50);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * int64_t(kW) * kH * 2);
}
BENCHMARK(BM_Blend50FullPage);

void BM_MemcpyFullPage(benchmark::State& state) {
    std::vector<uint8_t> from(size_t(kW) * kH * 2, 1), to(size_t(kW) * kH * 2);
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), from.size());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * int64_t(from.size()));
}
BENCHMARK(BM_MemcpyFullPage);

}  // namespace
