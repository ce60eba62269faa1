#pragma once

#include "dsp/VectorMath.h"

#include <algorithm>
#include <cstddef>
#include <vector>

namespace kt
{
/** Input history for a direct-form FIR, kept twice over so the newest N samples always sit in one
    contiguous run, newest first: the convolution is then a plain dot product with no index
    wrapping, which the compiler can vectorise. */
class FirHistory
{
public:
    /** Sizes for n taps and clears (allocates: call while audio is stopped). */
    void prepare (int n)
    {
        length = n;
        data.assign ((size_t) (2 * n), 0.0f);
        start = 0;
    }

    void reset() noexcept
    {
        std::fill (data.begin(), data.end(), 0.0f);
        start = 0;
    }

    /** Adds the newest sample; returns the window: window[k] is the sample k steps old. */
    const float* push (float x) noexcept
    {
        start = start == 0 ? length - 1 : start - 1;
        data[(size_t) start] = x;
        data[(size_t) (start + length)] = x;
        return data.data() + start;
    }

    int size() const noexcept { return length; }

private:
    std::vector<float> data;
    int start = 0;
    int length = 0;
};

/** Sum of a[k] * b[k] over n values, on the widest vectors the processor has. */
inline float dotProduct (const float* a, const float* b, int n) noexcept
{
    return dotProductVector (a, b, n);
}
} // namespace kt
