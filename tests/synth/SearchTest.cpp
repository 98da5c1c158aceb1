#include "synth/CabSynth.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>

using namespace ravik::synth;
using ravik::State;

namespace
{
// Collects progress reports from the search's worker threads.
struct Reports
{
    // Guards the three containers below while workers report. The tests read them without it,
    // which is fine once the search has returned.
    std::mutex lock;
    std::vector<Place> places;
    std::vector<double> scores;
    std::set<std::thread::id> threads;

    // The hook keeps a pointer to this object, so a Reports has to outlive the search it is passed
    // to. Place and score are pushed under one lock, which keeps index i of both vectors on the
    // same candidate.
    PlaceProgress hook()
    {
        return [this](const Place& p, double score)
        {
            const std::lock_guard<std::mutex> guard(lock);
            places.push_back(p);
            scores.push_back(score);
            threads.insert(std::this_thread::get_id());
        };
    }
};

// Microphone B stays off, as in the default preset, so the search has A alone to place.
State oneMic(const char* box, double x, double y, double distance)
{
    State s = ravik::defaultPresetState();
    s.box = box;
    s.micA.x = x;
    s.micA.y = y;
    s.micA.distance = distance;
    return s;
}

State bothMics(const char* box)
{
    State s = ravik::defaultPresetState();
    s.box = box;
    s.micB.on = true;
    return s;
}

// Compares exactly, with no tolerance: the searches must return the identical place, not a near
// one.
bool samePlace(const Place& a, const Place& b)
{
    return a.x == b.x && a.y == b.y && a.distance == b.distance && a.shift == b.shift;
}

// Short renders: the grid and the choice, not the sound, are under test here.
constexpr std::size_t quickLength = 2048;

// One bare speaker without the built-in cabinets' extras renders in half their time;
// the worker-count comparisons run every candidate on one thread.
const Table& bareTable()
{
    // The section is named "bare cap" while the tests ask for the box "bare": a cabinet is found
    // by its name without the position word.
    static const Table table = parseText("[bare cap]\ndriver_xy = 0/0\n");
    return table;
}
} // namespace

TEST(SmoothSearch, CandidateGrid)
{
    struct Case
    {
        const char* name;
        double x, y, distance;
        std::size_t candidates;
    };
    // A full grid has 125 places. Clamping the distance costs a fifth of them, standing at the
    // speaker's edge two fifths, and far outside none is left.
    const Case cases[] = {
        {"centre", 0.0, 0.0, 0.05, 125},
        {"clamped at 0.3 m", 0.0, 0.0, 0.25, 100},
        {"at the edge of the speaker", 1.0, 0.0, 0.05, 75},
        {"far outside", 3.0, 3.0, 0.05, 0},
    };
    for (const auto& c : cases)
    {
        Reports reports;
        SearchCounts counts;
        smoothPlaceForMic(parseTable(), oneMic("1x10-open", c.x, c.y, c.distance), quickLength,
                          reports.hook(), 0, &counts);
        // The count and the reports must agree, as the hook is called once for every scored place.
        EXPECT_EQ(counts.grid, c.candidates) << c.name;
        EXPECT_EQ(reports.places.size(), c.candidates) << c.name;
    }
}

TEST(SmoothSearch, SameResultForAnyWorkerCount)
{
    // At the speaker's edge the grid keeps 75 places: enough to choose among, quick to render.
    const State s = oneMic("bare", 1.0, 0.0, 0.04);
    Reports one;
    // The single-threaded run is the reference. Workers finish in a varying order, so the winner
    // must not depend on which candidate was scored first.
    const Place reference = smoothPlaceForMic(bareTable(), s, quickLength, one.hook(), 1);
    EXPECT_EQ(one.threads.size(), 1u);
    for (std::size_t workers : {4u, 32u})
    {
        Reports many;
        const Place p = smoothPlaceForMic(bareTable(), s, quickLength, many.hook(), workers);
        EXPECT_TRUE(samePlace(p, reference)) << workers;
        EXPECT_EQ(many.places.size(), one.places.size()) << workers;
        EXPECT_GT(many.threads.size(), 1u) << workers;
    }
    // With one microphone there is nothing to shift against, so the shift stays 0.
    EXPECT_EQ(reference.shift, 0.0);
    // The chosen place is one of the scored ones, and the best by the rule.
    bool found = false;
    for (std::size_t i = 0; i < one.places.size(); ++i)
        found = found || samePlace(one.places[i], reference);
    EXPECT_TRUE(found);
}

