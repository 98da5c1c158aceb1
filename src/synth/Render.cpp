/*
 * Computes a cabinet's impulse response by building its spectrum bin by bin and transforming it
 * back. render first lets buildContext turn the geometry into a flat list of sources with weights
 * and delays, plus phase tables and noise spectra. The workers then only read that context, and
 * BinBody adds up cone, port, back, horn, edges, tails and microphone for each bin. Source indices
 * double as columns of the phase tables, so the sources have to be complete before the tables are
 * built. The inverse transform, the cut to length and the fade come last.
 */
#include "synth/Render.h"

#include "synth/Noise.h"
#include "synth/Response.h"
#include "synth/Room.h"
#include "synth/Spectral.h"

#include <array>
#include <bit>
#include <cmath>
#include <complex>
#include <cstdint>
#include <functional>
#include <numbers>
#include <thread>

namespace ravik::synth
{
// One flag pointer per thread, null on a new thread. A task started elsewhere does not inherit it:
// the caller has to hand its flag over, as PairRenderer does with a CancelScope.
thread_local const std::atomic<bool>* cancelFlag = nullptr;

std::size_t automaticThreads()
{
    // hardware_concurrency may return 0 when the count is unknown, and the lower bound turns that
    // into one thread. The upper bound holds a render at four.
    return std::clamp<std::size_t>(std::thread::hardware_concurrency(), 1, 4);
}

namespace
{
using Complex = std::complex<double>;
// Two doubles in one register, for (re, im) pairs scaled by reals.
typedef double Pair2 __attribute__((vector_size(16)));
constexpr double pi = std::numbers::pi;
// conePoints and buildContext also write these counts out as 7.0 and 16.0, so a change here has to
// be made there too. BinBody finds a point as ring * pointsPerRing + i.
constexpr int ringCount = 7;
constexpr int pointsPerRing = 16;
constexpr int pointsPerDriver = ringCount * pointsPerRing;

// exp(x) for |x| <= maxExpArgument without a library call, branch-free so that the
// source loop vectorises; it agrees with std::exp to about 1e-14.
constexpr double maxExpArgument = 700.0;
inline double expBranchFree(double x)
{
    // Adding 1.5 * 2^52 pushes the fraction out of the mantissa, so kShifted holds the nearest
    // whole number in its low bits. For x = 1: k = 1, r = 0.3069, p = 1.3591, and doubling gives
    // 2.71828. Compiler options that let floating-point sums be reordered would cancel the shifter
    // and break this.
    constexpr double shifter = 0x1.8p52;
    const double kShifted = x * std::numbers::log2e + shifter;
    const double k = kShifted - shifter;
    // ln 2 is split in two. The first part ends in zero bits, so its product with k (at most about
    // 1010 in size) is exact, and the second part restores the precision lost by that.
    const double r = (x - k * 0x1.62e42fefa3800p-1) - k * 0x1.ef35793c76730p-45;
    // |r| <= ln(2)/2: the degree-11 Taylor polynomial is within 1e-15 of exp(r).
    double p = 1.0 / 39916800.0;
    p = p * r + 1.0 / 3628800.0;
    p = p * r + 1.0 / 362880.0;
    p = p * r + 1.0 / 40320.0;
    p = p * r + 1.0 / 5040.0;
    p = p * r + 1.0 / 720.0;
    p = p * r + 1.0 / 120.0;
    p = p * r + 1.0 / 24.0;
    p = p * r + 1.0 / 6.0;
    p = p * r + 0.5;
    p = p * r + 1.0;
    p = p * r + 1.0;
    // k sits in the low bits of kShifted; moved into the exponent field it scales p by 2^k.
    const std::int64_t scale = (std::bit_cast<std::int64_t>(kShifted) - std::bit_cast<std::int64_t>(shifter))
                               << 52;
    // Adding to the exponent bits is a multiplication by 2^k only while the result stays a normal
    // number. That holds for |x| <= 700, where |k| is at most 1010, so callers have to keep to
    // that range.
    return std::bit_cast<double>(std::bit_cast<std::int64_t>(p) + scale);
}

// Each step can be undone (a xor with a right shift, or an odd factor modulo 2^32), so different
// keys give different values. The result depends on the key alone, which makes the cone's jitter
// repeatable from render to render.
std::uint32_t hash32(std::uint32_t x)
{
    x ^= x >> 16;
    x *= 0x7FEB352Du;
    x ^= x >> 15;
    x *= 0x846CA68Bu;
    x ^= x >> 16;
    return x;
}

double distance(const Vec3& a, const Vec3& b)
{
    return std::sqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y) + (a.z - b.z) * (a.z - b.z));
}

struct ConePoint
{
    // The area is a fraction of the cone's disc, not square metres: over the 112 points of one
    // speaker the areas add up to 1.
    Vec3 position;
    double area = 0.0;
    double radius = 0.0; // fraction of the cone radius
    double angle = 0.0;
};

// 7 rings of 16 points, each carrying the area of its annulus sector.
std::array<ConePoint, pointsPerDriver> conePoints(const Cab& cab, const Point& centre)
{
    std::array<ConePoint, pointsPerDriver> points;
    const double r = cab.effective_radius_m;
    for (int ring = 0; ring < ringCount; ++ring)
    {
        // A ring spans u to v in fractions of the radius, and its points sit halfway, at w. Ring 0
        // has w = 1/14 and an area of 1/784 per point, ring 6 has w = 13/14 and 13/784.
        const double u = ring / 7.0, v = (ring + 1) / 7.0;
        const double w = (u + v) / 2.0;
        // Odd rings are turned by half a point spacing, so the points of neighbouring rings do not
        // line up along the same radii.
        const double offset = ring % 2 == 1 ? 0.5 : 0.0;
        for (int i = 0; i < pointsPerRing; ++i)
        {
            const double phi = 2.0 * pi * (i + offset) / 16.0;
            // Depth is 0 at the rim (w = 1) and grows more negative towards the apex; positive z
            // points out of the baffle to the microphone.
            points[ring * pointsPerRing + i] = {{centre.x + r * w * std::cos(phi),
                                                 centre.y + r * w * std::sin(phi),
                                                 -r * cab.cone_depth_fraction_of_radius * (1.0 - w)},
                                                (v * v - u * u) / 16.0,
                                                w,
                                                phi};
        }
    }
    return points;
}

double earliestArrival(const Cab& cab, const Vec3& mic)
{
    // Without speakers this start value would come back as the answer, so firstArrival and render
    // deal with an empty speaker list before it gets here.
    double earliest = 1e9;
    for (const auto& centre : cab.drivers)
        for (const auto& p : conePoints(cab, centre))
            earliest = std::min(earliest, distance(p.position, mic) / speedOfSound);
    return earliest;
}

// One room image list of a source, as indices into the render's sources.
struct ImageList
{
    // The images take consecutive sources from here on: entry i of both vectors belongs to source
    // first + i.
    std::size_t first = 0;
    std::vector<double> cosine; // facing against the direction to the microphone
    std::vector<int> reflections;
};

// Tells where one speaker's sources and phase columns start in the arrays shared by the whole
// context, and holds its modes. The source indices are final when they are set. jitter counts from
// the first extra column until buildContext moves it past the sources.
struct DriverPart
{
    double gain = 1.0;
    std::size_t cone = 0;                     // first source: point p, image i at cone + p * images + i
    std::size_t apex = 0;                     // one source per image
    std::size_t back = 0;                     // open backs: one per image
    std::size_t wall = 0;                     // with a wall behind: one per image
    std::size_t jitter = 0;                   // first phase column of the points' jitter (paper cones)
    std::vector<double> backShade, wallShade; // the path's share of the open area (sigma)
    std::size_t modeCount = 0;
    std::vector<double> modeHz, modeQ, modeLevel;
    // A mode's shape over the cone is (cos(m phi + phase) + eps) * cos(pi n w + phase'):
    // per ring, a weighted sum of the constant pattern and the cos and sin patterns of its
    // order m (Context::pattern); modeWeight holds those three weights per ring.
    // Axisymmetric modes (which need only the constant pattern) come first.
    std::size_t axisymmetricModes = 0;
    std::vector<int> modeOrder;     // [mode]: angular order 0..3
    // The two tables are laid out differently: modeWeight keeps one mode's values together, for
    // the direct sound's loop over rings, while ringShape runs over the modes within each ring.
    std::vector<double> modeWeight; // [mode][3][ring]
    std::vector<double> ringShape;  // [ring][mode]: area times shape summed over the ring
    ImageList front, rear;
};

