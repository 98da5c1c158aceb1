/*
 * Checks the real transform, its stepwise variant and a complex in-place transform against direct
 * sums in double precision, against each other and by round trips. Spectra are mostly treated as
 * opaque: they come from a forward call, are multiplied and summed, and go back through an inverse
 * before being compared in time. Inputs are noise chosen by length and seed, and spectra live in
 * aligned buffers allocated beforehand. An object has to be prepared for a size before it
 * transforms anything.
 */
#include "ConvolutionOracle.h"

#include "audio/Fft.h"

#include <gtest/gtest.h>

#include <complex>
#include <numbers>

namespace ravik
{
namespace
{
// 16 is a power of two but too small, and 2^27 is too large. 32 is the smallest size accepted here
// and 2^20 the largest one tried.
TEST(Fft, AcceptsOnlyPowersOfTwoInRange)
{
    const struct
    {
        int size;
        bool ok;
    } cases[] = {{16, false},      {48, false}, {0, false},   {-64, false},
                 {1 << 27, false}, {32, true},  {4096, true}, {1 << 20, true}};
    for (const auto& c : cases)
    {
        Fft fft;
        EXPECT_EQ(fft.prepare(c.size), c.ok) << c.size;
        // A refused size leaves the object at size 0, which marks it as unprepared.
        EXPECT_EQ(fft.size(), c.ok ? c.size : 0);
    }
}

TEST(Fft, UnpreparedLeavesOutputsUntouched)
{
    Fft fft;
    EXPECT_FALSE(fft.prepare(48));
    AlignedBuffer in, out, acc;
    ASSERT_TRUE(in.allocate(64) && out.allocate(64) && acc.allocate(64));
    // 7 is a marker: any write to either buffer, even of zeros, would show.
    for (std::size_t i = 0; i < 64; ++i)
        out[i] = acc[i] = 7.0f;
    // A nonzero input, so a transform that ran after all would give a result worth writing.
    in[0] = 1.0f;
    fft.forward(in.data(), out.data());
    fft.inverse(in.data(), out.data());
    fft.convolveAccumulate(in.data(), in.data(), acc.data());
    for (std::size_t i = 0; i < 64; ++i)
        ASSERT_TRUE(out[i] == 7.0f && acc[i] == 7.0f);
}

TEST(Fft, CircularConvolutionMatchesTheDirectSum)
{
    for (const int n : {32, 256, 4096})
    {
        Fft fft;
        ASSERT_TRUE(fft.prepare(n));
        const auto a = app::test::noise(n, 1), b = app::test::noise(n, 2);
        AlignedBuffer sa, sb, acc;
        ASSERT_TRUE(sa.allocate(static_cast<std::size_t>(n)) && sb.allocate(static_cast<std::size_t>(n)) &&
                    acc.allocate(static_cast<std::size_t>(n)));
        fft.forward(a.data(), sa.data());
        fft.forward(b.data(), sb.data());
        // Adds to what acc already holds, so the comparison below is right only if the freshly
        // allocated buffer starts at zero.
        fft.convolveAccumulate(sa.data(), sb.data(), acc.data());
        std::vector<float> y(static_cast<std::size_t>(n));
        fft.inverse(acc.data(), y.data());
        // Every seventh output is enough, as each direct sum costs n products.
        for (int t = 0; t < n; t += 7)
        {
            double expected = 0.0;
            // The index wraps around because multiplying spectra gives a circular convolution: for
            // n = 32, t = 0 and k = 1 it picks b[31].
            for (int k = 0; k < n; ++k)
                expected += static_cast<double>(a[static_cast<std::size_t>(k)]) *
                            b[static_cast<std::size_t>((t - k + n) % n)];
            EXPECT_NEAR(y[static_cast<std::size_t>(t)], expected, 1e-4 * std::sqrt(n)) << n << " at " << t;
        }
    }
}

TEST(Fft, SumOfProductsMatchesTheDirectCircularConvolutions)
{
    // out = base + Σ a_i ⊛ b_i: no pairs, one, a group and a long sum; from zero, onto a
    // separate base and onto itself. Bin 0 and the Nyquist bin are real and summed apart.
    const struct
    {
        int size, count;
        // inPlace makes the base buffer the target too, so it appears only together with withBase.
        bool withBase, inPlace;
    } cases[] = {{32, 0, true, false},    {32, 1, false, false},  {256, 3, true, true},
                 {256, 17, false, false}, {4096, 2, true, false}, {4096, 5, true, true}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "size " << c.size << ", " << c.count << " pairs");
        const int n = c.size;
        const auto size = static_cast<std::size_t>(n);
        Fft fft;
        ASSERT_TRUE(fft.prepare(n));
        std::vector<std::vector<float>> x, h;
        // Sized up front and never resized, so the data pointers collected in pa and pb stay
        // valid.
        std::vector<AlignedBuffer> sx(static_cast<std::size_t>(c.count)),
            sh(static_cast<std::size_t>(c.count));
        std::vector<const float*> pa, pb;
        for (int i = 0; i < c.count; ++i)
        {
            const auto ii = static_cast<std::size_t>(i);
            // Seeds 10 + 2i and 11 + 2i never repeat, and the base uses 9, so swapped or doubled
            // pairs would change the sum.
            x.push_back(app::test::noise(n, 10 + 2 * i));
            h.push_back(app::test::noise(n, 11 + 2 * i));
            ASSERT_TRUE(sx[ii].allocate(size) && sh[ii].allocate(size));
            fft.forward(x.back().data(), sx[ii].data());
            fft.forward(h.back().data(), sh[ii].data());
            pa.push_back(sx[ii].data());
            pb.push_back(sh[ii].data());
        }
        const auto b = app::test::noise(n, 9);
        AlignedBuffer base, out;
        ASSERT_TRUE(base.allocate(size) && out.allocate(size));
        fft.forward(b.data(), base.data());
        // Stale values of 99 show that the target is overwritten and not added to.
        for (std::size_t j = 0; j < size; ++j)
            out[j] = 99.0f;
        float* target = c.inPlace ? base.data() : out.data();
        // A null base means starting from zero. With no pairs at all, the result must be the base
        // itself.
        fft.sumProducts(pa.data(), pb.data(), c.count, c.withBase ? base.data() : nullptr, target);
        std::vector<float> y(size);
        fft.inverse(target, y.data());
        for (int t = 0; t < n; ++t)
        {
            double expected = c.withBase ? b[static_cast<std::size_t>(t)] : 0.0;
            for (int i = 0; i < c.count; ++i)
                for (int k = 0; k < n; ++k)
                    expected +=
                        static_cast<double>(x[static_cast<std::size_t>(i)][static_cast<std::size_t>(k)]) *
                        h[static_cast<std::size_t>(i)][static_cast<std::size_t>((t - k + n) % n)];
            // Rounding errors grow with the number of summed terms, so the tolerance follows the
            // root of n times the pairs plus the base.
            ASSERT_NEAR(y[static_cast<std::size_t>(t)], expected, 1e-4 * std::sqrt(n * (c.count + 1))) << t;
        }
    }
}

TEST(Fft, ForwardThenInverseReturnsTheImpulse)
{
    Fft fft;
    ASSERT_TRUE(fft.prepare(64));
    // The output starts at 1 so that an inverse which writes nothing cannot pass.
    std::vector<float> x(64, 0.0f), y(64, 1.0f);
    x[0] = 1.0f;
    AlignedBuffer spectrum;
    ASSERT_TRUE(spectrum.allocate(64));
    fft.forward(x.data(), spectrum.data());
    fft.inverse(spectrum.data(), y.data());
    for (int i = 0; i < 64; ++i)
        EXPECT_NEAR(y[static_cast<std::size_t>(i)], x[static_cast<std::size_t>(i)], 1e-7f);
}

TEST(Fft, FilledInputAndUnscaledInverseAgreeWithTheCopyingForms)
{
    // The convolver fills the object's own input and folds the 1/size into its spectra:
    // the same transform as forward, and size times what inverse gives.
    for (const int n : {32, 256, 4096})
    {
        SCOPED_TRACE(n);
        Fft fft;
        ASSERT_TRUE(fft.prepare(n));
        const auto x = app::test::noise(n, 5);
        AlignedBuffer a, b;
        ASSERT_TRUE(a.allocate(static_cast<std::size_t>(n)) && b.allocate(static_cast<std::size_t>(n)));
        fft.forward(x.data(), a.data());
        std::copy(x.begin(), x.end(), fft.inputBuffer());
        fft.forwardInput(b.data());
        // Exact equality, since both ways must run the same computation and differ only in who
        // fills the input.
        for (int i = 0; i < n; ++i)
            ASSERT_EQ(a[static_cast<std::size_t>(i)], b[static_cast<std::size_t>(i)]) << i;
        std::vector<float> scaled(static_cast<std::size_t>(n));
        fft.inverse(a.data(), scaled.data());
        // The result stays in memory owned by the transform object, so there is nothing to free
        // here.
        const float* raw = fft.inverseUnscaled(a.data());
        for (int i = 0; i < n; ++i)
        {
            // Without the 1/n factor the values are n times larger, 256 times for n = 256, and the
            // tolerance is scaled alike.
            EXPECT_NEAR(raw[i], scaled[static_cast<std::size_t>(i)] * static_cast<float>(n), 1e-4f * n);
            EXPECT_NEAR(scaled[static_cast<std::size_t>(i)], x[static_cast<std::size_t>(i)], 1e-5f);
        }
    }
}

TEST(Fft, SpreadForwardGivesTheSameSpectrumAsTheWholeTransform)
{
    SpreadForward unprepared;
    // 64 / 4 and 32 / 2 both leave parts of 16, below the minimum of 32. The next two calls fail
    // on a size that is no power of two and on a radix of 8.
    EXPECT_FALSE(unprepared.prepare(64, 4)) << "a quarter below the smallest transform";
    EXPECT_FALSE(unprepared.prepare(32, 2)) << "a half below the smallest transform";
    EXPECT_FALSE(unprepared.prepare(1000, 4));
    EXPECT_FALSE(unprepared.prepare(1024, 8));
    const struct
    {
        // 128 with radix 4 and 64 with radix 2 sit right at the lower limit, with parts of 32.
        int size, radix;
    } cases[] = {{128, 4}, {1024, 4}, {16384, 4}, {64, 2}, {128, 2}, {4096, 2}, {16384, 2}};
    for (const auto& c : cases)
    {
        const int n = c.size;
        Fft fft;
        SpreadForward spread;
        ASSERT_TRUE(fft.prepare(n) && spread.prepare(n, c.radix));
        ASSERT_EQ(spread.steps(), SpreadForward::stepsFor(c.radix));
        const auto x = app::test::noise(n, 5);
        AlignedBuffer whole, parts;
        ASSERT_TRUE(whole.allocate(static_cast<std::size_t>(n)) &&
                    parts.allocate(static_cast<std::size_t>(n)));
        fft.forward(x.data(), whole.data());
        std::copy(x.begin(), x.end(), spread.inputBuffer());
        // The steps run in ascending order on one output buffer, which is compared only after the
        // last of them.
        for (int k = 0; k < spread.steps(); ++k)
            spread.step(k, parts.data());
        // The tolerance is relative to the largest value of the spectrum, because rounding error
        // follows the overall level and would be out of proportion for bins near zero.
        float largest = 0.0f;
        for (std::size_t i = 0; i < static_cast<std::size_t>(n); ++i)
            largest = std::max(largest, std::abs(whole[i]));
        for (std::size_t i = 0; i < static_cast<std::size_t>(n); ++i)
            ASSERT_NEAR(parts[i], whole[i], 2e-6f * largest)
                << "size " << n << ", radix " << c.radix << ", value " << i;
    }
}

TEST(FftInPlace, MatchesTheDefinitionAndInvertsUpToN)
{
    for (const int n : {2, 8, 64, 1024})
    {
        const auto re = app::test::noise(n, 3), im = app::test::noise(n, 4);
        std::vector<std::complex<float>> x(static_cast<std::size_t>(n));
        for (int i = 0; i < n; ++i)
            x[static_cast<std::size_t>(i)] = {re[static_cast<std::size_t>(i)],
                                              im[static_cast<std::size_t>(i)]};
        // The transform overwrites its argument, so x is kept for the direct sum and the round
        // trip.
        auto y = x;
        app::fftInPlace(y.data(), n, false);
        // Checks about 16 bins: a step of 64 for n = 1024. The max keeps the step at 1 when n / 16
        // rounds down to 0, which would loop forever.
        for (int k = 0; k < n; k += std::max(1, n / 16))
        {
            std::complex<double> expected;
            for (int t = 0; t < n; ++t)
                expected += std::complex<double>(x[static_cast<std::size_t>(t)]) *
                            std::polar(1.0, -2.0 * std::numbers::pi * k * t / n);
            EXPECT_NEAR(y[static_cast<std::size_t>(k)].real(), expected.real(), 1e-4 * n) << n;
            EXPECT_NEAR(y[static_cast<std::size_t>(k)].imag(), expected.imag(), 1e-4 * n) << n;
        }
        // The inverse leaves out the 1/n factor, so the result is divided by n before it is
        // compared.
        app::fftInPlace(y.data(), n, true);
        for (int i = 0; i < n; ++i)
            EXPECT_NEAR(y[static_cast<std::size_t>(i)].real() / n, x[static_cast<std::size_t>(i)].real(),
                        1e-5f);
    }
}
} // namespace
} // namespace ravik
