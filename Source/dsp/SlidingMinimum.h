#pragma once

#include <cstdint>
#include <vector>

namespace kt
{
/** The smallest of the last N values pushed, in constant time per value on average: a queue of the
    values that can still become the minimum, ascending from the front. */
class SlidingMinimum
{
public:
    /** Sizes for a window of n values and empties it (allocates: call while audio is stopped). */
    void prepare (int n)
    {
        length = n < 1 ? 1 : n;
        values.assign ((size_t) length, 0.0f);
        stamps.assign ((size_t) length, 0u);
        reset();
    }

    /** Forgets every value: the next push starts a new window. */
    void reset() noexcept
    {
        front = 0;
        count = 0;
        now = 0;
    }

    /** Adds x and returns the smallest of the last N values, x included. */
    float push (float x) noexcept
    {
        // Drop the values at the back that x undercuts; they can never be the minimum again.
        while (count > 0 && values[(size_t) index (count - 1)] >= x)
            --count;
        // Drop the front once it has left the window.
        if (count > 0 && now - stamps[(size_t) front] >= (std::uint32_t) length)
        {
            front = front + 1 == length ? 0 : front + 1;
            --count;
        }
        const int back = index (count);
        values[(size_t) back] = x;
        stamps[(size_t) back] = now;
        ++count;
        ++now;
        return values[(size_t) front];
    }

    /** True when no value in the window is below x: k pushes of x then each return x. */
    bool nothingBelow (float x) const noexcept { return count == 0 || values[(size_t) front] >= x; }

    /** The same as k pushes of x, when nothingBelow (x): every value in the window gives way to x,
        so what is left is the last of them. */
    void pushRepeated (float x, int k) noexcept
    {
        if (k <= 0)
            return;
        values[(size_t) front] = x;
        stamps[(size_t) front] = now + (std::uint32_t) (k - 1);
        count = 1;
        now += (std::uint32_t) k;
    }

    int size() const noexcept { return length; }

private:
    int index (int offset) const noexcept
    {
        const int i = front + offset;
        return i >= length ? i - length : i;
    }

    std::vector<float> values;
    std::vector<std::uint32_t> stamps;
    int length = 1;
    int front = 0;
    int count = 0;
    std::uint32_t now = 0;
};
} // namespace kt