// Everything a render needs that does not depend on frequency, built once and then
// only read by every worker.
struct Context
{
    // Borrowed, not copied: the Cab has to outlive the context, because the spectrum jobs and the
    // bins read it through this pointer.
    const Cab* cab = nullptr;
    std::size_t n = 0;
    double binHz = 0.0;
    MicRecord mic, ref;
    // t0 is the time origin that path delays count from. d0 is the distance from the first
    // speaker's apex to the microphone, and sigma0 the area-weighted mean of 1/distance over its
    // cone. sigma0ref and dref are measured from the reference microphone instead, dref to the
    // horn's mouth.
    double t0 = 0.0, d0 = 0.0, sigma0 = 0.0, sigma0ref = 0.0, dref = 0.0;
    bool open = false, half = false, openOrHalf = false;
    double h = 0.5, closedShare = 1.0;
    int images = 1;
    std::array<double, ringCount> ringRadius{}, ringArea{};
    // Angular patterns of the cone points: [point][b], area times 1 (b = 0), cos(b phi)
    // for b = 1..3 and sin((b - 3) phi) for b = 4..6.
    static constexpr int patternCount = 7;
    std::vector<double> pattern;
    double areaSum = 0.0; // of one driver's points
    double stepHz = 0.0;  // baffle step corner
    bool jitter = false;
    bool room = false;

    // Sources: weighted pickup terms; a source's phase is the column of the same index.
    std::vector<double> near, far, loss, fullLoss;
    // The loss exp(loss * share) as grid[lossIndex] * exp(lossRest * share): the grid
    // exp(j * lossStep * share) is made once per bin, and the rest is small enough for a
    // short series. Used when the rest is at most lossRestLimit (any ordinary capsule).
    static constexpr int lossGrid = 64;
    // The rest is at most half a grid step, so this limit allows a largest loss of 0.02 * 2 * 64 =
    // 2.56. Above that, the bins between no loss and full loss take an exp per source.
    static constexpr double lossRestLimit = 0.02;
    bool lossByGrid = false;
    double lossStep = 0.0;
    std::vector<int> lossIndex;
    std::vector<double> lossRest;
    // Bin k finds its phase as a product of row k % block of the low table and row k / block of
    // the high one. With 32768 bins the block is 182, so 182 + 181 rows stand in for 32769.
    std::size_t sources = 0, columns = 0, block = 1;
    std::vector<double> loRe, loIm, hiRe, hiIm; // exp(-j k theta) split as k = kh * block + kl

    std::vector<DriverPart> drivers;
    std::size_t port = 0, horn = 0, hornRef = 0, hornPhase = 0, edges = 0, diffuse = 0, ringPhase = 0;
    double portScale = 0.0;
    double backDelta = 0.0, halfHz = 0.0;
    std::vector<double> cavityGain;
    std::vector<Biquad> body, presence, hornEq;
    std::vector<double> echoPaths;
    Spectrum coil;
    Spectrum topTail, boxTail;
    double boxLevel = 0.0;
    RoomTails roomTail;

    std::vector<double> sourceTau, extraTau;

    // A source at `at` heard by `by` with the given weight and path delay (seconds
    // after the time origin; 0 for a pickup whose phase is not wanted).
    std::size_t addSource(const Vec3& at, const MicRecord& by, double weight, double tau)
    {
        // The pickup depends on the source's place relative to the microphone. near, far, loss and
        // sourceTau have to grow together, because one index is used for all of them and for the
        // phase column.
        const HeardTerms t =
            heardTerms(*cab, by, at.x - by.position.x, at.y - by.position.y, at.z - by.position.z);
        near.push_back(t.near * weight);
        far.push_back(t.far * weight);
        // Held to the range the loop's exp covers (a loss of about 6000 dB is silence).
        // A place that is not a number has no loss rather than an index off the grid.
        loss.push_back(std::isfinite(t.lossPerShare)
                           ? std::clamp(t.lossPerShare, -maxExpArgument, maxExpArgument)
                           : 0.0);
        sourceTau.push_back(tau);
        return near.size() - 1;
    }
    std::size_t addPhase(double tau)
    {
        extraTau.push_back(tau);
        return extraTau.size() - 1; // offset by the source count once all are known
    }
    // Taking off t0 puts the first sound at the start of the response. A path shorter than t0
    // gives a negative delay, which a circular transform places at the end of the signal.
    double pathDelay(double d) const { return d / speedOfSound - t0; }
    // Image 0 is the source itself and image 1 its mirror below the floor at height yf. With yf =
    // -0.4, a point at y = 0.1 is mirrored to y = -0.9.
    Vec3 image(const Vec3& p, int i) const { return i == 0 ? p : Vec3{p.x, 2.0 * yf - p.y, p.z}; }
    double imageFactor(int i) const { return i == 0 ? 1.0 : cab->floor_reflection; }
    double yf = 0.0;
};

void addImageList(Context& c, ImageList& list, const std::vector<RoomImage>& images)
{
    list.first = c.near.size();
    for (const auto& image : images)
    {
        const Vec3 v{image.position.x - c.mic.position.x, image.position.y - c.mic.position.y,
                     image.position.z - c.mic.position.z};
        // The lower bound on the path keeps 1/m finite for an image that falls on the microphone.
        const double m = std::max(distance(image.position, c.mic.position), minPathM);
        // Only the floor's loss goes into the weight here. The walls' loss depends on frequency,
        // so imageSumOf applies it bin by bin.
        c.addSource(image.position, c.mic, std::pow(c.cab->floor_reflection, image.floorReflections) / m,
                    c.pathDelay(m));
        // Positive when the image radiates towards the microphone. An image facing +1 behind the
        // microphone's plane has a negative v.z and so a positive cosine.
        list.cosine.push_back(-v.z * image.facing / m);
        // Held at 2 because wallPower has entries for zero, one and two reflections; images with
        // more count as two.
        list.reflections.push_back(std::min(image.reflections, 2));
    }
}

// Builds the phase tables on `threads` workers and runs the `beside` jobs among them, one
// parallel pass so that a render starts its tasks only twice.
void buildPhaseTables(Context& c, std::size_t bins, std::size_t threads,
                      const std::vector<std::function<void()>>& beside)
{
    // Fixes the number of sources: the extra phase columns follow directly after them, so no
    // source may be added from here on.
    c.sources = c.near.size();
    for (const double l : c.loss)
        c.fullLoss.push_back(expBranchFree(l));
    double largest = 0.0;
    for (const double l : c.loss)
        largest = std::max(largest, std::abs(l));
    // The grid spans the largest loss in 64 steps to either side of zero. When no source has a
    // loss the step is 0, and the test below keeps the grid off, which also avoids dividing by
    // that step.
    c.lossStep = largest / Context::lossGrid;
    c.lossByGrid = largest > 0.0 && c.lossStep / 2.0 <= Context::lossRestLimit;
    if (c.lossByGrid)
        for (const double l : c.loss)
        {
            // Splits a loss into its nearest grid step and a rest. With a step of 0.02, a loss of
            // -0.513 rounds to j = -26, is stored as index 38 and leaves a rest of 0.007.
            const int j = std::clamp(static_cast<int>(std::lround(l / c.lossStep)), -Context::lossGrid,
                                     Context::lossGrid);
            c.lossIndex.push_back(j + Context::lossGrid);
            c.lossRest.push_back(l - j * c.lossStep);
        }
    std::vector<double> theta = c.sourceTau;
    theta.insert(theta.end(), c.extraTau.begin(), c.extraTau.end());
    for (auto& t : theta)
        t *= 2.0 * pi * c.binHz; // radians per bin
    c.columns = theta.size();
    // About the square root of the number of bins, which keeps the two tables together at their
    // smallest. The extra 1 counts bin 0, and highRows has room for the row that the last bin
    // falls into.
    c.block = static_cast<std::size_t>(std::ceil(std::sqrt(static_cast<double>(bins + 1))));
    const std::size_t highRows = bins / c.block + 1;
    c.loRe.resize(c.block * c.columns);
    c.loIm.resize(c.block * c.columns);
    c.hiRe.resize(highRows * c.columns);
    c.hiIm.resize(highRows * c.columns);
    // Each row is the one before times the first, re-anchored by a direct evaluation every
    // 16 rows so that rounding cannot build up; columns are shared out in blocks.
    constexpr std::size_t columnsPerBlock = 64, anchorEvery = 16;
    // Fills whole columns, so threads given different column ranges write to different elements
    // and need no lock. The low table advances by one bin per row and the high table by a full
    // block, through stepScale.
    auto fill = [&c](double* re, double* im, std::size_t rows, double stepScale, std::size_t first,
                     std::size_t last, const std::vector<double>& angle)
    {
        for (std::size_t col = first; col < last; ++col)
        {
            const double stepRe = std::cos(-stepScale * angle[col]),
                         stepIm = std::sin(-stepScale * angle[col]);
            for (std::size_t row = 0; row < rows; ++row)
            {
                const std::size_t at = row * c.columns + col;
                if (row % anchorEvery == 0)
                {
                    const double a = -static_cast<double>(row) * stepScale * angle[col];
                    re[at] = std::cos(a);
                    im[at] = std::sin(a);
                }
                else
                {
                    const std::size_t before = at - c.columns;
                    re[at] = re[before] * stepRe - im[before] * stepIm;
                    im[at] = re[before] * stepIm + im[before] * stepRe;
                }
            }
        }
    };
    const std::size_t blocks = (c.columns + columnsPerBlock - 1) / columnsPerBlock;
    const std::size_t workers = std::max<std::size_t>(1, threads);
    const std::size_t blocksPerWorker = (blocks + workers - 1) / workers;
    // Uses the bin loop as a plain thread pool, with as many bins as workers. Its numbers start at
    // 1, hence k - 1 throughout.
    forEachBin(
        workers,
        [&](std::size_t k)
        {
            // The jobs are dealt out in turn: with 2 workers and 4 jobs, the first takes jobs 0
            // and 2 and the second 1 and 3. Each job writes a context member of its own and
            // touches no phase table.
            for (std::size_t job = k - 1; job < beside.size(); job += workers)
                beside[job]();
            // Blocks are shared out in runs: 1000 columns make 16 blocks, which is 4 for each of 4
            // workers. The last runs may come out short or empty when the division leaves a
            // remainder.
            for (std::size_t b = (k - 1) * blocksPerWorker; b < std::min(blocks, k * blocksPerWorker); ++b)
            {
                const std::size_t first = b * columnsPerBlock,
                                  last = std::min(c.columns, first + columnsPerBlock);
                fill(c.loRe.data(), c.loIm.data(), c.block, 1.0, first, last, theta);
                fill(c.hiRe.data(), c.hiIm.data(), highRows, static_cast<double>(c.block), first, last,
                     theta);
            }
        },
        workers);
}