TEST(SmoothSearch, NothingScoredGivesTheMicrophonesOwnPlace)
{
    struct Case
    {
        const char* name;
        State state;
        bool cancelled;
        // The table and length have defaults so that a case spells them out just where they
        // matter.
        const Table* table = &parseTable();
        std::size_t length = quickLength;
    };
    // A cabinet section with no speaker in it renders silence.
    static const Table mute = parseText("[mute cap]\nlength_ms = 50\n");
    // Without this check a misread section would turn the silent case into a second unknown
    // cabinet, and the test would still pass.
    ASSERT_TRUE(hasCabinet(mute, "mute"));
    State bOnly = oneMic("2x12-open", 0.2, 0.1, 0.07);
    bOnly.micA.on = false;
    bOnly.micB.on = true;
    const Case cases[] = {
        {"cancelled before", oneMic("2x12-open", 0.2, 0.1, 0.07), true},
        {"unknown cabinet", oneMic("9x15-closed", 0.2, 0.1, 0.07), false},
        {"no candidate", oneMic("2x12-open", 3.0, 0.0, 0.07), false},
        {"B alone, cancelled", bOnly, true},
        {"silent at every place", oneMic("mute", 0.2, 0.1, 0.07), false, &mute},
        {"length refused", oneMic("2x12-open", 0.2, 0.1, 0.07), false, &parseTable(), 1000},
    };
    for (const auto& c : cases)
    {
        std::atomic<bool> cancel{c.cancelled};
        // The scope is declared after the flag it points to, so it ends first and does not outlive
        // the flag.
        const CancelScope scope(&cancel);
        Reports reports;
        const Place p = smoothPlaceForMic(*c.table, c.state, c.length, reports.hook());
        // The fallback is the place of the microphone being searched for: A when it is on,
        // otherwise B.
        const auto& mic = c.state.micA.on ? c.state.micA : c.state.micB;
        EXPECT_TRUE(samePlace(p, {mic.x, mic.y, mic.distance, 0.0})) << c.name;
        EXPECT_TRUE(reports.places.empty()) << c.name;
    }
}

TEST(QuietSearch, GridWithoutRefine)
{
    const State s = bothMics("bare");
    Reports one;
    SearchCounts counts;
    const Place reference = quietPlaceForB(bareTable(), s, one.hook(), false, 1, &counts);
    EXPECT_EQ(counts.grid, 96u);
    EXPECT_EQ(counts.refined, 0u);
    EXPECT_EQ(one.places.size(), 96u);
    for (std::size_t workers : {4u, 32u})
    {
        Reports many;
        EXPECT_TRUE(samePlace(quietPlaceForB(bareTable(), s, many.hook(), false, workers), reference))
            << workers;
        EXPECT_EQ(many.places.size(), 96u);
        EXPECT_GT(many.threads.size(), 1u);
    }
    // Every shift is one of the 21 steps of 0.05 ms.
    for (const auto& p : one.places)
    {
        // From -0.5 to 0.5 ms in steps of 0.05 there are 21 values. The small tolerances allow for
        // steps that are not exact in binary.
        EXPECT_LE(std::abs(p.shift), 0.5 + 1e-12);
        EXPECT_NEAR(p.shift / 0.05, std::round(p.shift / 0.05), 1e-9);
    }
    // The result is the best-scored grid place.
    double bestScore = -1e300;
    for (double score : one.scores)
        bestScore = std::max(bestScore, score);
    bool found = false;
    // Looks for a report with both the returned place and the best score. Ties are allowed:
    // another place may share that score.
    for (std::size_t i = 0; i < one.places.size(); ++i)
        found = found || (samePlace(one.places[i], reference) && one.scores[i] == bestScore);
    EXPECT_TRUE(found);
}

TEST(QuietSearch, GridSkipsMicrophoneA)
{
    State s = bothMics("1x10-open");
    // Puts A exactly on a grid point, y being 0 already. B may not stand in the same spot, so 96
    // candidates become 95.
    s.micA.x = -0.15;
    s.micA.distance = 0.04;
    Reports reports;
    SearchCounts counts;
    quietPlaceForB(parseTable(), s, reports.hook(), false, 0, &counts);
    EXPECT_EQ(counts.grid, 95u);
    for (const auto& p : reports.places)
        EXPECT_FALSE(p.x == -0.15 && p.y == 0.0 && p.distance == 0.04);
}

