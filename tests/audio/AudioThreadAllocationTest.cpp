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
    // Levels kept current while idle, and (large blocks at the owner's rate) resting ones
    // that the second IR's takeover transforms again.
    const struct
    {
        int firstPartition;
        double rate;
        int firstIr;
    } plans[] = {{128, 0.0, 30000}, {1024, 48000.0, 3000}};
    for (const auto& plan : plans)
        for (const int channels : {1, 2})
        {
            SCOPED_TRACE(testing::Message()
                         << "first partition " << plan.firstPartition << ", " << channels << " channels");
            Convolver conv;
            conv.channels = channels;
            conv.ready = conv.convolver.configure(plan.firstPartition, 48000, 2400, channels, plan.rate);
            ASSERT_TRUE(conv.ready);
            EXPECT_EQ(conv.convolver.idleLevelsRest(), plan.rate > 0.0);
            AnalyserTap tap;
            tap.setRate(48000.0);
            tap.setEnabled(true);
            const auto first = test::decayingIr(plan.firstIr, 1), second = test::decayingIr(48000, 2);
            auto signal = test::noise(96000, 3);
            std::vector<float> other(signal.size());
            const float* irs[1] = {first.data()};
            conv.setIr(irs, 1, plan.firstIr, 44100.0);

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
            EXPECT_EQ(seen, 0);
        }
}
} // namespace
} // namespace ravik::app