// The spectra a render mixes in: coil, noise tails, room tails. Independent of the rest
// of the context and of each other: jobs for the workers that build the phase tables.
std::vector<std::function<void()>> spectrumJobs(Context& c)
{
    const Cab& cab = *c.cab;
    // The jobs hold references to the context and the Cab, so both have to stay in place until
    // buildPhaseTables has run them. A spectrum whose job is not listed stays empty, and the bins
    // skip it or take it as 1.
    std::vector<std::function<void()>> jobs;
    if (cab.coil_corner_hz > 0.0)
        jobs.emplace_back(
            [&c, &cab]
            {
                const std::size_t bins = c.n / 2;
                std::vector<double> magnitude(bins + 1);
                for (std::size_t k = 0; k <= bins; ++k)
                {
                    const double ratio = k * c.binHz / cab.coil_corner_hz;
                    // A half-order slope: the level falls by 3 dB per octave far above the corner,
                    // and at the corner it is 2^-0.25 = 0.841, or -1.5 dB. minimumPhase then
                    // supplies the phase that belongs to this magnitude.
                    magnitude[k] = std::pow(1.0 + ratio * ratio, -0.25);
                }
                c.coil = minimumPhase(magnitude, c.n);
            });
    if (cab.tailTop.gain > 0.0)
        jobs.emplace_back([&c, &cab] { c.topTail = noiseTail(cab, c.n, 0u, cab.tailTop.ms); });
    if (cab.boxTail.gain > 0.0)
        jobs.emplace_back([&c, &cab] { c.boxTail = noiseTail(cab, c.n, 0x9E3779B9u, cab.boxTail.ms); });
    if (c.room)
        jobs.emplace_back([&c, &cab] { c.roomTail = roomTails(cab, c.mic, c.n); });
    return jobs;
}

