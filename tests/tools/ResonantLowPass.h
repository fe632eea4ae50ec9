#pragma once

#include <cmath>
#include <complex>

namespace quorlo::test
{

/** A second-order resonant low-pass (the usual biquad form), standing in for a pickup:
    flat at low frequencies, a resonance peak near f0, then a fall of 12 dB per octave.
*/
struct ResonantLowPass
{
    ResonantLowPass (double f0, double q, double sampleRate)
    {
        const auto w0 = 2.0 * M_PI * f0 / sampleRate;
        const auto cosW0 = std::cos (w0);
        const auto alpha = std::sin (w0) / (2.0 * q);
        const auto a0 = 1.0 + alpha;

        b0 = (1.0 - cosW0) / 2.0 / a0;
        b1 = (1.0 - cosW0) / a0;
        b2 = b0;
        a1 = -2.0 * cosW0 / a0;
        a2 = (1.0 - alpha) / a0;
        rate = sampleRate;
    }

    /** The exact magnitude of the filter's response at a frequency. */
    double magnitudeAt (double frequency) const
    {
        const auto z1 = std::polar (1.0, -2.0 * M_PI * frequency / rate);   // z^-1 on the unit circle
        const auto z2 = z1 * z1;
        return std::abs ((b0 + b1 * z1 + b2 * z2) / (1.0 + a1 * z1 + a2 * z2));
    }

    /** Filters one sample (direct form II transposed). */
    float process (float x)
    {
        const auto y = b0 * x + s1;
        s1 = b1 * x - a1 * y + s2;
        s2 = b2 * x - a2 * y;
        return (float) y;
    }

    double b0, b1, b2, a1, a2, rate;
    double s1 = 0.0, s2 = 0.0;
};

} // namespace quorlo::test
