#pragma once

#include <cmath>

namespace quorlo::test
{

/** How many points of the program's frequency table (40 Hz times 10^(a/100), rounded to whole
    hertz, up to 20000 Hz) lie inside a sweep range.
*/
inline int countTablePointsBetween (double low, double high)
{
    int count = 0;

    for (int a = 0;; ++a)
    {
        const auto f = std::round (40.0 * std::pow (10.0, a / 100.0));

        if (f > 20000.0)
            return count;

        if (f >= low && f <= high)
            ++count;
    }
}

} // namespace quorlo::test
