// Reading and writing a set description of about 20 KB, the largest XML file
// the game loads at start-up.

#include <string>

#include <benchmark/benchmark.h>

#include "util/XML.h"
#include "SetDescription.h"

namespace {

// The text is built on the first call and kept until exit; each benchmark fetches it before its
// loop, so generating it is never timed.
const std::string& SetText()
{
    static const std::string text = benchdata::MakeSetDescription();
    return text;
}

void BM_ParseSetDescription(benchmark::State& state)
{
    const std::string& text = SetText();
    for (auto _ : state) {
        // A fresh document each pass, so building and destroying the tree count towards the time
        // along with the parse and the lookup.
        CXML doc;
        bool ok = doc.LoadBuffer(text.data(), static_cast<unsigned>(text.size()));
        benchmark::DoNotOptimize(ok);
        benchmark::DoNotOptimize(doc.FindElement("Sound"));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_ParseSetDescription);

void BM_WriteSetDescription(benchmark::State& state)
{
    const std::string& text = SetText();
    CXML doc;
    doc.LoadBuffer(text.data(), static_cast<unsigned>(text.size()));
    // Parsing is done by now; the loop times only ToString and the freeing of its string.
    for (auto _ : state) {
        std::string out = doc.ToString();
        benchmark::DoNotOptimize(out.data());
    }
    // The rate counts the bytes of the source text, not the length of what ToString returned.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_WriteSetDescription);

void BM_WalkChildren(benchmark::State& state)
{
    const std::string& text = SetText();
    CXML doc;
    doc.LoadBuffer(text.data(), static_cast<unsigned>(text.size()));
    CXMLElement* set = doc.FindElement("Set");
    for (auto _ : state) {
        int n = 0;
        for (CXMLElement* e = set->FirstChild(); e; e = e->NextSibling())
            n += static_cast<int>(e->GetAttribute("Name").size());
        // The sum depends on each child's Name, so the compiler cannot drop the walk.
        benchmark::DoNotOptimize(n);
    }
}
BENCHMARK(BM_WalkChildren);

}  // namespace
