// The brand typeface: making it at start-up (the merged TrueType font with its fallback, beside
// the Latin WOFF2 subset it replaces), the first line in a script it lacks (fontconfig's choice
// and the opening of that face), and laying out names once their faces are known, beside JUCE's
// own face for the same font.
#include "BenchSupport.h"

#include "appkit/FallbackTypeface.h"

namespace
{
juce::MemoryBlock fileData(const char* path)
{
    juce::MemoryBlock data;
    juce::File(path).loadFileAsData(data);
    return data;
}

const juce::MemoryBlock& brandFont()
{
    static const auto data = fileData(TESSALY_BRAND_FONT_FILE);
    return data;
}

const juce::MemoryBlock& latinSubset()
{
    static const auto data = fileData(TESSALY_LATIN_SUBSET_FILE);
    return data;
}

const char* const latinName = "Glassy Twin Reverb On Ten";

// The first character in another script of the whole run: fontconfig reads its configuration
// and its caches once. Registered first, so that it runs in a fresh process.
void BM_FirstFallbackOfTheRun(benchmark::State& state)
{
    for (auto _ : state)
    {
        auto face = velmora::appkit::FallbackTypeface::create(brandFont().getData(), brandFont().getSize());
        benchmark::DoNotOptimize(face->getStringWidth(juce::String::fromUTF8("Ж")));
    }
    tessaly::bench::reportPeakMemory(state);
}
BENCHMARK(BM_FirstFallbackOfTheRun)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_MakeLatinSubsetFace(benchmark::State& state)
{
    for (auto _ : state)
    {
        auto face = juce::Typeface::createSystemTypefaceFor(latinSubset().getData(), latinSubset().getSize());
        benchmark::DoNotOptimize(face->getStringWidth(latinName));
    }
    tessaly::bench::reportPeakMemory(state);
}
BENCHMARK(BM_MakeLatinSubsetFace)->Unit(benchmark::kMicrosecond);

void BM_MakeBrandTypeface(benchmark::State& state)
{
    for (auto _ : state)
    {
        auto face = velmora::appkit::FallbackTypeface::create(brandFont().getData(), brandFont().getSize());
        benchmark::DoNotOptimize(face->getStringWidth(latinName));
    }
    tessaly::bench::reportPeakMemory(state);
}
BENCHMARK(BM_MakeBrandTypeface)->Unit(benchmark::kMicrosecond);

// A fresh typeface meets the name's script for the first time in every iteration.
void BM_FirstNameInAnotherScript(benchmark::State& state, const char* name)
{
    const auto text = juce::String::fromUTF8(name);
    for (auto _ : state)
    {
        auto face = velmora::appkit::FallbackTypeface::create(brandFont().getData(), brandFont().getSize());
        benchmark::DoNotOptimize(face->getStringWidth(text));
    }
    tessaly::bench::reportPeakMemory(state);
}
BENCHMARK_CAPTURE(BM_FirstNameInAnotherScript, russian, "Сладкий звук")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_FirstNameInAnotherScript, japanese, "ギターの音色")->Unit(benchmark::kMillisecond);

// Laying out a name once its faces are known: what every paint of the header pays.
void BM_LayOutName(benchmark::State& state, bool juceFace, const char* name)
{
    const auto face =
        juceFace ? juce::Typeface::createSystemTypefaceFor(brandFont().getData(), brandFont().getSize())
                 : velmora::appkit::FallbackTypeface::create(brandFont().getData(), brandFont().getSize());
    const juce::Font font = juce::Font(face).withHeight(12.0f);
    const auto text = juce::String::fromUTF8(name);
    for (auto _ : state)
    {
        juce::GlyphArrangement line;
        line.addLineOfText(font, text, 0.0f, 0.0f);
        benchmark::DoNotOptimize(line.getNumGlyphs());
    }
    tessaly::bench::reportPeakMemory(state);
}
BENCHMARK_CAPTURE(BM_LayOutName, latin_juce_face, true, latinName);
BENCHMARK_CAPTURE(BM_LayOutName, latin_brand_typeface, false, latinName);
BENCHMARK_CAPTURE(BM_LayOutName, mixed_brand_typeface, false, "Сладкий Lead ギター");
} // namespace
