#pragma once

#include "dsp/StereoSample.h"

#include <algorithm>
#include <cstddef>
#include <vector>

namespace kt
{
/** Fixed delay for a stereo pair. The read follows the write, so a delay of 0 returns the current
    input. Until it is sized the line passes its input straight through. */
class StereoDelayLine
{
public:
    /** Sizes both rings for the capacity (allocates: call while audio is stopped) and sets the
        delay, limited to 0 ... capacity. */
    void prepare (int newCapacity, int newDelay);

    /** Zeroes both rings and the write index; keeps the size and the delay. */
    void reset() noexcept;

    StereoSample process (StereoSample in) noexcept
    {
        const int length = (int) left.size();
        if (length == 0)
            return in;

        left[(size_t) writeIndex] = in.left;
        right[(size_t) writeIndex] = in.right;

        int readIndex = writeIndex - delay;
        while (readIndex < 0)
            readIndex += length;

        if (++writeIndex >= length)
            writeIndex = 0;

        return { left[(size_t) readIndex], right[(size_t) readIndex] };
    }

    /** A run of pairs in place, the same as one process() per pair. */
    void process (StereoSample* samples, int n) noexcept
    {
        processRun (
            n, [samples] (int i) { return samples[i]; }, [samples] (int i, StereoSample s) { samples[i] = s; });
    }

    /** A run of separate left and right samples in place. */
    void process (float* l, float* r, int n) noexcept
    {
        processRun (
            n, [l, r] (int i) { return StereoSample { l[i], r[i] }; },
            [l, r] (int i, StereoSample s) {
                l[i] = s.left;
                r[i] = s.right;
            });
    }

    int getDelay() const noexcept { return delay; }
    int getCapacity() const noexcept { return capacity; }
    bool isEmpty() const noexcept { return left.empty(); }

    /** Samples a run step handles at once; the ring holds that many more than the capacity so a
        whole chunk can be written before any of it is read. */
    static constexpr int kChunk = 64;

private:
    /** Writes a chunk of inputs into the ring, then reads the delayed chunk back: each as at most
        two straight copies, no index wrapping per sample. */
    template <typename Get, typename Set>
    void processRun (int n, Get&& get, Set&& set) noexcept
    {
        const int length = (int) left.size();
        if (length == 0)
            return;
        float* ringLeft = left.data();
        float* ringRight = right.data();
        for (int start = 0; start < n; start += kChunk)
        {
            const int count = std::min (kChunk, n - start);
            int w = writeIndex;
            for (int i = 0; i < count;)
            {
                const int span = std::min (count - i, length - w);
                for (int k = 0; k < span; ++k)
                {
                    const StereoSample in = get (start + i + k);
                    ringLeft[w + k] = in.left;
                    ringRight[w + k] = in.right;
                }
                i += span;
                w = w + span == length ? 0 : w + span;
            }
            int r = writeIndex - delay;
            if (r < 0)
                r += length;
            for (int i = 0; i < count;)
            {
                const int span = std::min (count - i, length - r);
                for (int k = 0; k < span; ++k)
                    set (start + i + k, StereoSample { ringLeft[r + k], ringRight[r + k] });
                i += span;
                r = r + span == length ? 0 : r + span;
            }
            writeIndex = w;
        }
    }

    std::vector<float> left, right;
    int writeIndex = 0;
    int delay = 0;
    int capacity = 0;
};
} // namespace kt
