/*
 * Looks for better microphone places by rendering the cabinet at many candidates and scoring each
 * result. One search moves microphone A to reduce the deepest pit in its response; the other moves
 * and shifts microphone B so that the two microphones cancel least when summed, first on a coarse
 * grid and then around the best finds. Candidates are shared out among workers that each write
 * only their own result slots, and the choice is made on the calling thread once all have been
 * joined. A slot left by a cancel, a silent render or the deadline keeps the unscored mark and is
 * passed over. With nothing scored, the microphone's own place is returned.
 */
#include "synth/Search.h"

#include "synth/Cab.h"
#include "synth/CabSynth.h"
#include "synth/Curves.h"
#include "synth/Dip.h"
#include "synth/Pair.h"
#include "synth/PairRenderer.h"
#include "synth/Spectral.h"
#include "synth/Wav.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <future>
#include <numbers>
#include <optional>
#include <thread>

namespace ravik::synth
{
namespace
{
// Marks a result slot that was never filled. Real scores are zero or moderately negative, so
// isScored can use a limit a little above this value instead of testing for equality.
constexpr double unscored = -1e30;
constexpr double searchRate = 48000.0;

bool isScored(double score)
{
    return score > -1e29;
}

std::size_t workerCount(std::size_t asked)
{
    // hardware_concurrency may return 0 when the count is unknown; the clamp then leaves one
    // worker.
    const std::size_t n = asked != 0 ? asked : std::thread::hardware_concurrency();
    return std::clamp<std::size_t>(n, 1, 32);
}

// Candidate i goes to worker i mod W; worker 0 is the calling thread. Each task carries
// the caller's cancel pointer, since the pointer is per thread. Every task is joined
// before this returns, whatever happens.
template <typename Body>
void forEachCandidate(std::size_t count, std::size_t workers, const Body& body)
{
    const auto* flag = cancelFlag;
    auto run = [&](std::size_t first)
    {
        for (std::size_t i = first; i < count; i += workers)
        {
            if (isCancelled(flag))
                return;
            body(i);
        }
    };
    // The tasks hold a reference to run, so they must end before it does. If run(0) throws, the
    // futures' destructors still wait for them, because they come from std::async and this vector
    // is destroyed before run.
    std::vector<std::future<void>> tasks;
    // No task is started without a candidate: 3 candidates and 8 workers make two tasks beside the
    // calling thread.
    for (std::size_t w = 1; w < std::min(workers, count); ++w)
        tasks.push_back(std::async(std::launch::async,
                                   [&run, w, flag]
                                   {
                                       // The candidate bodies and render read the thread's own
                                       // cancelFlag, so without this scope a cancel would not
                                       // reach the renders on this worker.
                                       const CancelScope scope(flag);
                                       run(w);
                                   }));
    run(0);
    for (auto& task : tasks)
        task.get();
}

std::vector<float> toFloat(const std::vector<double>& ir)
{
    return {ir.begin(), ir.end()};
}

// The setup is a copy, so everything but the position carries over. The place's shift is not
// applied here.
MicSetup movedTo(MicSetup setup, const Place& place)
{
    setup.x = place.x;
    setup.y = place.y;
    setup.distance = place.distance;
    return setup;
}
} // namespace

// Tries up to 125 places around microphone A and returns the nearest one whose pit stays out of
// the red, or failing that the one with the shallowest pit. The returned shift is always 0. An
// unknown cabinet or a length that is no transform size gives the present place without a search.
Place smoothPlaceForMic(const Table& table, const State& s, std::size_t length, const PlaceProgress& progress,
                        std::size_t workers, SearchCounts* counts)
{
    // Reset before the early returns, so the caller does not read counts from an earlier search.
    if (counts != nullptr)
        *counts = {};
    const MicSetup mic = Pair(s).a;
    const Place own{mic.x, mic.y, mic.distance, 0.0};
    if (!hasCabinet(table, s.box) || !isTransformSize(length))
        return own;

    // Scoring starts 3 dB below the red limit and costs 10 per dB, so a pit exactly at the limit
    // scores -30. With a limit of 3 dB, a 2 dB pit scores -20 and a 4 dB pit -40.
    const double threshold = number(resolve(table, s.box + " cap", 0), "pit_red_db", 3.0) - 3.0;

    std::vector<Place> candidates;
    const double steps[] = {-0.3, -0.15, 0.0, 0.15, 0.3};
    const double factors[] = {0.6, 0.8, 1.0, 1.25, 1.6};
    for (double dx : steps)
        for (double dy : steps)
            for (double k : factors)
            {
                const Place c{mic.x + dx, mic.y + dy, std::clamp(k * mic.distance, 0.01, 0.3), 0.0};
                // Beyond 1.1 radii the microphone leaves the speaker it is meant to hear.
                if (std::hypot(c.x, c.y) > 1.1)
                    continue;
                // The clamp can fold several distances into one: from 0.25 m the factors 1.25 and
                // 1.6 both end at 0.3 m, and the place would be rendered twice.
                const bool repeated = std::any_of(candidates.begin(), candidates.end(),
                                                  [&](const Place& p)
                                                  {
                                                      return std::abs(p.x - c.x) <= 1e-9 &&
                                                             std::abs(p.y - c.y) <= 1e-9 &&
                                                             std::abs(p.distance - c.distance) <= 1e-9;
                                                  });
                if (!repeated)
                    candidates.push_back(c);
            }

    std::vector<double> scores(candidates.size(), unscored);
    forEachCandidate(candidates.size(), workerCount(workers),
                     [&](std::size_t i)
                     {
                         const Place& c = candidates[i];
                         // One thread per render, since the candidates already run in parallel.
                         const auto ir = render(cabFor(table, s.box, movedTo(mic, c), searchRate), length, 1);
                         // A render cut short has missing bins: its curve says nothing about the place.
                         if (isCancelled(cancelFlag))
                             return;
                         const Curve curve = responseCurve(quantize24(toFloat(ir)), searchRate);
                         // A silent place has no curve, and no curve is no evidence of a smooth one.
                         if (curve.empty())
                             return;
                         const auto depths = pitDepths(curve);
                         const double deepest = *std::max_element(depths.begin(), depths.end());
                         const double score = -10.0 * std::max(0.0, deepest - threshold);
                         scores[i] = score;
                         // This runs on the worker threads, possibly on several at once, so the
                         // callback must cope with concurrent calls.
                         if (progress)
                             progress(c, score);
                     });

    // Sideways moves count in cone radii and a doubled distance counts as half a radius. A move of
    // 0.3 with the distance times 1.25 gives hypot(0.3, 0.161) = 0.34. The microphone's distance
    // must be above 0.
    auto closeness = [&](const Place& p)
    {
        return std::hypot(std::hypot(p.x - mic.x, p.y - mic.y),
                          0.5 * std::abs(std::log2(p.distance / mic.distance)));
    };
    std::optional<std::size_t> best;
    for (std::size_t i = 0; i < candidates.size(); ++i)
    {
        if (!isScored(scores[i]))
            continue;
        if (counts != nullptr)
            ++counts->grid;
        if (!best)
        {
            best = i;
            continue;
        }
        // Above -30 the pit stays out of the red: then nearness decides, else depth.
        const bool iClean = scores[i] > -30.0;
        const bool bestClean = scores[*best] > -30.0;
        if (iClean != bestClean)
        {
            if (iClean)
                best = i;
        }
        else if (iClean)
        {
            // Among places out of the red the score no longer matters: one at -25 beats one at -5
            // if it is nearer. The strict comparison keeps the earlier candidate on a tie.
            if (closeness(candidates[i]) < closeness(candidates[*best]))
                best = i;
        }
        else if (scores[i] > scores[*best])
        {
            best = i;
        }
    }
    return best ? candidates[*best] : own;
}

namespace
{
constexpr std::size_t quietLength = 8192;
// Four times the render length, so zero padding brings the bins to about 1.46 Hz and even the
// lowest band spans several of them.
constexpr std::size_t combTransform = 32768;
constexpr double combBinHz = searchRate / static_cast<double>(combTransform);
constexpr int shiftSteps = 10; // each way, of 0.05 ms
constexpr int bandCount = 72;

struct Scored
{
    double score = unscored;
    double shift = 0.0; // ms
};

// The context of one search for microphone B: everything that does not depend on B's
// candidate place is built once here and shared read-only by the workers.
class QuietSearch
{
public:
    QuietSearch(const Table& t, const State& s)
        : table(t)
        , box(s.box)
    {
        // Both microphones are switched on in a copy, so the pair is complete even if the user has
        // one turned off.
        State both = s;
        both.micA.on = true;
        both.micB.on = true;
        pair = Pair(both);
        threshold = combTopRedDb(table, box) - 3.0;
        cabA = cabFor(table, box, pair.a, searchRate);
        arrivalA = firstArrival(cabA);

        for (int i = 0; i < bandCount; ++i)
        {
            // Centres run from 40 Hz to 12 kHz in equal ratios, each band reaching a 24th of an
            // octave to either side. The bin limits are rounded outward, so the band at 40 Hz
            // covers bins 26 to 29.
            const double f = 40.0 * std::pow(300.0, i / 71.0);
            const double g = std::pow(2.0, 1.0 / 24.0);
            const auto lo = static_cast<std::size_t>(std::max(1.0, std::floor(f / g / combBinHz)));
            const auto hi = static_cast<std::size_t>(std::ceil(f * g / combBinHz));
            bands.push_back({f, lo, hi});
            topBin = std::max(topBin, hi);
        }
        // Microphone B's delay per bin and shift: the same for every candidate.
        for (int j = -shiftSteps; j <= shiftSteps; ++j)
        {
            std::vector<std::complex<double>> row(topBin + 1);
            const double tau = j * 5e-5;
            // A shift of tau is a phase turn in each bin: 0.5 ms at 1 kHz is half a cycle, a
            // factor of -1. Applying shifts this way lets combScore try them all without another
            // render.
            for (std::size_t c = 0; c <= topBin; ++c)
                row[c] = std::polar(1.0, -2.0 * std::numbers::pi * static_cast<double>(c) * combBinHz * tau);
            delays.push_back(std::move(row));
        }

        // With alignment each microphone's time origin is its own first arrival, so A's spectrum
        // is the same for every candidate and one render serves them all. It may use automatic
        // threads, as no workers are running yet.
        if (pair.align)
        {
            cabA.arrival = arrivalA;
            spectrumA = scaledSpectrumA(render(cabA, quietLength, 0));
        }
    }