// Lays out the sources speaker by speaker, then port, horn, edges and the diffuse directions, and
// notes where each group starts. BinBody relies on the order within the groups as well. The number
// of sources has to be final before the phase columns are moved behind them and the tables are
// built.
Context buildContext(const Cab& cab, std::size_t n, std::size_t threads)
{
    Context c;
    c.cab = &cab;
    c.n = n;
    c.binHz = cab.rate / static_cast<double>(n);
    const std::size_t bins = n / 2;
    c.mic = micRecordOf(cab);
    c.ref = referenceMicRecordOf(cab);
    // A negative arrival means none was given, so the origin is the first sound at this
    // microphone. A caller that renders two microphones can set one common origin and so keep the
    // lag between them.
    c.t0 = cab.arrival >= 0.0 ? cab.arrival : earliestArrival(cab, c.mic.position);
    c.open = cab.openBack && !cab.halfBack;
    c.half = cab.openBack && cab.halfBack;
    c.openOrHalf = cab.openBack;
    c.h = cab.half_back_closed_fraction;
    // The share of the back that is shut: 1 for a closed cabinet, 0 for an open one, and the
    // closed fraction for a half-open one.
    c.closedShare = c.open ? 0.0 : c.half ? c.h : 1.0;
    // With a reflecting floor the mirror image directly follows its source, so the per-bin code
    // finds it at the next index.
    c.images = cab.floor_reflection > 0.0 ? 2 : 1;
    c.yf = -cab.baffleHeight / 2.0 - cab.floor_gap_m;
    // A baffle 0.575 m wide puts the corner at 200 Hz.
    c.stepHz = 115.0 / cab.baffleWidth;
    c.jitter = cab.cone_decouple_floor > 0.0;
    c.room = cab.room_width_m > 0.0;

    const double r = cab.effective_radius_m;
    const double depth = cab.baffleDepth;
    const double width = cab.baffleWidth, height = cab.baffleHeight;
    const Point first = cab.drivers[0];
    const Vec3 apex0{first.x, first.y, -r * cab.cone_depth_fraction_of_radius};
    c.d0 = distance(apex0, c.mic.position);
    for (const auto& p : conePoints(cab, first))
    {
        c.sigma0 += p.area / std::max(distance(p.position, c.mic.position), minPathM);
        c.sigma0ref += p.area / std::max(distance(p.position, c.ref.position), minPathM);
    }
    for (int ring = 0; ring < ringCount; ++ring)
    {
        const double u = ring / 7.0, v = (ring + 1) / 7.0;
        c.ringRadius[ring] = (u + v) / 2.0;
        c.ringArea[ring] = (v * v - u * u) / 16.0;
    }
    for (int ring = 0; ring < ringCount; ++ring)
        c.areaSum += pointsPerRing * c.ringArea[ring];
    {
        const auto points = conePoints(cab, first);
        c.pattern.resize(pointsPerDriver * Context::patternCount);
        for (int p = 0; p < pointsPerDriver; ++p)
        {
            double* row = &c.pattern[p * Context::patternCount];
            const double a = points[p].area, phi = points[p].angle;
            row[0] = a;
            for (int b = 1; b <= 3; ++b)
            {
                row[b] = a * std::cos(b * phi);
                row[3 + b] = a * std::sin(b * phi);
            }
        }
    }

    const RoomWalls walls = roomWallsOf(cab);
    const double ab = std::sqrt(width * height / pi);
    const double dmin = std::max(0.005, cab.mic_distance_m);
    // ab is the radius of a disc with the baffle's area: 0.6 m by 0.5 m gives 0.309 m. dmin is
    // kept at 5 mm or more so that a microphone on the cap plane does not divide by zero.
    c.backDelta = (ab - dmin * std::atan(ab / dmin)) * 2.0 / pi;
    const double shadeDepth = std::max(depth * depth, minPathM * minPathM);

    for (std::size_t d = 0; d < cab.drivers.size(); ++d)
    {
        DriverPart part;
        const Point centre = cab.drivers[d];
        // A speaker without an entry in the gain list plays at full level, and further down one
        // without modes gets an empty list.
        part.gain = d < cab.driverGains.size() ? cab.driverGains[d] : 1.0;
        const auto points = conePoints(cab, centre);
        part.cone = c.near.size();
        // Images run fastest, point p's image i landing at cone + p * images + i, the index that
        // BinBody works out.
        for (const auto& p : points)
            for (int i = 0; i < c.images; ++i)
            {
                const Vec3 at = c.image(p.position, i);
                const double dist = std::max(distance(at, c.mic.position), minPathM);
                c.addSource(at, c.mic, c.imageFactor(i) / dist, c.pathDelay(dist));
            }
        part.apex = c.near.size();
        for (int i = 0; i < c.images; ++i)
        {
            const Vec3 at = c.image({centre.x, centre.y, -r * cab.cone_depth_fraction_of_radius}, i);
            const double dist = std::max(distance(at, c.mic.position), minPathM);
            c.addSource(at, c.mic, c.imageFactor(i) / dist, c.pathDelay(dist));
        }
        if (c.openOrHalf)
        {
            part.back = c.near.size();
            for (int i = 0; i < c.images; ++i)
            {
                // The back wave starts from the plane of the cabinet's back, straight behind the
                // speaker's centre.
                const Vec3 at = c.image({centre.x, centre.y, -depth}, i);
                const double dist = std::max(distance(at, c.mic.position), minPathM);
                c.addSource(at, c.mic, c.imageFactor(i) / dist, c.pathDelay(dist));
                part.backShade.push_back(std::clamp(1.0 - dist * c.backDelta / shadeDepth, 0.2, 1.0));
            }
            if (cab.back_wall_m > 0.0)
            {
                part.wall = c.near.size();
                for (int i = 0; i < c.images; ++i)
                {
                    // The wall's reflection is a mirror image. With a depth of 0.3 m and the wall
                    // 0.5 m behind the cabinet, it lies at z = -0.3 - 1.0 = -1.3.
                    const Vec3 at = c.image({centre.x, centre.y, -depth - 2.0 * cab.back_wall_m}, i);
                    const double dist = std::max(distance(at, c.mic.position), minPathM);
                    c.addSource(at, c.mic, c.imageFactor(i) / dist, c.pathDelay(dist));
                    part.wallShade.push_back(std::clamp(1.0 - c.backDelta * dist / shadeDepth, 0.2, 1.0));
                }
            }
        }
        if (c.jitter)
        {
            for (int i = 0; i < pointsPerDriver; ++i)
            {
                // The key mixes speaker and point, so points get different delays that stay the
                // same in each render. The columns are added in a row, so the first one is enough
                // to find the others.
                const std::uint32_t key =
                    static_cast<std::uint32_t>(d) * 7919u + 1u + static_cast<std::uint32_t>(i) * 104729u;
                // The factor 2^-32 maps the hash to 0..1 without reaching 1, so a delay stays
                // below cone_floor_jitter_ms.
                const double u = hash32(key) * 0x1p-32;
                const auto column = c.addPhase(u * cab.cone_floor_jitter_ms / 1000.0);
                if (i == 0)
                    part.jitter = column;
            }
        }

        const auto& modes = d < cab.modes.size() ? cab.modes[d] : std::vector<Mode>{};
        part.modeCount = modes.size();
        part.ringShape.assign(ringCount * modes.size(), 0.0);
        part.modeOrder.assign(modes.size(), 0);
        part.modeWeight.assign(3 * ringCount * modes.size(), 0.0);
        std::vector<std::size_t> sorted(modes.size());
        for (std::size_t m = 0; m < modes.size(); ++m)
            sorted[m] = m;
        // Puts the axisymmetric modes first and otherwise keeps their order. From here on, m
        // counts places in this new order, and the mode itself has to be looked up through
        // sorted[m].
        std::stable_partition(sorted.begin(), sorted.end(),
                              [&modes](std::size_t m) { return std::clamp(modes[m].angular, 0, 3) == 0; });
        for (std::size_t m = 0; m < modes.size(); ++m)
        {
            const Mode& mode = modes[sorted[m]];
            part.modeHz.push_back(mode.hz);
            part.modeQ.push_back(mode.q);
            part.modeLevel.push_back(mode.level);
            const int order = std::clamp(mode.angular, 0, 3);
            part.axisymmetricModes += order == 0 ? 1 : 0;
            part.modeOrder[m] = order;
            // cos(m phi + a) + eps = cos a cos(m phi) - sin a sin(m phi) + eps
            const std::array<double, 3> amount =
                order == 0 ? std::array<double, 3>{1.0, 0.0, 0.0}
                           : std::array<double, 3>{mode.eps, std::cos(mode.angularPhase),
                                                   -std::sin(mode.angularPhase)};
            for (int ring = 0; ring < ringCount; ++ring)
            {
                const double radial = std::cos(pi * mode.radial * c.ringRadius[ring] + mode.radialPhase);
                for (int j = 0; j < 3; ++j)
                    part.modeWeight[(m * 3 + j) * ringCount + ring] = amount[j] * radial;
            }
            for (int p = 0; p < pointsPerDriver; ++p)
            {
                const ConePoint& pt = points[p];
                const double around = mode.angular != 0
                                          ? std::cos(mode.angular * pt.angle + mode.angularPhase) + mode.eps
                                          : 1.0;
                const double shape = around * std::cos(pi * mode.radial * pt.radius + mode.radialPhase);
                // The integer division gives the point's ring. Summing area times shape leaves
                // what the ring radiates as a whole, which is enough for the room, where the
                // single points are not told apart.
                part.ringShape[(p / pointsPerRing) * modes.size() + m] += pt.area * shape;
            }
        }
        if (c.room)
        {
            // The front is mirrored from the baffle plane facing forwards, the rear from the
            // cabinet's back facing backwards. Both are listed for closed cabinets too, though the
            // rear list is summed only when the back is open or half open.
            addImageList(c, part.front, roomImages(walls, centre.x, centre.y, 0.0, 1.0));
            addImageList(c, part.rear, roomImages(walls, centre.x, centre.y, -depth, -1.0));
        }
        c.drivers.push_back(std::move(part));
    }
    if (c.room)
    {
        // exp(+j w z / c) of each ring's depth z behind the baffle, as a path delay of -z/c.
        for (int ring = 0; ring < ringCount; ++ring)
        {
            const double z = -r * cab.cone_depth_fraction_of_radius * (1.0 - c.ringRadius[ring]);
            const auto column = c.addPhase(-z / speedOfSound);
            if (ring == 0)
                c.ringPhase = column;
        }
    }

    if (cab.ported)
    {
        c.port = c.near.size();
        const bool fixedMass = cab.cone_fixed_mass_fraction > 0.0;
        for (int i = 0; i < c.images; ++i)
        {
            const Vec3 at = c.image({cab.portX, cab.portY, 0.0}, i);
            const double dp = std::max(distance(at, c.mic.position), minPathM);
            // A rear port's sound has to travel round the cabinet: half the width and the depth
            // are added to its path.
            const double path = fixedMass && cab.portRear ? dp + width / 2.0 + depth : dp;
            c.addSource(at, c.mic, c.imageFactor(i) / (fixedMass ? path : dp),
                        c.pathDelay(fixedMass ? path : dp));
        }
        const double piston = pi * r * r;
        if (fixedMass)
        {
            // 2 pi times rim is the integral of 1/distance over a flat disc of radius r, seen on
            // its axis from the microphone distance plus the cone's depth. The piston's area
            // divided by it, as below, is thus an effective distance to the cone.
            const double rim =
                std::sqrt(r * r + std::pow(r * cab.cone_depth_fraction_of_radius + cab.mic_distance_m, 2.0)) -
                (r * cab.cone_depth_fraction_of_radius + cab.mic_distance_m);
            c.portScale = cab.chamberFactor * cab.chamberDrivers * piston / (2.0 * pi * rim) *
                          (cab.portRear ? 0.35 : 1.0) * c.d0 * c.sigma0;
        }
        else
            c.portScale = cab.equivalent_port_area_cm2 / (piston * 1e4) * cab.chamberDrivers * c.d0;
    }

    if (cab.hornPresent)
    {
        const Vec3 mouth{cab.hornX, cab.hornY, -cab.horn_extra_acoustic_depth_m};
        c.horn = c.near.size();
        for (int i = 0; i < c.images; ++i)
        {
            const Vec3 at = c.image(mouth, i);
            const double dh = std::max(distance(at, c.mic.position), minPathM);
            if (cab.hornAtMicSet)
            {
                // The delay is 0 because only this pickup's magnitude is used. The phase comes
                // from a separate column, one for each image in a row, so that BinBody can set
                // level and timing apart.
                c.addSource(at, c.mic, c.imageFactor(i) / dh, 0.0);
                const auto column = c.addPhase(c.pathDelay(dh));
                if (i == 0)
                    c.hornPhase = column;
            }
            else
                c.addSource(at, c.mic, c.imageFactor(i) / dh, c.pathDelay(dh));
        }
        if (cab.hornAtMicSet)
        {
            // The same mouth heard by the reference microphone, with weight 1 instead of
            // 1/distance. dref makes up for that distance in BinBody.
            c.hornRef = c.addSource(mouth, c.ref, 1.0, 0.0);
            c.dref = distance(mouth, c.ref.position);
        }
    }

    c.edges = c.near.size();
    for (const Vec3 e : {Vec3{-width / 2.0, first.y, 0.0}, Vec3{width / 2.0, first.y, 0.0},
                         Vec3{first.x, -height / 2.0, 0.0}, Vec3{first.x, height / 2.0, 0.0}})
    {
        // An edge sounds when the first speaker's wave reaches it, so its delay is the way from
        // that speaker's centre to the edge plus the way on to the microphone.
        const double se = std::hypot(e.x - first.x, e.y - first.y);
        const double de = distance(e, c.mic.position);
        c.addSource(e, c.mic, 1.0, c.pathDelay(de + se));
    }
    if (c.room)
    {
        c.diffuse = c.near.size();
        const Vec3 p = c.mic.position;
        // Six probes 3 m from the microphone along the axes. Only their magnitudes are read, and
        // their mean power tells how strongly the capsule picks up sound from all round.
        for (const Vec3 v :
             {Vec3{3, 0, 0}, Vec3{-3, 0, 0}, Vec3{0, 3, 0}, Vec3{0, -3, 0}, Vec3{0, 0, 3}, Vec3{0, 0, -3}})
            c.addSource({p.x + v.x, p.y + v.y, p.z + v.z}, c.mic, 1.0, 0.0);
    }

    // Extra phase columns come after the sources.
    const std::size_t offset = c.near.size();
    // Extra columns were numbered from 0 while the number of sources was still open. With 500
    // sources, extra column 3 becomes column 503.
    for (auto& part : c.drivers)
        part.jitter += offset;
    c.hornPhase += offset;
    c.ringPhase += offset;
    buildPhaseTables(c, bins, threads, spectrumJobs(c));

    for (const auto& mode : cab.cavity_modes)
    {
        double g = mode.gain;
        if (c.openOrHalf)
        {
            // Marks a mode within 8 % of the half-wave resonance between front and back. At 343
            // m/s a depth of 0.3 m resonates at 572 Hz, so a mode at 600 Hz counts: it is 28 Hz
            // away and 48 are allowed.
            const bool depthMode = 0.08 * mode.hz > std::abs(mode.hz - speedOfSound / (2.0 * depth));
            const double share = cab.open_back_cavity_share;
            if (depthMode)
                g = c.half ? c.h * g : 0.0;
            else
                g *= c.open ? share : 1.0 - (1.0 - share) * (1.0 - c.h);
        }
        c.cavityGain.push_back(g);
    }
    for (const auto& t : cab.body_eq)
        c.body.push_back(designBiquad("peak", t.hz, t.q, t.gain, cab.rate));
    for (const auto& t : cab.mic_presence_eq)
        c.presence.push_back(designBiquad("peak", t.hz, t.q, t.gain, cab.rate));
    for (const auto& t : cab.horn_response_eq)
        c.hornEq.push_back(designBiquad("peak", t.hz, t.q, t.gain, cab.rate));
    const double dw = std::hypot(depth, width), dh = std::hypot(depth, height),
                 wh = std::hypot(width, height);
    const double all = std::sqrt(depth * depth + width * width + height * height);
    // One path means the depth alone, and seven add the face diagonals and the space diagonal.
    // Other values get the three edges of the box.
    if (cab.echoPaths == 1)
        c.echoPaths = {depth};
    else if (cab.echoPaths == 7)
        c.echoPaths = {depth, width, height, dw, dh, wh, all};
    else
        c.echoPaths = {depth, width, height};

    c.boxLevel = (1.0 - c.closedShare) * cab.boxTail.openGain + c.closedShare * cab.boxTail.gain;
    if (c.half)
    {
        const double so = (1.0 - c.h) * width * height;
        const double ao = std::sqrt(so / pi);
        // The corner of the low-pass on a half-open cabinet's back wave. It rises with the size of
        // the opening and falls as the box volume grows.
        c.halfHz = 54.5901454805201 * std::sqrt(so / ((1.7 * ao + 0.015) * width * height * depth));
    }
    return c;
}

