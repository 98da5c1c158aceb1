#include "app/MainComponent.h"

namespace ravik::app
{
namespace
{
constexpr double renderRate = MainComponent::renderRate;

// One request on the pool's worker. It reads nothing of the editor but the generation
// counter, the cancel flag and the renderer, all of which the editor keeps until the pool is
// empty; the result goes back by value.
class RenderJob final : public juce::ThreadPoolJob
{
public:
    RenderJob(MainComponent* e, std::atomic<int>& latest, std::atomic<bool>& cancel, synth::PairRenderer& r,
              RenderResult request, bool shortRender, synth::WavInfo wavInfo)
        : juce::ThreadPoolJob("render")
        , editorGeneration(latest)
        , closing(cancel)
        , renderer(r)
        , result(std::move(request))
        , cabinetChanged(shortRender)
        , info(std::move(wavInfo))
    {
        result.editor = e;
    }

    JobStatus runJob() override
    {
        if (editorGeneration.load() != result.generation)
            return jobHasFinished;
        const synth::CancelScope cancel(&closing);
        const auto& table = synth::parseTable();
        const synth::Pair pair(result.state);
        // A drag of a cabinet or microphone control renders short; an EQ-only preview and every
        // commit render the full length.
        const std::size_t length = cabinetChanged ? 8192 : 16384;
        result.parts = renderer.mixed(table, result.state.box, pair, length, renderRate);
        // Only a commit's file can be downloaded.
        if (!result.preview)
            result.wav = synth::writeWav(result.parts.mix, static_cast<int>(renderRate), 24, &info);
        juce::MessageManager::callAsync([posted = std::make_shared<RenderResult>(std::move(result))]
                                        { MainComponent::applyRender(std::move(*posted)); });
        return jobHasFinished;
    }

private:
    std::atomic<int>& editorGeneration;
    std::atomic<bool>& closing;
    synth::PairRenderer& renderer;
    RenderResult result;
    bool cabinetChanged = false;
    synth::WavInfo info;
};
} // namespace

void MainComponent::render(const State& s, bool preview)
{
    const int g = generation.fetch_add(1) + 1;
    State key = s;
    key.eq = State::Eq{};
    const bool cabinetChanged = preview && !(key == lastCabinet);
    lastCabinet = key;
    RenderResult request;
    request.alive = alive;
    request.generation = g;
    request.state = s;
    request.preview = preview;
    pool.addJob(new RenderJob(this, generation, closing, renderer, std::move(request), cabinetChanged,
                              preview ? synth::WavInfo{} : wavInfo(s)),
                true);
}

void MainComponent::applyRender(RenderResult result)
{
    const auto token = result.alive.lock();
    if (token == nullptr)
        return;
    auto& e = *result.editor;
    // A preview may show while newer requests wait, as long as nothing newer has been shown; a
    // commit shows only while it is the newest request.
    const bool stale =
        result.preview ? e.shownGeneration >= result.generation : e.generation.load() != result.generation;
    if (stale)
        return;
    e.shownGeneration = result.generation;
    e.shownPreview = result.preview;

    auto& parts = result.parts;
    // The curve keeps the EQ's overall boost or cut visible.
    auto curve = synth::responseCurveWithEq(synth::quantize24(parts.mix), renderRate, result.state.eq);
    auto pair = synth::combCurve(parts.a, parts.b, renderRate);
    auto previous = e.lastCurve;

    e.irMix = std::move(parts.mix);
    e.irA = std::move(parts.a);
    e.irB = std::move(parts.b);
    e.gainMix = parts.mixGain;
    e.gainA = parts.aGain;
    e.gainB = parts.bGain;
    e.sendListenIr();
    e.repaintBar();

    if (!result.preview)
    {
        e.lastWav.replaceAll(result.wav.data(), result.wav.size());
        e.lastCurve = curve;
    }
    const CatalogScope scope(e.picker.currentCatalog());
    e.picker.setResponse(std::move(curve), std::move(previous), std::move(pair));
}

void MainComponent::sendListenIr()
{
    const bool bothShares = !irA.empty() && !irB.empty();
    const std::vector<float>* ir = &irMix;
    float gain = gainMix;
    const bool bypass = bypassA && bypassB;
    if (!bypass && bothShares && bypassA)
    {
        ir = &irB;
        gain = gainB;
    }
    else if (!bypass && bothShares && bypassB)
    {
        ir = &irA;
        gain = gainA;
    }
    if (!ir->empty())
        sound().setIr(*ir, renderRate, gain);
    sound().setBypass(bypass);
}

void MainComponent::listenClicked(int button)
{
    const bool bothShares = !irA.empty() && !irB.empty();
    if (button == 0 && bothShares)
        bypassA = !bypassA;
    else if (button == 1 && bothShares)
        bypassB = !bypassB;
    else if (button == 2)
        bypassA = bypassB = !(bypassA && bypassB);
    else
        return;
    sendListenIr();
    repaintBar();
}
} // namespace ravik::app