    // Up to 96 places, less those that coincide with microphone A.
    std::vector<Place> grid() const
    {
        std::vector<Place> places;
        for (double x : {-0.9, -0.65, -0.4, -0.15, 0.15, 0.4, 0.65, 0.9})
            for (double y : {-0.35, 0.0, 0.35})
                for (double d : {0.02, 0.04, 0.07, 0.12})
                    if (!onMicA({x, y, d, 0.0}))
                        places.push_back({x, y, d, 0.0});
        return places;
    }

    // Up to 36 places around each seed. The distance factors leave out 1.0, so a seed's own place,
    // already scored in the grid pass, is not among its neighbours.
    std::vector<Place> refine(const std::vector<Place>& seeds) const
    {
        std::vector<Place> places;
        for (const auto& seed : seeds)
            for (double dx : {-0.08, 0.0, 0.08})
                for (double dy : {-0.08, 0.0, 0.08})
                    for (double k : {0.75, 0.9, 1.1, 1.3})
                    {
                        const Place p{std::clamp(seed.x + dx, -1.05, 1.05),
                                      std::clamp(seed.y + dy, -1.05, 1.05),
                                      std::clamp(k * seed.distance, 0.01, 0.3), 0.0};
                        if (std::hypot(p.x, p.y) <= 1.05 && !onMicA(p))
                            places.push_back(p);
                    }
        return places;
    }

