#pragma once

// What a prepared plug-in plays, read from its output: an impulse through it once the IR it
// was last handed has crossfaded in, against the IR of a setting rendered here on its own
// and levelled as the convolver levels it.

#include "audio/Convolver.h"
#include "state/Catalog.h"
#include "synth/CabSynth.h"
#include "support/MessagePump.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

namespace tessaly::test
{
constexpr int heardLength = 16384;

// Which IR of a setting: the mix, or one microphone's share alone.
enum class Share
{
    mix,
    a,
    b
};

// The IR of `s` as a plug-in at 48 kHz plays it: rendered, normalised, times its loudness gain.
inline std::vector<float> playedIr(const ravik::State& s, Share share = Share::mix)
{
    const ravik::CatalogScope guitar(&ravik::guitarCatalog());
    ravik::synth::PairRenderer renderer;
    auto parts = renderer.mixed(ravik::synth::parseTable(), s.box, ravik::synth::Pair(s), heardLength, 48000.0);
    auto& ir = share == Share::mix ? parts.mix : share == Share::a ? parts.a : parts.b;
    const float gain = share == Share::mix ? parts.mixGain : share == Share::a ? parts.aGain : parts.bGain;
    ravik::app::Convolver reference;
    reference.rate = 48000.0;
    const float level = reference.normalisationGain({ir}, static_cast<int>(ir.size())) * gain;
    for (auto& x : ir)
        x *= level;
    return ir;
}

// The largest difference between what was heard and an IR, silence after its end, as a
// share of the IR's peak; 1 when less was heard than the IR is long.
inline float mismatch(const std::vector<float>& heard, const std::vector<float>& expected)
{
    if (heard.size() < expected.size() || expected.empty())
        return 1.0f;
    float peak = 0.0f, worst = 0.0f;
    for (std::size_t i = 0; i < heard.size(); ++i)
    {
        const float want = i < expected.size() ? expected[i] : 0.0f;
        peak = std::max(peak, std::abs(want));
        worst = std::max(worst, std::abs(heard[i] - want));
    }
    return peak > 0.0f ? worst / peak : 1.0f;
}

// Channel 0's answer to an impulse on both channels after a silent block long enough to
// clear what came before. `process` runs one stereo block of `heardLength` samples.
inline std::vector<float> impulseAnswer(const std::function<void(juce::AudioBuffer<float>&)>& process)
{
    juce::AudioBuffer<float> buffer(2, heardLength);
    buffer.clear();
    process(buffer);
    buffer.clear();
    buffer.setSample(0, 0, 1.0f);
    buffer.setSample(1, 0, 1.0f);
    process(buffer);
    return {buffer.getReadPointer(0), buffer.getReadPointer(0) + heardLength};
}

// Plays silence and runs the message loop (the timers hand pending IRs over, restore renders
// arrive) until the plug-in answers with `expected` or the time is up; the last answer. `idle`
// runs between tries: the test's message loop by default, a CLAP host's, or only a pause
// where the plug-in runs a message thread of its own.
inline std::vector<float> waitUntilHeard(const std::function<void(juce::AudioBuffer<float>&)>& process,
                                         const std::vector<float>& expected,
                                         const std::function<void()>& idle = [] { pumpFor(30); },
                                         int timeoutMs = 15000)
{
    const auto end = juce::Time::getMillisecondCounterHiRes() + timeoutMs;
    for (;;)
    {
        auto heard = impulseAnswer(process);
        if (mismatch(heard, expected) < 1e-4f || juce::Time::getMillisecondCounterHiRes() >= end)
            return heard;
        idle();
    }
}

// Whether the plug-in comes to play `expected` in the time given.
inline bool comesToPlay(const std::function<void(juce::AudioBuffer<float>&)>& process,
                        const std::vector<float>& expected, const std::function<void()>& idle = [] { pumpFor(30); },
                        int timeoutMs = 15000)
{
    return mismatch(waitUntilHeard(process, expected, idle, timeoutMs), expected) < 1e-4f;
}
} // namespace tessaly::test
