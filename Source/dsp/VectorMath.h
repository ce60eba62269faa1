#pragma once

namespace kt
{
/** Array arithmetic on the widest vectors the processor has (chosen once at run time: SSE2 on any
    x86-64, AVX2 or AVX-512 where present). Every element is computed the same way wherever it
    sits in the array, so a result never depends on how a signal was cut into runs. */

/** gain[i] = 10^(db[i] / 20), accurate to a few ulp. */
void dbToGains (const float* db, float* gain, int n) noexcept;

/** db[i] = 20 log10 (max (gain[i], 1e-9)), accurate to a few ulp. */
void gainsToDb (const float* gain, float* db, int n) noexcept;

/** The soft clip law over an array: out[i] = softClip (in[i], ceiling, knee) and depthDb[i] =
    softClipDepthDb (in[i], out[i], knee), exactly; whole vectors below the knee pass at once. */
void softClipRun (const float* in, float* out, float* depthDb, int n, float ceiling, float knee) noexcept;

/** left[i] *= gain[i] and right[i] *= gain[i]: a gain per sample applied to both channels. */
void applyGains (const float* gain, float* left, float* right, int n) noexcept;
/** True when every one of n values is zero, +0 or -0 (a NaN is not). */
bool allZero (const float* x, int n) noexcept;
/** The largest absolute value in two arrays of n values when every value is finite (0 for n = 0);
    -1 when a NaN or an infinity is among them. */
float finitePeak (const float* a, const float* b, int n) noexcept;
/** True when every value of two arrays of n values is finite (no NaN, no infinity). */
bool allFinite (const float* a, const float* b, int n) noexcept;

/** The largest absolute value in two arrays of n values (0 for n = 0). */
float largestMagnitude (const float* a, const float* b, int n) noexcept;

/** Readable samples a convolution needs after the last one it filters (four vectors of up to 16
    lanes are filled up with them and the surplus outputs dropped). */
inline constexpr int kConvolutionPadding = 64;

/** FIR over a run: y[j] = sum over k of h[k] * x[j - k], for j = 0 ... n - 1. x must be readable from
    x[-(taps - 1)] to x[n - 1 + kConvolutionPadding]. Every output is summed in the same order, k = 0
    first, whatever n is and wherever it falls in the run. */
void convolve (const float* h, int taps, const float* x, float* y, int n) noexcept;
/** Three filters of the same length over one input (y[g] from h[g]), each exactly what convolve
    gives; the input is read once for all three. */
void convolveThree (const float* const* h, int taps, const float* x, float* const* y, int n) noexcept;
} // namespace kt