    // Empty when a cancel cut a render short: such a candidate is not scored.
    std::optional<Scored> score(const Place& candidate) const
    {
        Cab cabB = cabFor(table, box, movedTo(pair.b, candidate), searchRate);
        const double arrivalB = firstArrival(cabB);
        // Holds A's spectrum for this candidate when the pair is not aligned; it must live as long
        // as xa, which then points to it.
        Spectrum ownA;
        const Spectrum* xa = &spectrumA;
        if (pair.align)
        {
            cabB.arrival = arrivalB;
        }
        else
        {
            Cab a = cabA;
            // Both renders share the earlier arrival as their origin, which keeps the real delay
            // between the microphones. With arrivals of 0.1 and 0.3 ms, B stays 0.2 ms behind A.
            // The change goes into a copy because cabA is shared by the workers.
            a.arrival = cabB.arrival = std::min(arrivalA, arrivalB);
            ownA = scaledSpectrumA(render(a, quietLength, 1));
            xa = &ownA;
        }
        const auto irB = render(cabB, quietLength, 1);
        // A render cut short has missing bins; a silent microphone hears no comb at all.
        if (isCancelled(cancelFlag) || xa->empty() || silent(irB))
            return std::nullopt;
        // Each response is divided by its own level and then weighted, B by blend and A by 1 -
        // blend, so a nearer and louder place gains nothing by loudness alone. The silence test
        // has to come before this division.
        double scaleB = pair.blend / level(irB);
        if (pair.invert)
            scaleB = -scaleB;
        const Spectrum xb = spectrum(irB, scaleB);
        return combScore(*xa, xb);
    }