// The pickup of every source at one bin: (near + far * proximity) * exp(loss * share) *
// phase, the phase being lo * hi of the split tables. Kept apart with restrict pointers
// so that it vectorises.
template <typename Level>
inline void pickUpWith(std::size_t count, const double* __restrict nearW, const double* __restrict farW,
                       const double* __restrict lr, const double* __restrict li, const double* __restrict hr,
                       const double* __restrict hq, double gr, double gi, double* __restrict outRe,
                       double* __restrict outIm, Level level)
{
    // Level is a template parameter, so the choice of loss is made once, outside the loop. The
    // restrict pointers promise that the outputs overlap none of the inputs.
    for (std::size_t s = 0; s < count; ++s)
    {
        const double l = level(s);
        // Only the far term is multiplied by the complex proximity factor; the near term is real
        // and stays in phase with the path.
        const double ar = nearW[s] + farW[s] * gr;
        const double ai = farW[s] * gi;
        const double pr = lr[s] * hr[s] - li[s] * hq[s];
        const double pq = lr[s] * hq[s] + li[s] * hr[s];
        outRe[s] = l * (ar * pr - ai * pq);
        outIm[s] = l * (ar * pq + ai * pr);
    }
}

// The pickup of every source at one bin: (near + far * proximity) * off-axis loss *
// phase, the phase being lo * hi of the split tables. Below 1 kHz there is no loss and
// at the top it is complete, so only the band between pays for an exp per source.
// exp(y) for |y| <= Context::lossRestLimit: the series to y^6 is within 3e-16.
inline double expSmall(double y)
{
    return 1.0 +
           y * (1.0 + y * (0.5 + y * (1.0 / 6.0 + y * (1.0 / 24.0 + y * (1.0 / 120.0 + y * (1.0 / 720.0))))));
}

void gridLevels(std::size_t count, const int* __restrict index, const double* __restrict rest,
                const double* __restrict grid, double share, double* __restrict levels)
{
    for (std::size_t s = 0; s < count; ++s)
        levels[s] = grid[index[s]] * expSmall(rest[s] * share);
}

void pickUp(std::size_t count, const double* nearW, const double* farW, const double* __restrict lossW,
            const double* __restrict fullLossW, const double* __restrict levels, const double* lr,
            const double* li, const double* hr, const double* hq, double gr, double gi, double share,
            double* outRe, double* outIm)
{
    // A given level array goes first, and the caller passes one only for shares strictly between 0
    // and 1. At the two ends the loss is either 1 or the value worked out in advance, so no exp is
    // needed.
    if (levels != nullptr)
        pickUpWith(count, nearW, farW, lr, li, hr, hq, gr, gi, outRe, outIm,
                   [levels](std::size_t s) { return levels[s]; });
    else if (share <= 0.0)
        pickUpWith(count, nearW, farW, lr, li, hr, hq, gr, gi, outRe, outIm, [](std::size_t) { return 1.0; });
    else if (share >= 1.0)
        pickUpWith(count, nearW, farW, lr, li, hr, hq, gr, gi, outRe, outIm,
                   [fullLossW](std::size_t s) { return fullLossW[s]; });
    else
        pickUpWith(count, nearW, farW, lr, li, hr, hq, gr, gi, outRe, outIm,
                   [lossW, share](std::size_t s) { return expBranchFree(lossW[s] * share); });
}

// The per-bin model. Each worker holds its own copy, and with it its scratch memory.
class BinBody
{
public:
    // Copies share the context and the output spectrum through pointers but own their scratch
    // vectors, so workers do not overwrite each other's pickups. levels stays empty when the loss
    // grid is not used.
    BinBody(const Context& context, Spectrum& spectrum)
        : c(&context)
        , x(&spectrum)
        , pickRe(context.sources)
        , pickIm(context.sources)
        , levels(context.lossByGrid ? context.sources : 0)
        , grid(2 * Context::lossGrid + 1)
    {
    }

    void operator()(std::size_t k);

private:
    const Context* c;
    Spectrum* x;
    std::vector<double> pickRe, pickIm, levels, grid;