TEST(QuietSearch, BlendZeroNeedsNoShift)
{
    State s = bothMics("1x10-open");
    s.blend = 0.0;
    Reports reports;
    quietPlaceForB(parseTable(), s, reports.hook(), false);
    // An empty list of reports would let the loop below pass without checking anything.
    ASSERT_FALSE(reports.places.empty());
    for (const auto& p : reports.places)
        EXPECT_EQ(p.shift, 0.0);
}

TEST(QuietSearch, NothingScoredGivesBsOwnPlace)
{
    static const Table mute = parseText("[mute cap]\nlength_ms = 50\n");
    struct Case
    {
        const char* name;
        const char* box;
        bool cancelled;
        bool align;
        const Table* table;
    };
    const Case cases[] = {
        {"cancelled before", "2x12-open", true, true, &parseTable()},
        {"unknown cabinet", "9x15-closed", false, true, &parseTable()},
        {"silent, aligned", "mute", false, true, &mute},
        {"silent, not aligned", "mute", false, false, &mute},
    };
    for (const auto& c : cases)
    {
        State s = bothMics(c.box);
        // These values differ from the preset, so the check can tell B's own place from a default
        // one. The shift of 0.2 must not come back: the fallback place carries 0.
        s.micB.x = 0.33;
        s.micB.distance = 0.08;
        s.shift = 0.2;
        s.align = c.align;
        std::atomic<bool> cancel{c.cancelled};
        const CancelScope scope(&cancel);
        Reports reports;
        const Place p = quietPlaceForB(*c.table, s, reports.hook(), true);
        EXPECT_TRUE(samePlace(p, {0.33, s.micB.y, 0.08, 0.0})) << c.name;
        EXPECT_TRUE(reports.places.empty()) << c.name;
    }
}

// The editor waits at most 2 s for its jobs when it closes.
TEST(Searches, CancelMidSearchReturnsPromptly)
{
    using Clock = std::chrono::steady_clock;
    for (bool quiet : {false, true})
    {
        std::atomic<bool> cancel{false};
        const CancelScope scope(&cancel);
        Reports reports;
        SearchCounts counts;
        auto hook = reports.hook();
        Clock::time_point cancelledAt;
        const PlaceProgress cancelling = [&](const Place& p, double score)
        {
            hook(p, score);
            // The first report sets the flag. exchange() returns the old value, so just one worker
            // writes the time stamp even when several report at once.
            if (!cancel.exchange(true))
                cancelledAt = Clock::now();
        };
        State s = bothMics("4x12-closed");
        if (quiet)
            quietPlaceForB(parseTable(), s, cancelling, true, 0, &counts);
        else
            smoothPlaceForMic(parseTable(), s, 16384, cancelling, 0, &counts);
        const double after = std::chrono::duration<double>(Clock::now() - cancelledAt).count();
        EXPECT_TRUE(cancel.load());
        // One second is half of what the editor allows, and it includes candidates that were
        // already being rendered when the flag was set.
        EXPECT_LT(after, 1.0) << (quiet ? "quiet" : "smooth");
        // Candidates that finish after the cancel are still reported and counted, so the two
        // totals match even in a search cut short.
        EXPECT_EQ(reports.places.size(), counts.grid + counts.refined) << (quiet ? "quiet" : "smooth");
        EXPECT_LT(counts.grid, quiet ? 96u : 125u);
    }
}

