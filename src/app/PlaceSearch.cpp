#include "app/MainComponent.h"

#include "state/Catalog.h"

namespace ravik::app
{
namespace
{
// One search on the pool's worker. It holds copies of all it needs and reads nothing of the
// editor: its stop flag is set by a newer search and, through the pool's exit signal, by the
// editor's destructor, which waits for it.
class SearchJob final : public juce::ThreadPoolJob, private juce::Thread::Listener
{
public:
    SearchJob(PlaceRequest r, const std::atomic<bool>& editorClosing)
        : juce::ThreadPoolJob("search")
        , request(std::move(r))
        , closing(editorClosing)
    {
        addListener(this);
    }

    ~SearchJob() override { removeListener(this); }

    JobStatus runJob() override
    {
        // A search queued behind a newer one, or left when the editor closed, does no work.
        if (request.stop->load() || closing.load())
            return jobHasFinished;
        const synth::CancelScope cancel(request.stop.get());
        const auto& table = synth::parseTable();
        const auto progress =
            [editor = request.editor, alive = request.alive](const synth::Place& place, double score)
        {
            juce::MessageManager::callAsync([point = PlacePoint{editor, alive, place, score}]
                                            { MainComponent::showSearchPoint(point); });
        };
        const auto& s = request.s;
        const auto place = s.micA.on && s.micB.on ? synth::quietPlaceForB(table, s, progress, request.refine)
                                                  : synth::smoothPlaceForMic(table, s, 16384, progress);
        // Posted also when stopped: the marks still fade.
        juce::MessageManager::callAsync(
            [result = PlaceResult{request.editor, request.alive, s, place, request.serial}]
            { MainComponent::applyFoundPlace(result); });
        return jobHasFinished;
    }

private:
    void exitSignalSent() override { request.stop->store(true); }

    PlaceRequest request;
    const std::atomic<bool>& closing;
};

// The panel holds places as floats, and the FIND button searches the panel's setting: right
// after a preset or the Default is applied, the setting's doubles (-0.3) and the panel's
// (-0.30000001) differ without the microphone having moved. Equal at the panel's precision
// is equal; any move the panel can make is not.
bool same(double a, double b)
{
    return static_cast<float>(a) == static_cast<float>(b);
}

bool samePlace(const State::Mic& a, const State::Mic& b)
{
    return a.on == b.on && a.model == b.model && same(a.x, b.x) && same(a.y, b.y) &&
           same(a.distance, b.distance) && same(a.angle, b.angle);
}
} // namespace

void MainComponent::findPlace(const State& s, bool refine)
{
    // A newer search makes the running one pointless: its result could only be dropped or be
    // overtaken, and every render queued behind it would wait for it.
    if (searchStop != nullptr)
        searchStop->store(true);
    searchStop = std::make_shared<std::atomic<bool>>(false);
    PlaceRequest request{this, alive, s, refine, ++searchSerial, searchStop};
    pool.addJob(new SearchJob(std::move(request), closing), true);
}

void MainComponent::showSearchPoint(PlacePoint point)
{
    const auto token = point.alive.lock();
    if (token == nullptr)
        return;
    auto& e = *point.editor;
    const CatalogScope scope(e.picker.currentCatalog());
    // The panel wipes the previous search's marks at the first report and merges reports at
    // one x, y (candidates that differ only in distance) keeping the better score.
    e.picker.model().addTrailPoint(static_cast<float>(point.place.x), static_cast<float>(point.place.y),
                                   static_cast<float>(point.score));
}

void MainComponent::applyFoundPlace(PlaceResult result)
{
    const auto token = result.alive.lock();
    if (token == nullptr)
        return;
    auto& e = *result.editor;
    e.picker.model().endSearch();
    // A search stopped by a newer one returns the best of what it scored so far.
    if (result.serial != e.searchSerial)
        return;

    const auto& now = e.state;
    const auto& searched = result.searched;
    const bool bothSearched = searched.micA.on && searched.micB.on;
    const bool useB = bothSearched || !searched.micA.on;
    const auto& micNow = useB ? now.micB : now.micA;
    const auto& micSearched = useB ? searched.micB : searched.micA;
    const bool bothNow = now.micA.on && now.micB.on;
    if (now.box != searched.box || !samePlace(micNow, micSearched) || bothNow != bothSearched)
        return;

    auto t = now;
    auto& mic = useB ? t.micB : t.micA;
    mic.x = result.place.x;
    mic.y = result.place.y;
    mic.distance = result.place.distance;
    if (bothSearched)
        t.shift = result.place.shift;
    e.applyState(t);
}
} // namespace ravik::app