    Complex pick(std::size_t s) const { return {pickRe[s], pickIm[s]}; }
    // Reads the table rows that operator() sets at its start, so it gives the phase of the current
    // bin only. Multiplying the low and high rows adds their angles.
    Complex phase(std::size_t column) const
    {
        const double lr = lo[0][column], li = lo[1][column], hr = hi[0][column], hi_ = hi[1][column];
        return {lr * hr - li * hi_, lr * hi_ + li * hr};
    }
    Complex imageSumOf(const ImageList& list, double ka, const std::array<double, 3>& wallPower,
                       double rearShade) const;

    std::array<const double*, 2> lo{}, hi{};
};

Complex BinBody::imageSumOf(const ImageList& list, double ka, const std::array<double, 3>& wallPower,
                            double rearShade) const
{
    // 2 J1(x) / x is the directivity of a round piston. It tends to 1 at x = 0, where the division
    // itself would fail, so tiny arguments take the limit.
    const double side = std::abs(ka) < 1e-6 ? 1.0 : 2.0 * besselJ1(ka) / ka;
    Complex sum;
    for (std::size_t i = 0; i < list.cosine.size(); ++i)
    {
        const double cosine = list.cosine[i];
        // An image that faces away gets the piston's value at 90 degrees, lowered by the rear
        // shade. One that faces the microphone uses its true angle, with the sine taken from the
        // cosine and held at 0 or above against rounding.
        double dir = side * rearShade;
        if (cosine >= 0.0)
        {
            const double xx = ka * std::sqrt(std::max(0.0, 1.0 - cosine * cosine));
            dir = std::abs(xx) < 1e-6 ? 1.0 : 2.0 * besselJ1(xx) / xx;
        }
        sum += pick(list.first + i) * (wallPower[list.reflections[i]] * dir);
    }
    return sum;
}