TEST(QuietSearch, RefineStopsAtItsBudget)
{
    using Clock = std::chrono::steady_clock;
    auto secondsSince = [](Clock::time_point t)
    { return std::chrono::duration<double>(Clock::now() - t).count(); };
    const State s = bothMics("1x10-open");
    const auto gridStart = Clock::now();
    // An empty hook is allowed. This run measures the grid alone and gives the place to expect if
    // no refinement happens.
    const Place plain = quietPlaceForB(parseTable(), s, {}, false);
    const double gridSeconds = secondsSince(gridStart);

    const auto start = Clock::now();
    Reports reports;
    SearchCounts counts;
    const Place p = quietPlaceForB(parseTable(), s, reports.hook(), true, 0, &counts);
    const double seconds = secondsSince(start);
    EXPECT_EQ(counts.grid, 96u);
    EXPECT_EQ(reports.places.size(), counts.grid + counts.refined);
    EXPECT_LE(counts.refined, 144u);
    // The budget runs from the call's start; candidates begun before it may still
    // finish. How long one takes is read off the grid pass, so a slow (sanitised)
    // build is judged by its own pace.
    const double workers =
        std::min(32.0, std::max(1.0, static_cast<double>(std::thread::hardware_concurrency())));
    // Wall time times workers over 96 places: a grid of 1.2 s on 8 workers means 0.1 s per
    // candidate. The worker estimate is at least 1 because hardware_concurrency() may return 0.
    const double oneCandidate = gridSeconds * workers / 96.0;
    // With those numbers the limit is 2.0 + 0.3 + 0.5 = 2.8 s. A grid slower than 2 s raises the
    // limit, since the grid is finished regardless.
    EXPECT_LT(seconds, std::max(2.0, gridSeconds) + 3.0 * oneCandidate + 0.5);
    // When the grid has used up the budget, the answer must be the grid's own.
    if (counts.refined == 0)
    {
        EXPECT_TRUE(samePlace(p, plain));
    }
    EXPECT_LE(std::abs(p.shift), 0.5 + 1e-12);
    std::printf("refine: %zu grid and %zu refined candidates in %.2f s (grid alone %.2f s)\n", counts.grid,
                counts.refined, seconds, gridSeconds);
}

namespace
{
// A bare speaker whose red line for pits lies at `pitRedDb`: far above every pit, every place
// is clean; far below, none is.
Table bareTableWithRedAt(double pitRedDb)
{
    return parseText("[bare cap]\ndriver_xy = 0/0\npit_red_db = " + std::to_string(pitRedDb) + "\n");
}

// The choice among scored places: the nearest clean one (score above -30), else the highest
// score; the earlier place on equal terms. `places` in the grid's order.
Place chosenBy(const std::vector<Place>& places, const std::vector<double>& scores, const Place& mic)
{
    auto closeness = [&](const Place& p)
    {
        return std::hypot(std::hypot(p.x - mic.x, p.y - mic.y),
                          0.5 * std::abs(std::log2(p.distance / mic.distance)));
    };
    std::size_t best = 0;
    for (std::size_t i = 1; i < places.size(); ++i)
    {
        const bool clean = scores[i] > -30.0, bestClean = scores[best] > -30.0;
        if (clean != bestClean
                ? clean
                : (clean ? closeness(places[i]) < closeness(places[best]) : scores[i] > scores[best]))
            best = i;
    }
    return places[best];
}
} // namespace