    // Best first: higher score, then nearer microphone B's own place, then nearer its distance.
    std::vector<std::size_t> rank(const std::vector<Place>& places, const std::vector<Scored>& results) const
    {
        std::vector<std::size_t> order(std::min(places.size(), results.size()));
        for (std::size_t i = 0; i < order.size(); ++i)
            order[i] = i;
        // Unscored places sink to the end, so the first entry tells whether anything was scored at
        // all. Places equal in all three respects keep their grid order, as the sort is stable.
        std::stable_sort(order.begin(), order.end(),
                         [&](std::size_t i, std::size_t j)
                         {
                             if (results[i].score != results[j].score)
                                 return results[i].score > results[j].score;
                             const double ri = std::hypot(places[i].x - pair.b.x, places[i].y - pair.b.y);
                             const double rj = std::hypot(places[j].x - pair.b.x, places[j].y - pair.b.y);
                             if (ri != rj)
                                 return ri < rj;
                             return std::abs(places[i].distance - pair.b.distance) <
                                    std::abs(places[j].distance - pair.b.distance);
                         });
        return order;
    }

    static double level(const std::vector<double>& ir)
    {
        return PairRenderer::bandLevel(quietLength, searchRate, ir);
    }

    // Bins 0..16384 of the 32768-point transform of the scaled IR; the bands use the
    // lower half only.
    static Spectrum spectrum(const std::vector<double>& ir, double scale)
    {
        std::vector<double> scaled(std::min(ir.size(), combTransform));
        for (std::size_t i = 0; i < scaled.size(); ++i)
            scaled[i] = ir[i] * scale;
        return realSpectrum(scaled.data(), scaled.size(), combTransform);
    }

private:
    // Both lo and hi belong to the band, which is why a delay row has topBin + 1 entries.
    struct Band
    {
        double hz;
        std::size_t lo;
        std::size_t hi;
    };

    // Both limits must be met: a place 0.05 radii aside but 3 cm further out is still allowed. Two
    // like microphones in one spot would sum without any dips and win the search with no real
    // finding.
    bool onMicA(const Place& p) const
    {
        return std::hypot(p.x - pair.a.x, p.y - pair.a.y) < 0.1 &&
               std::abs(p.distance - pair.a.distance) < 0.01;
    }

    static bool silent(const std::vector<double>& ir)
    {
        return std::all_of(ir.begin(), ir.end(), [](double v) { return v == 0.0; });
    }

    // Empty for a silent microphone A.
    Spectrum scaledSpectrumA(const std::vector<double>& irA) const
    {
        if (silent(irA))
            return {};
        return spectrum(irA, (1.0 - pair.blend) / level(irA));
    }

    // Compares, band by band, the energy of the summed microphones with the sum of their separate
    // energies. A ratio of 0 dB means they neither help nor cancel each other; gains are cut to 0,
    // so a score is at most 0 and falls with each dip. The result is the best score over all
    // shifts, with its shift.
    Scored combScore(const Spectrum& xa, const Spectrum& xb) const
    {
        std::vector<double> apart(bands.size());
        for (std::size_t i = 0; i < bands.size(); ++i)
        {
            double pa = 0.0, pb = 0.0;
            for (std::size_t c = bands[i].lo; c <= bands[i].hi; ++c)
            {
                pa += std::norm(xa[c]);
                pb += std::norm(xb[c]);
            }
            // The tiny terms keep the division and the logarithm finite where a band holds no
            // energy.
            apart[i] = pa + 1e-30 + pb + 1e-30;
        }

        Scored best;
        for (int j = -shiftSteps; j <= shiftSteps; ++j)
        {
            const auto& delay = delays[static_cast<std::size_t>(j + shiftSteps)];
            double total = 0.0;
            for (std::size_t i = 0; i < bands.size(); ++i)
            {
                double together = 1e-30;
                for (std::size_t c = bands[i].lo; c <= bands[i].hi; ++c)
                    together += std::norm(xa[c] + xb[c] * delay[c]);
                // With a threshold of 3, a loss of 5 dB costs the full 5 in a band at 1 kHz, but
                // only 0.8 * 2 = 1.6 in one at 5 kHz.
                const double e = 10.0 * std::log10(together / apart[i]);
                // Above 2 kHz shallow combing is part of any two-microphone sound; only deeper dips count.
                total += bands[i].hz <= 2000.0 ? std::min(0.0, e) : 0.8 * std::min(0.0, e + threshold);
            }
            const double shift = j * 5e-5 * 1000.0;
            // Scores within 1e-9 count as equal, and then the smaller shift wins. The loop starts
            // at -0.5 ms, so between equal shifts of opposite sign the negative one stays.
            if (total > best.score + 1e-9 ||
                (std::abs(total - best.score) <= 1e-9 && std::abs(shift) < std::abs(best.shift)))
                best = {total, shift};
        }
        return best;
    }