void BinBody::operator()(std::size_t k)
{
    // Runs on the render's worker threads: reads the shared context, writes only X[k].
    const Context& ctx = *c;
    const Cab& cab = *ctx.cab;
    const double f = static_cast<double>(k) * ctx.binHz;
    const double omega = 2.0 * pi * f;
    // With a block of 182, bin 1000 takes low row 90 and high row 5, as 5 * 182 + 90 = 1000.
    const std::size_t kl = k % ctx.block, kh = k / ctx.block;
    lo = {&ctx.loRe[kl * ctx.columns], &ctx.loIm[kl * ctx.columns]};
    hi = {&ctx.hiRe[kh * ctx.columns], &ctx.hiIm[kh * ctx.columns]};

    // Every source's pickup: path phase, capsule pattern with proximity, off-axis loss.
    {
        const Complex g = proximity(cab, f);
        const double gr = g.real(), gi = g.imag();
        const double share = offAxisShare(cab, f);
        const double* level = nullptr;
        if (ctx.lossByGrid && share > 0.0 && share < 1.0)
        {
            // exp(j x) for j = -grid..grid, re-anchored every 16 steps.
            const double x = ctx.lossStep * share;
            const double up = std::exp(x), down = std::exp(-x);
            const int mid = Context::lossGrid;
            grid[mid] = 1.0;
            // Both halves of the grid are filled outwards from 1 in the middle. The direct exp
            // every 16 steps stops the rounding errors of the running products from adding up.
            for (int j = 1; j <= mid; ++j)
            {
                grid[mid + j] = j % 16 == 0 ? std::exp(j * x) : grid[mid + j - 1] * up;
                grid[mid - j] = j % 16 == 0 ? std::exp(-j * x) : grid[mid - j + 1] * down;
            }
            gridLevels(ctx.sources, ctx.lossIndex.data(), ctx.lossRest.data(), grid.data(), share,
                       levels.data());
            level = levels.data();
        }
        pickUp(ctx.sources, ctx.near.data(), ctx.far.data(), ctx.loss.data(), ctx.fullLoss.data(), level,
               lo[0], lo[1], hi[0], hi[1], gr, gi, share, pickRe.data(), pickIm.data());
    }

    // 1. The box, and the open back's load on the cone.
    auto [fc, pp] = cab.boxResponse(f);
    Complex backWave = 0.0;
    if (ctx.openOrHalf)
    {
        const auto ob = cab.openBackResponse(f);
        // A half-open back takes only the open part of the change: with half of it closed, an
        // open-back factor of 0.6 becomes 0.8.
        fc *= ctx.open ? ob.velocity : 1.0 + (ob.velocity - 1.0) * (1.0 - ctx.h);
        backWave = ob.back;
    }

    // 2. The cabinet's own colour: air and panel modes, the speaker's peaks, the echo
    // through the cone, the baffle step.
    Complex mc = 1.0;
    // The resonances add to a direct path of 1, so with all gains at 0 this stage changes nothing.
    for (std::size_t i = 0; i < cab.cavity_modes.size(); ++i)
        mc += ctx.cavityGain[i] * bandPass2(f, cab.cavity_modes[i].hz, cab.cavity_modes[i].q);
    for (const auto& mode : cab.panel_modes)
        mc += mode.gain * bandPass2(f, mode.hz, mode.q);
    for (const auto& section : ctx.body)
        mc *= section.response(f, cab.rate);
    const double echo = ctx.closedShare * cab.echoGain;
    if (echo != 0.0)
    {
        Complex paths;
        // An echo runs to the far side and back, hence twice the length. Dividing by the number of
        // paths keeps their mean at a magnitude of 1 or less.
        for (const double length : ctx.echoPaths)
            paths += std::polar(1.0, -omega * 2.0 * length / speedOfSound);
        paths /= static_cast<double>(ctx.echoPaths.size());
        const Complex band = highPass2(f, cab.echoLowHz, 0.707) * lowPass2(f, cab.echoHighHz, 0.707);
        // With a single path the band's phase is left out, so the echo's timing comes from the
        // path alone.
        const Complex loop = ctx.echoPaths.size() == 1 ? echo * std::abs(band) * paths : echo * band * paths;
        // The closed form of an endless row of echoes, each one the last times loop. An open back
        // has a closed share of 0 and skips the stage.
        mc *= 1.0 / (1.0 - loop);
    }
    // Close to 1 at low frequencies, 0.5 at the corner and falling towards 0 above. A depth of 6
    // dB thus lowers the corner by 3 dB and leaves the treble almost untouched.
    const double step = 1.0 / (1.0 + (f / ctx.stepHz) * (f / ctx.stepHz));
    mc *= std::pow(10.0, -(cab.baffle_step_depth_db / 20.0) * step);

    // 3. The cone's envelope and the dust cap's shelf.
    Complex woofer = lowPass2(f, cab.woofer_lowpass_hz, cab.woofer_envelope_Q);
    if (cab.wooferLowpassSecondHz > 0.0)
        woofer *= lowPass2(f, cab.wooferLowpassSecondHz, cab.wooferLowpassSecondQ);
    Complex cap = 0.0;
    if (cab.capTop.gain > 0.0)
    {
        const Complex in = highPass2(f, cab.capTop.lowHz, 0.707);
        // Squaring the high-pass makes it fourth order, which keeps the cap's contribution out of
        // the cone's range.
        cap = cab.capTop.gain * in * in * lowPass2(f, cab.capTop.highHz, cab.capTop.q);
    }
    // A spectrum that is missing (not wanted, or its job cancelled) counts as none.
    const Complex coil = ctx.coil.size() > k ? ctx.coil[k] : Complex(1.0);

    // 4. The drivers. The outer cone decouples ring by ring.
    std::array<double, ringCount> pistonShare{}, floorShare{};
    double coupled = 0.0;
    const double floorLevel =
        ctx.jitter ? cab.cone_decouple_floor /
                         (1.0 + (f / cab.cone_floor_lowpass_hz) * (f / cab.cone_floor_lowpass_hz))
                   : 0.0;
    for (int ring = 0; ring < ringCount; ++ring)
    {
        // e grows with frequency and with the ring's radius, so the rim lets go first. At f =
        // cone_decouple_hz the outer ring has e = 0.862 and keeps 54 % of its drive, while the
        // innermost keeps 99.5 %.
        const double e = (f * ctx.ringRadius[ring] / cab.cone_decouple_hz) *
                         (f * ctx.ringRadius[ring] / cab.cone_decouple_hz);
        pistonShare[ring] = ctx.ringArea[ring] / (1.0 + e);
        // The part of a ring that has let go, e / (1 + e), still radiates at the floor level; its
        // points are summed with their jitter delays instead of in step.
        floorShare[ring] = ctx.ringArea[ring] * floorLevel * e / (1.0 + e);
        coupled += pointsPerRing * ctx.ringArea[ring] / (1.0 + e);
    }
    const double cfm = cab.cone_fixed_mass_fraction;
    // Less of the cone moving means less mass, so the rest moves faster. With half of it coupled
    // the factor is 2, and with a fixed mass fraction of 0.2 it is 1 / (0.8 * 0.5 + 0.2) = 1.67.
    const Complex velocity =
        cfm > 0.0 ? woofer / ((1.0 - cfm) * coupled / ctx.areaSum + cfm) : woofer * ctx.areaSum / coupled;
    // The radiating radius shrinks with the square root of the coupled area: with a quarter still
    // coupled, ka is half that of the full cone.
    const double ka = std::sqrt(coupled / ctx.areaSum) * omega * cab.effective_radius_m / speedOfSound;

    std::array<double, 3> wallPower{1.0, 1.0, 1.0};
    double rearShade = 1.0;
    if (ctx.room)
    {
        // The absorption moves from its low to its high value between 1 and 4 kHz and is halfway
        // at 2 kHz.
        const double alpha = cab.room_absorption + (cab.room_absorption_high - cab.room_absorption) *
                                                       std::clamp(std::log2(f / 1000.0) / 2.0, 0.0, 1.0);
        // The square root turns absorbed power into reflected pressure: an absorption of 0.36
        // leaves 0.8 per reflection. The upper bound of 0.99 keeps the root real and some
        // reflection left.
        const double beta = std::sqrt(1.0 - std::clamp(alpha, 0.0, 0.99));
        wallPower = {1.0, beta, beta * beta};
        const double ab = std::sqrt(cab.baffleWidth * cab.baffleHeight / pi);
        rearShade = 1.0 / std::sqrt(1.0 + (omega * ab / speedOfSound) * (omega * ab / speedOfSound));
    }

    std::array<Complex, ringCount> ringDepth{};
    if (ctx.room)
        for (int ring = 0; ring < ringCount; ++ring)
            ringDepth[ring] = phase(ctx.ringPhase + ring);

    Complex sum = 0.0;
    Complex excitation = 0.0;
    const int images = ctx.images;
    for (const DriverPart& part : ctx.drivers)
    {
        const std::size_t modes = part.modeCount;
        // (re, im) pairs as two-lane vectors: a complex times a real is one vector multiply.
        std::array<Pair2, ringCount * Context::patternCount> patternPick{};
        std::array<Complex, ringCount> ringPick{}, ringFloor{}, ringJitter{};
        for (int ring = 0; ring < ringCount; ++ring)
        {
            // Ring by ring, so that the pattern sums stay in registers.
            Pair2 z0{0, 0}, z1{0, 0}, z2{0, 0}, z3{0, 0}, z4{0, 0}, z5{0, 0}, z6{0, 0}, all{0, 0};
            for (int i = 0; i < pointsPerRing; ++i)
            {
                const int p = ring * pointsPerRing + i;
                const std::size_t s0 = part.cone + p * images;
                Pair2 h{pickRe[s0], pickIm[s0]};
                // The mirror image shares its point's area and angle, so it is added before the
                // patterns are applied.
                if (images == 2)
                    h += Pair2{pickRe[s0 + 1], pickIm[s0 + 1]};
                all += h;
                const double* row = &ctx.pattern[p * Context::patternCount];
                z0 += row[0] * h;
                z1 += row[1] * h;
                z2 += row[2] * h;
                z3 += row[3] * h;
                z4 += row[4] * h;
                z5 += row[5] * h;
                z6 += row[6] * h;
                if (ctx.jitter)
                {
                    const Complex delayed = phase(part.jitter + p);
                    // ringFloor delays what the microphone picks up, for the direct sound.
                    // ringJitter sums the bare delays, which the room part uses because its images
                    // see the speaker as a single source.
                    ringFloor[ring] += delayed * Complex(h[0], h[1]);
                    ringJitter[ring] += delayed;
                }
            }
            ringPick[ring] = {all[0], all[1]};
            patternPick[0 * ringCount + ring] = z0;
            patternPick[1 * ringCount + ring] = z1;
            patternPick[2 * ringCount + ring] = z2;
            patternPick[3 * ringCount + ring] = z3;
            patternPick[4 * ringCount + ring] = z4;
            patternPick[5 * ringCount + ring] = z5;
            patternPick[6 * ringCount + ring] = z6;
        }
        Complex cone = 0.0;
        // Both shares hold the area of one point, and the ring sums already run over all 16
        // points.
        for (int ring = 0; ring < ringCount; ++ring)
            cone += pistonShare[ring] * ringPick[ring] + floorShare[ring] * ringFloor[ring];
        Complex modal = 0.0;
        Complex modalRoom = 0.0;
        for (std::size_t m = 0; m < modes; ++m)
        {
            // The mode's resonance, bandPass2 in real arithmetic: (j u/q) / (1 - u^2 + j u/q).
            const double u = f / part.modeHz[m];
            const double re = 1.0 - u * u, im = u / part.modeQ[m];
            // At resonance u = 1, so re is 0 and b comes out as the mode's level with no phase
            // shift.
            const double scale = part.modeLevel[m] / (re * re + im * im);
            const Complex b{im * im * scale, re * im * scale};
            const double* weight = &part.modeWeight[3 * ringCount * m];
            Pair2 shaped{0.0, 0.0};
            // Pattern 0 is the ring sum without an angular part. It is all that the modes placed
            // before axisymmetricModes need, so the loop after this one is for the others.
            for (int ring = 0; ring < ringCount; ++ring)
                shaped += weight[ring] * patternPick[ring];
            if (m >= part.axisymmetricModes)
            {
                const int order = part.modeOrder[m];
                // Orders 1 to 3 find their cosine sums in patterns 1 to 3 and their sine sums in
                // patterns 4 to 6.
                const Pair2* cosine = &patternPick[order * ringCount];
                const Pair2* sine = &patternPick[(3 + order) * ringCount];
                for (int ring = 0; ring < ringCount; ++ring)
                    shaped +=
                        weight[ringCount + ring] * cosine[ring] + weight[2 * ringCount + ring] * sine[ring];
            }
            modal += b * Complex(shaped[0], shaped[1]);
            if (ctx.room)
            {
                Complex radiated = 0.0;
                for (int ring = 0; ring < ringCount; ++ring)
                    radiated += ringDepth[ring] * part.ringShape[ring * modes + m];
                modalRoom += b * radiated;
            }
        }
        Complex driver = velocity * (cone + modal);
        if (cab.capTop.gain > 0.0)
        {
            Complex apex = pick(part.apex);
            if (images == 2)
                apex += pick(part.apex + 1);
            driver += cap * apex;
        }
        // The speaker's gain, the coil, the cabinet's colour and the box load act on cone, modes,
        // cap and room sound alike, so they are gathered once.
        const Complex common = coil * mc * fc * part.gain;
        sum += common * driver;

        if (ctx.room)
        {
            Complex radiated = modalRoom;
            // A ring's 16 points move in step for the piston part, so one share times 16 is
            // enough. The jittered part already holds the sum over 16 points.
            for (int ring = 0; ring < ringCount; ++ring)
                radiated += ringDepth[ring] *
                            (pointsPerRing * pistonShare[ring] + floorShare[ring] * ringJitter[ring]);
            const Complex rd = common * velocity * radiated;
            sum += rd * imageSumOf(part.front, ka, wallPower, rearShade);
            excitation += rd;
        }
    }

    // 5. From here on, levels are relative to the first speaker's apex.
    sum *= ctx.d0;

    // 6. The port.
    if (cab.ported)
    {
        const Complex leak = lowPass2(f, cab.port_high_frequency_leakage_lowpass_hz, 0.707);
        // portScale already contains d0, so the port has to be added after the speakers' sum was
        // scaled by it.
        const Complex scale =
            cab.cone_fixed_mass_fraction > 0.0 ? pp * coil * ctx.portScale * leak : pp * ctx.portScale * leak;
        for (int i = 0; i < images; ++i)
            sum += scale * pick(ctx.port + i);
    }

    // 7. The back wave around an open or half-open back, and off a wall behind it.
    if (ctx.openOrHalf)
    {
        const Complex lb =
            ctx.open ? lowPass1(f, cab.open_back_lowpass_hz) : lowPass2(f, ctx.halfHz, cab.half_back_Q);
        const double roomShare = cab.open_back_full_below_step ? 0.5 * step + 0.5 : 0.5;
        for (const DriverPart& part : ctx.drivers)
        {
            const Complex wave = fc * backWave * coil * part.gain * ctx.d0 * lb;
            for (int i = 0; i < images; ++i)
            {
                const double sigma = part.backShade[i];
                // Well below the step the shade is 1 and the back wave comes round in full. Well
                // above, it falls to half of sigma, the path's open share.
                const double shade = cab.open_back_full_below_step
                                         ? ((1.0 - sigma) * step + sigma) * (0.5 * step + 0.5)
                                         : 0.5 * sigma;
                // Subtracted because the back of the cone pushes while the front pulls.
                sum -= wave * shade * pick(part.back + i);
                if (cab.back_wall_m > 0.0)
                {
                    const double sw = part.wallShade[i];
                    const double wallShade = ((1.0 - sw) * step + sw) * (0.5 * step + 0.5);
                    sum -= wave * (cab.back_wall_reflection * wallShade) * pick(part.wall + i);
                }
            }
        }
        if (ctx.room)
            for (const DriverPart& part : ctx.drivers)
            {
                const Complex q = fc * backWave * coil * part.gain * lb * roomShare;
                sum -= q * ctx.d0 * imageSumOf(part.rear, ka, wallPower, rearShade);
                // Back and front drive the room's tail as powers, without interference. The result
                // is real, which is enough because only its magnitude is used below.
                excitation = std::sqrt(std::norm(q) + std::norm(excitation));
            }
    }

    // 8. The horn.
    if (cab.hornPresent)
    {
        Complex horn = gainOfDb(cab.hornLevelDb) * highPass2(f, cab.horn_crossover_hz, cab.horn_filter_Q) *
                       lowPass2(f, cab.horn_lowpass_hz, 0.707);
        for (const auto& section : ctx.hornEq)
            horn *= section.response(f, cab.rate);
        if (cab.hornAtMicSet)
        {
            // Only the level at the data's own place is fixed: the user's place scales it.
            const double atReference = std::abs(pick(ctx.hornRef));
            for (int i = 0; i < images; ++i)
                if (atReference > 0.0)
                    sum += horn * phase(ctx.hornPhase + i) *
                           (std::abs(pick(ctx.horn + i)) * ctx.dref / atReference) * ctx.d0 * ctx.sigma0ref;
        }
        else
            for (int i = 0; i < images; ++i)
                sum += horn * ctx.d0 * pick(ctx.horn + i);
    }

    // 9. The baffle's edges, with no spreading of their own.
    {
        // Each of the four edges gets a quarter of the total: -20 dB is an amplitude of 0.1, or
        // 0.025 per edge.
        const Complex kappa = 0.25 * std::pow(10.0, cab.diffraction_total_amplitude_db / 20.0) * fc * woofer;
        const Complex edge = coil * kappa * lowPass2(f, cab.diffraction_lowpass_hz, 0.707);
        for (int e = 0; e < 4; ++e)
            sum -= edge * pick(ctx.edges + e);
    }

    // 10. Rings that follow the direct sound's level.
    const double direct = std::abs(sum);
    // The tails are scaled by the level taken before any of them was added, so they do not feed
    // each other. The size test also covers a tail that was not made, whose spectrum is empty.
    if (ctx.topTail.size() > k)
        sum += cab.tailTop.gain * direct * highPass2(f, cab.tailTop.hz, 0.707) * ctx.topTail[k];
    if (ctx.boxTail.size() > k)
        sum += ctx.boxLevel * direct *
               std::abs(lowPass2(f, cab.boxTail.highHz, 0.707) * highPass2(f, cab.boxTail.lowHz, 0.707)) *
               ctx.boxTail[k];
    if (ctx.room && ctx.roomTail.low.size() > k && ctx.roomTail.high.size() > k)
    {
        // Narrows the sound sent into the room as the cone starts to beam. The formula tends to 1
        // for small ka, but there it divides two vanishing numbers, so the limit is used below
        // 0.05.
        const double spread = ka < 0.05 ? 1.0 : std::sqrt(2.0 * (1.0 - besselJ1(2.0 * ka) / ka)) / ka;
        double diffuse = 0.0;
        for (int i = 0; i < 6; ++i)
            diffuse += std::norm(pick(ctx.diffuse + i));
        diffuse /= 6.0;
        // Blends the two room tails over three octaves: the low one alone up to 500 Hz, a third of
        // the high one at 1 kHz and the high one alone from 4 kHz.
        const double mu = std::clamp(std::log2(f / 500.0) / 3.0, 0.0, 1.0);
        sum += ((1.0 - mu) * ctx.roomTail.low[k] + mu * ctx.roomTail.high[k]) * std::abs(excitation) *
               spread * std::sqrt(diffuse);
    }

    // 11. The microphone's own filters.
    const Complex top = cab.mic_top_corner_hz > 0.0 ? lowPass1(f, cab.mic_top_corner_hz)
                                                    : lowPass2(f, cab.mic_lowpass_hz, 0.707);
    sum *= top * highPass2(f, cab.mic_highpass_hz, 0.707);
    for (const auto& section : ctx.presence)
        sum *= section.response(f, cab.rate);

    // Data that divides by zero somewhere (a zero volume, radius or corner) must not
    // turn the whole IR into NaN: such a bin stays silent.
    (*x)[k] = std::isfinite(sum.real()) && std::isfinite(sum.imag()) ? sum : Complex(0.0);
}
} // namespace

