#include "ChainTestUtils.h"
#include "dsp/ChainReadout.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <limits>
#include <thread>

namespace
{
/** A readout whose every value is x. */
kt::ChainReadout filledWith (float x)
{
    kt::ChainReadout r;
    float values[sizeof (r) / sizeof (float)];
    std::fill (std::begin (values), std::end (values), x);
    std::memcpy (static_cast<void*> (&r), values, sizeof (r));
    return r;
}

/** True when every value of r is x. */
bool allEqual (const kt::ChainReadout& r, float x)
{
    float values[sizeof (r) / sizeof (float)];
    std::memcpy (values, &r, sizeof (r));
    return std::all_of (std::begin (values), std::end (values), [x] (float v) { return v == x; });
}
} // namespace

TEST (ChainReadout, AReaderNeverSeesAMixOfTwoWrites)
{
    // The writer publishes readouts that are uniform (every value the same number) as fast as it
    // can; a torn read would mix two numbers.
    kt::SeqLockValue<kt::ChainReadout> exchange;
    exchange.write (filledWith (0.0f)); // not the defaults, which differ from member to member
    std::atomic<bool> stop { false };
    std::atomic<int> writes { 0 };
    std::thread writer ([&] {
        for (int k = 1; ! stop.load(); ++k)
        {
            exchange.write (filledWith ((float) (k % 1000000)));
            writes.store (k);
        }
    });

    // Read until the writer has moved on many times and the reader has seen it move (however the
    // two threads are scheduled: on one core the writer may do all its writes while the reader
    // waits), at most 20 s.
    int reads = 0, torn = 0, distinct = 0;
    float last = -1.0f;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (20);
    while ((writes.load() < 50000 || reads < 50000 || distinct < 2)
           && std::chrono::steady_clock::now() < deadline)
    {
        const auto r = exchange.read();
        const float first = r.stageMeters[0];
        torn += allEqual (r, first) ? 0 : 1;
        distinct += first != last ? 1 : 0;
        last = first;
        ++reads;
    }
    stop = true;
    writer.join();

    EXPECT_EQ (torn, 0) << "of " << reads << " reads";
    EXPECT_GE (writes.load(), 50000);
    EXPECT_GT (distinct, 1) << "the reader should have seen the writer move on";
}

TEST (ChainReadout, ValuesThatAreNotNumbersReadAsTheirDefaults)
{
    auto r = filledWith (std::numeric_limits<float>::quiet_NaN());
    r.agcGainDb = -3.0f;
    r.outputCorrelation = std::numeric_limits<float>::infinity();
    const auto repaired = r.withNonFiniteAsDefaults();
    EXPECT_EQ (repaired.agcGainDb, -3.0f);
    EXPECT_EQ (repaired.outputCorrelation, 1.0f);
    EXPECT_EQ (repaired.stereoCorrelation, 1.0f);
    EXPECT_EQ (repaired.finalLowpassHz, 16000.0f);
    EXPECT_EQ (repaired.stageMeters[5], 0.0f);
}

TEST (ChainReadout, TheChainPublishesEveryRunAndAResetClearsTheMeters)
{
    kt::BroadcastChain chain;
    chain.prepare (48000.0);
    const auto tone = testsig::sine (1000.0, 48000.0, 4800, 0.5f);
    for (float x : tone)
        chain.process ({ x, x });
    const auto loud = chain.readout();
    EXPECT_GT (loud.stageMeters[kt::tapInputTrim], 0.4f);
    EXPECT_GT (loud.inputPeakHold, 0.4f);

    chain.prepare (48000.0);
    for (float meter : chain.readout().stageMeters)
        EXPECT_EQ (meter, 0.0f);
}
