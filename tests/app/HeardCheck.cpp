// What a recording of the program's output was played through. Given the recording, the riff
// it plays and candidate settings, prints for each candidate how well the riff convolved
// (circularly: the riff loops) with that setting's IR explains the recording: the recording is
// cut into windows, each gets its best normalised correlation over every offset into the loop,
// and the median over the windows is printed. A cycle that JACK's dummy driver drops on a busy
// machine shifts everything after it, so each window finds its own offset, and the few windows
// a dropout spoils do not move the median. "dry" stands for the riff itself.
//
//   heard_check recording.wav riff.flac dry default factory:0 ...
#include "state/Catalog.h"
#include "state/PresetText.h"
#include "state/Presets.h"
#include "synth/CabSynth.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdio>
#include <iostream>
#include <optional>

namespace
{
using Spectrum = std::vector<std::complex<double>>;

std::vector<float> readMono(const juce::File& file, double& rate)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader(formats.createReaderFor(file));
    if (reader == nullptr || reader->lengthInSamples <= 0)
        return {};
    rate = reader->sampleRate;
    juce::AudioBuffer<float> buffer(1, static_cast<int>(reader->lengthInSamples));
    reader->read(&buffer, 0, buffer.getNumSamples(), 0, true, false);
    return {buffer.getReadPointer(0), buffer.getReadPointer(0) + buffer.getNumSamples()};
}

std::size_t transformSize(std::size_t n)
{
    std::size_t size = 1;
    while (size < n)
        size <<= 1;
    return size;
}

Spectrum transform(const std::vector<double>& x, std::size_t size)
{
    Spectrum s(size);
    for (std::size_t i = 0; i < x.size() && i < size; ++i)
        s[i] = x[i];
    ravik::synth::fft(s, false);
    return s;
}

// One period of the looping riff convolved with the IR.
std::vector<double> loopThrough(const std::vector<double>& riff, const std::vector<float>& ir)
{
    const std::size_t n = riff.size();
    std::vector<double> twice(riff);
    twice.insert(twice.end(), riff.begin(), riff.end());
    const std::size_t size = transformSize(2 * n + ir.size());
    auto a = transform(twice, size);
    const auto b = transform(std::vector<double>(ir.begin(), ir.end()), size);
    for (std::size_t i = 0; i < size; ++i)
        a[i] *= b[i];
    ravik::synth::fft(a, true);
    std::vector<double> out(n);
    for (std::size_t i = 0; i < n; ++i)
        out[i] = a[n + i].real(); // the second period has the first one's tail in it
    return out;
}

// The looping `expected` laid out once for every window: one period and a window's worth more,
// its spectrum and its running energy.
struct Loop
{
    std::vector<double> extended;
    std::vector<double> energy;
    Spectrum spectrum;
    std::size_t period = 0;
};

Loop layOut(const std::vector<double>& expected, std::size_t window)
{
    Loop loop;
    loop.period = expected.size();
    loop.extended = expected;
    loop.extended.insert(loop.extended.end(), expected.begin(),
                         expected.begin() + static_cast<long>(std::min(window, loop.period)));
    loop.energy.assign(loop.extended.size() + 1, 0.0);
    for (std::size_t i = 0; i < loop.extended.size(); ++i)
        loop.energy[i + 1] = loop.energy[i] + loop.extended[i] * loop.extended[i];
    loop.spectrum = transform(loop.extended, transformSize(loop.extended.size() + window));
    return loop;
}

// The largest correlation of `heard` with any stretch of the loop.
double bestCorrelation(const std::vector<double>& heard, const Loop& loop)
{
    const std::size_t n = heard.size(), size = loop.spectrum.size();
    auto e = transform(heard, size);
    for (std::size_t i = 0; i < size; ++i)
        e[i] = loop.spectrum[i] * std::conj(e[i]);
    ravik::synth::fft(e, true);

    double heardEnergy = 0.0;
    for (const double v : heard)
        heardEnergy += v * v;
    double best = 0.0;
    for (std::size_t k = 0; k + n <= loop.extended.size() && k < loop.period; ++k)
    {
        const double norm = std::sqrt(heardEnergy * (loop.energy[k + n] - loop.energy[k]));
        if (norm > 0.0)
            best = std::max(best, e[k].real() / norm);
    }
    return best;
}

double medianWindowCorrelation(const std::vector<double>& heard, const std::vector<double>& expected)
{
    constexpr std::size_t windows = 8;
    const std::size_t window = heard.size() / windows;
    const auto loop = layOut(expected, window);
    std::vector<double> scores;
    for (std::size_t w = 0; w < windows; ++w)
    {
        const auto from = heard.begin() + static_cast<long>(w * window);
        scores.push_back(bestCorrelation(std::vector<double>(from, from + static_cast<long>(window)), loop));
    }
    std::sort(scores.begin(), scores.end());
    return 0.5 * (scores[windows / 2 - 1] + scores[windows / 2]);
}

std::optional<ravik::State> settingNamed(const std::string& name)
{
    if (name == "default")
        return ravik::defaultPresetState();
    if (name.rfind("factory:", 0) == 0)
    {
        const auto& presets = ravik::app::factoryPresets();
        const auto index = static_cast<std::size_t>(std::stoi(name.substr(8)));
        if (index < presets.size())
            return ravik::stateFromPresetText(presets[index].text.toStdString());
    }
    return std::nullopt;
}
} // namespace

int main(int argc, char* argv[])
{
    if (argc < 4)
    {
        std::cerr << "usage: heard_check recording.wav riff.flac candidate...\n";
        return 2;
    }
    double heardRate = 0.0, riffRate = 0.0;
    const auto recording = readMono(juce::File(argv[1]), heardRate);
    const auto riffSamples = readMono(juce::File(argv[2]), riffRate);
    if (recording.empty() || riffSamples.empty() || heardRate != 48000.0 || riffRate != 48000.0)
    {
        std::cerr << "heard_check: the recording and the riff must be readable 48 kHz files\n";
        return 2;
    }
    const std::vector<double> heard(recording.begin(), recording.end());
    const std::vector<double> riff(riffSamples.begin(), riffSamples.end());
    const ravik::CatalogScope scope(&ravik::guitarCatalog());
    for (int i = 3; i < argc; ++i)
    {
        const std::string name = argv[i];
        std::vector<double> expected = riff;
        if (name != "dry")
        {
            const auto setting = settingNamed(name);
            if (!setting)
            {
                std::cerr << "heard_check: no setting " << name << "\n";
                return 2;
            }
            ravik::synth::PairRenderer renderer;
            const auto parts = renderer.mixed(ravik::synth::parseTable(), setting->box,
                                              ravik::synth::Pair(*setting), 16384, 48000.0);
            expected = loopThrough(riff, parts.mix);
        }
        std::printf("%s %.4f\n", name.c_str(), medianWindowCorrelation(heard, expected));
    }
    return 0;
}
