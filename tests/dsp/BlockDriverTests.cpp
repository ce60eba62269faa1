// The framework-free block driver every plug-in format runs.

#include "AllocationCounter.h"
#include "TestSignals.h"
#include "dsp/BlockDriver.h"

#include <gtest/gtest.h>

namespace
{
kt::ParameterValues danceExtreme()
{
    auto values = kt::defaultParameterValues();
    values[kt::paramPreset] = 6.0f;
    values[kt::paramExtreme] = 1.0f;
    values[kt::paramInput] = 3.0f;
    return values;
}

/** Both channels of a stereo noise signal through the driver, in blocks of the given length. */
std::vector<float> runDriver (kt::BlockDriver& driver, const std::vector<float>& in, const kt::ParameterValues& values, int block)
{
    std::vector<float> left (in), right (in.size());
    for (size_t n = 0; n < in.size(); ++n)
        right[n] = -0.5f * in[n];
    for (size_t start = 0; start < in.size(); start += (size_t) block)
    {
        const int length = (int) std::min ((size_t) block, in.size() - start);
        const float* inputs[] { left.data() + start, right.data() + start };
        float* outputs[] { left.data() + start, right.data() + start };
        driver.process (inputs, outputs, 2, length, values, false);
    }
    left.insert (left.end(), right.begin(), right.end());
    return left;
}

TEST (BlockDriver, StartingAgainAtTheSameRateAllocatesNothingAndEqualsAFreshStart)
{
    const auto programme = testsig::noise (48000, 0.4f);

    kt::BlockDriver used;
    used.prepare (48000.0, kt::defaultParameterValues());
    runDriver (used, programme, kt::defaultParameterValues(), 512);

    std::size_t allocations = 0;
    {
        ScopedAllocationCounter counter;
        used.prepare (48000.0, danceExtreme());
        allocations = counter.count();
    }
    EXPECT_EQ (allocations, 0u);

    kt::BlockDriver fresh;
    fresh.prepare (48000.0, danceExtreme());
    const auto freshOutput = runDriver (fresh, programme, danceExtreme(), 4096);
    EXPECT_EQ (runDriver (used, programme, danceExtreme(), 333), freshOutput);

    // The same start asked for at the next block, as a plug-in's activation does: its first block
    // starts from the values it is given.
    kt::BlockDriver activated;
    activated.prepare (48000.0, kt::defaultParameterValues());
    runDriver (activated, programme, kt::defaultParameterValues(), 512);
    activated.startAtNextBlock();
    std::vector<float> none (1);
    {
        ScopedAllocationCounter counter;
        float* channels[] { none.data() };
        activated.process (channels, channels, 1, 0, danceExtreme(), false);
        allocations = counter.count();
    }
    EXPECT_EQ (allocations, 0u);
    EXPECT_EQ (runDriver (activated, programme, danceExtreme(), 777), freshOutput);
}
} // namespace