TEST(SmoothSearch, ChoosesTheNearestCleanPlaceElseTheShallowestPit)
{
    // The deepest pit of every place, read off a run in which no place is clean: there the
    // score is -10 (P - (red - 3)) with red = -100.
    const State middle = oneMic("bare", 0.2, 0.1, 0.05);
    Reports deep;
    smoothPlaceForMic(bareTableWithRedAt(-100.0), middle, quickLength, deep.hook(), 1);
    ASSERT_EQ(deep.places.size(), 125u);
    std::vector<double> pits;
    for (double score : deep.scores)
        pits.push_back(-score / 10.0 - 103.0);
    const double ownPit = pits[62]; // dx = dy = 0, k = 1: the grid's middle
    ASSERT_TRUE(samePlace(deep.places[62], {0.2, 0.1, 0.05, 0.0}));
    const double shallowest = *std::min_element(pits.begin(), pits.end());
    ASSERT_LT(shallowest, ownPit) << "the current place must not be the smoothest for the mixed case";
    // A red line between the two: some places are clean, the current one is not.
    const double between = (shallowest + ownPit) / 2.0;

    struct Case
    {
        const char* name;
        State state;
        double pitRedDb;
        // What the choice must come to, beside the rule's own answer; empty: only the rule.
        std::optional<Place> expected;
        int clean; // -1: some but not all; else how many places are clean
    };
    const Case cases[] = {
        {"every place clean: the current place", middle, 100.0, Place{0.2, 0.1, 0.05, 0.0}, 125},
        {"every place clean, the current one beyond the speaker: the nearest across the baffle",
         oneMic("bare", 1.2, 0.0, 0.05), 100.0, Place{1.2 - 0.15, 0.0, 0.05, 0.0}, 50},
        {"every place clean, the current distance beyond 0.3 m: each halving counts half",
         oneMic("bare", 0.2, 0.1, 0.4), 100.0, Place{0.2, 0.1, 0.3, 0.0}, 50},
        {"no place clean: the shallowest pit", middle, -100.0, std::nullopt, 0},
        {"some places clean, not the current one: the nearest clean one", middle, between, std::nullopt, -1},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        Reports reports;
        const Place mic{c.state.micA.x, c.state.micA.y, c.state.micA.distance, 0.0};
        const Place p =
            smoothPlaceForMic(bareTableWithRedAt(c.pitRedDb), c.state, quickLength, reports.hook(), 1);
        ASSERT_FALSE(reports.places.empty());
        const auto clean =
            std::count_if(reports.scores.begin(), reports.scores.end(), [](double s) { return s > -30.0; });
        if (c.clean >= 0)
            EXPECT_EQ(clean, c.clean);
        else
            EXPECT_TRUE(clean > 0 && clean < static_cast<long>(reports.places.size())) << clean;
        // One worker reports the places in the grid's order.
        EXPECT_TRUE(samePlace(p, chosenBy(reports.places, reports.scores, mic)))
            << p.x << " " << p.y << " " << p.distance;
        if (c.expected)
            EXPECT_TRUE(samePlace(p, *c.expected)) << p.x << " " << p.y << " " << p.distance;
    }
    // Without a clean place the choice is the highest score of all, the first such place.
    Reports none;
    const Place p = smoothPlaceForMic(bareTableWithRedAt(-100.0), middle, quickLength, none.hook(), 1);
    const auto top = std::max_element(none.scores.begin(), none.scores.end());
    EXPECT_TRUE(samePlace(p, none.places[static_cast<std::size_t>(top - none.scores.begin())]));
    // With some clean, no clean place is nearer than the chosen one, which is clean.
    Reports mixed;
    const Place q = smoothPlaceForMic(bareTableWithRedAt(between), middle, quickLength, mixed.hook(), 1);
    for (std::size_t i = 0; i < mixed.places.size(); ++i)
        if (samePlace(mixed.places[i], q))
            EXPECT_GT(mixed.scores[i], -30.0);
}

TEST(QuietSearch, EqualScoresGoToThePlaceNearestMicrophoneB)
{
    // With a blend of 0 microphone B adds nothing: every grid place scores the same, and the
    // preference order alone decides.
    struct Case
    {
        const char* name;
        Place a, b;
        bool refine;
        Place expected;
    };
    const Place defaultA{-0.3, 0.0, 0.03, 0.0};
    const Case cases[] = {
        {"B on a grid place", defaultA, {0.4, 0.35, 0.07, 0.0}, false, {0.4, 0.35, 0.07, 0.0}},
        {"nearest across the baffle, then in distance",
         defaultA,
         {0.5, 0.1, 0.05, 0.0},
         false,
         {0.4, 0.0, 0.04, 0.0}},
        {"equally near two places: the earlier in the grid",
         defaultA,
         {0.0, 0.0, 0.12, 0.0},
         false,
         {-0.15, 0.0, 0.12, 0.0}},
        {"far outside: the nearest corner", defaultA, {2.0, -1.0, 0.3, 0.0}, false, {0.9, -0.35, 0.12, 0.0}},
        {"B on A's place, which the grid leaves out",
         {0.15, 0.0, 0.04, 0.0},
         {0.15, 0.0, 0.04, 0.0},
         false,
         {0.15, 0.0, 0.02, 0.0}},
        {"refined places scoring the same do not replace it",
         defaultA,
         {0.5, 0.1, 0.05, 0.0},
         true,
         {0.4, 0.0, 0.04, 0.0}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        State s = bothMics("bare");
        s.blend = 0.0;
        s.micA.x = c.a.x;
        s.micA.y = c.a.y;
        s.micA.distance = c.a.distance;
        s.micB.x = c.b.x;
        s.micB.y = c.b.y;
        s.micB.distance = c.b.distance;
        Reports reports;
        const Place p = quietPlaceForB(bareTable(), s, reports.hook(), c.refine);
        ASSERT_FALSE(reports.scores.empty());
        EXPECT_EQ(*std::min_element(reports.scores.begin(), reports.scores.end()),
                  *std::max_element(reports.scores.begin(), reports.scores.end()));
        EXPECT_TRUE(samePlace(p, c.expected)) << p.x << " " << p.y << " " << p.distance << " " << p.shift;
    }
}
