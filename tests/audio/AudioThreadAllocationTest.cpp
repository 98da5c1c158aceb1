// Counts every allocation made through operator new while the audio side runs. The
// replaced operators serve the whole executable, which is why this test stands alone.
#include "ConvolutionOracle.h"
#include "CountingNew.h"

#include <gtest/gtest.h>

namespace ravik::app
{
namespace
{
TEST(AudioThread, AllocatesNothingWhileProcessingAndCrossfading)
{
    for (const int channels : {1, 2})
    {
        Convolver conv;
        conv.channels = channels;
        conv.ready = conv.convolver.configure(128, 48000, 2400, channels);
        ASSERT_TRUE(conv.ready);
        AnalyserTap tap;
        tap.setRate(48000.0);
        tap.setEnabled(true);
        const auto first = test::decayingIr(30000, 1), second = test::decayingIr(48000, 2);
        auto signal = test::noise(96000, 3);
        std::vector<float> other(signal.size());
        const float* irs[1] = {first.data()};
        conv.setIr(irs, 1, 30000, 44100.0);

        const int blocks[] = {1, 17, 64, 441, 1024, 4096, 3};
        long seen = 0;
        int start = 0;
        for (int round = 0; start < 90000; ++round)
        {
            const int n = blocks[round % 7];
            if (round == 40)
            {
                // A new IR mid-stream: loaded on this (message) thread, crossfaded on the audio path.
                const float* next[1] = {second.data()};
                conv.setIr(next, 1, 48000, 48000.0);
            }
            if (round > 40)
                conv.installPending();
            float* io[2] = {signal.data() + start, other.data() + start};
            allocation_count::counting = true;
            conv.runBlock(io, io, n);
            tap.push(io[0], channels == 2 ? io[1] : nullptr, n);
            allocation_count::counting = false;
            seen += allocation_count::allocations.exchange(0);
            start += n;
        }
        EXPECT_EQ(seen, 0) << channels << " channels";
    }
}
} // namespace
} // namespace ravik::app