    // Held by reference, so the table must outlive the search.
    const Table& table;
    std::string box;
    Pair pair;
    double threshold = 0.0;
    Cab cabA;
    double arrivalA = 0.0;
    Spectrum spectrumA;
    std::vector<Band> bands;
    std::size_t topBin = 0;
    std::vector<std::vector<std::complex<double>>> delays;
};
} // namespace

// Scores the grid, then, if refine is set, the surroundings of its best places, and returns the
// winner with the shift in milliseconds that gave its score. A cancel does not discard the work
// done: the best place scored so far is still returned.
Place quietPlaceForB(const Table& table, const State& s, const PlaceProgress& progress, bool refine,
                     std::size_t workers, SearchCounts* counts)
{
    using Clock = std::chrono::steady_clock;
    // Taken before the setup and the grid pass, so the two seconds allowed for refinement include
    // both. If they use up that time, no refined place is scored and the grid's winner stands.
    const auto start = Clock::now();
    if (counts != nullptr)
        *counts = {};
    const Place ownB{s.micB.x, s.micB.y, s.micB.distance, 0.0};
    if (!hasCabinet(table, s.box))
        return ownB;

    const QuietSearch search(table, s);
    const std::size_t workerTotal = workerCount(workers);
    auto pass = [&](const std::vector<Place>& places, std::optional<Clock::time_point> deadline)
    {
        std::vector<Scored> results(places.size());
        forEachCandidate(
            places.size(), workerTotal,
            [&](std::size_t i)
            {
                // Checked only before a candidate starts; one already under way runs to its end,
                // so the search can overrun the deadline by about one scoring.
                if (deadline && Clock::now() >= *deadline)
                    return;
                const auto scored = search.score(places[i]);
                if (!scored)
                    return;
                results[i] = *scored;
                // Called from the workers as well, so calls may overlap and arrive in no fixed
                // order.
                if (progress)
                    progress({places[i].x, places[i].y, places[i].distance, scored->shift}, scored->score);
            });
        return results;
    };
    auto scoredCount = [](const std::vector<Scored>& results)
    {
        return static_cast<std::size_t>(
            std::count_if(results.begin(), results.end(), [](const Scored& r) { return isScored(r.score); }));
    };

    const auto grid = search.grid();
    const auto gridResults = pass(grid, std::nullopt);
    if (counts != nullptr)
        counts->grid = scoredCount(gridResults);
    const auto order = search.rank(grid, gridResults);
    // Nothing scored: an unsearched grid place would look like a finding.
    if (order.empty() || !isScored(gridResults[order.front()].score))
        return ownB;

    Place best = grid[order.front()];
    best.shift = gridResults[order.front()].shift;
    if (!refine)
        return best;

    std::vector<Place> seeds;
    // At most four seeds, fewer when a cancel left fewer grid places scored.
    for (std::size_t i = 0; i < std::min<std::size_t>(4, order.size()); ++i)
        if (isScored(gridResults[order[i]].score))
            seeds.push_back(grid[order[i]]);
    const auto refined = search.refine(seeds);
    const auto refinedResults = pass(refined, start + std::chrono::seconds(2));
    if (counts != nullptr)
        counts->refined = scoredCount(refinedResults);
    double bestScore = gridResults[order.front()].score;
    // A refined place must beat the best by more than 1e-9, so a tie keeps the grid's place. Slots
    // skipped by the deadline hold the unscored value and cannot win.
    for (std::size_t i = 0; i < refined.size(); ++i)
        if (refinedResults[i].score > bestScore + 1e-9)
        {
            bestScore = refinedResults[i].score;
            best = refined[i];
            best.shift = refinedResults[i].shift;
        }
    return best;
}
} // namespace ravik::synth