double firstArrival(const Cab& cab)
{
    // An empty speaker list gives 0 instead of the search's start value. Otherwise the result is
    // the time origin that a render picks when the Cab has no arrival set.
    if (cab.drivers.empty())
        return 0.0;
    return earliestArrival(cab, micRecordOf(cab).position);
}

std::size_t transformSizeFor(const Cab& cab, std::size_t length)
{
    // A room's response can outlast the asked length and would wrap round, so the transform
    // doubles until it holds 1.1 times the response or reaches the limit. A length of 16384 at 48
    // kHz with 1000 ms needs 52800 samples and grows to 65536 if the limit allows. Lengths up to
    // 8192 are kept as they are.
    std::size_t n = length;
    if (cab.room_width_m > 0.0 && n > 8192)
        while (static_cast<double>(n) < 1.1 * cab.length_ms * cab.rate / 1000.0 && n < maxRoomTransformSize)
            n *= 2;
    return n;
}

// Refused arguments give an empty vector, while a Cab without speakers gives silence of the asked
// length. The result otherwise has the length set by length_ms, not `length`, and is cut to the
// transform's size. A thread count of 0 picks one automatically.
std::vector<double> render(const Cab& cab, std::size_t length, std::size_t threads)
{
    if (!isTransformSize(length) || length > maxTransformSize || !(cab.rate > 0.0) ||
        !std::isfinite(cab.rate))
        return {};
    if (cab.drivers.empty())
        return std::vector<double>(length, 0.0);

    const std::size_t n = transformSizeFor(cab, length);
    const std::size_t bins = n / 2;

    const std::size_t workers = threads == 0 ? automaticThreads() : threads;
    Spectrum x(n);
    // The context has to stay alive until the bins are done, since the copies of BinBody only
    // point to it and to x.
    const Context context = buildContext(cab, n, workers);
    forEachBin(bins, BinBody(context, x), workers);

    x[0] = 0.0; // no offset
    // The upper half is the mirrored conjugate of the lower, which makes the inverse transform
    // real. Bin n / 2 has no partner, and a transform of 2 points has no bins in between.
    if (n >= 4)
        for (std::size_t k = 1; k < n / 2; ++k)
            x[n - k] = std::conj(x[k]);
    fft(x, true);

    const double wanted = std::round(cab.rate * cab.length_ms / 1000.0);
    // A length that is zero, negative or not a number fails the comparison and gives an empty
    // result. Taking the minimum before the cast keeps an infinite one in range.
    const std::size_t total =
        wanted > 0.0 ? static_cast<std::size_t>(std::min(wanted, static_cast<double>(n))) : 0;
    // The fade may be longer than the IR: it then starts before the first sample.
    const double faded = std::round(cab.rate * cab.tail_fade_ms / 1000.0);
    const double fade = faded > 0.0 && std::isfinite(faded) ? faded : 0.0;
    std::vector<double> out(total);
    for (std::size_t i = 0; i < total; ++i)
    {
        // A half cosine that ends with the response. With 1000 samples and a fade of 200, sample
        // 800 still has gain 1, sample 900 has 0.5 and the last one is almost 0. A fade of 0
        // leaves the gain at 1 and avoids the division.
        const double fromEnd = static_cast<double>(i) + fade - static_cast<double>(total);
        const double gain = fade > 0.0 && fromEnd >= 0.0 ? 0.5 + 0.5 * std::cos(pi * fromEnd / fade) : 1.0;
        out[i] = gain * x[i].real();
    }
    return out;
}
} // namespace ravik::synth
