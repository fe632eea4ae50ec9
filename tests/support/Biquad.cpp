/*
 * Derives low-pass coefficients from cutoff, Q and rate, all divided by a0. It then filters one
 * sample at a time in double precision with two state values that reset clears. magnitudeAt
 * evaluates the same coefficients on the unit circle.
 */
#include "support/Biquad.h"

#include <cmath>
#include <complex>

namespace quorlo::test
{

Biquad::Biquad (double cutoffHz, double q, double rate) : sampleRate (rate)
{
    const double w0 = 2.0 * M_PI * cutoffHz / sampleRate;
    const double alpha = std::sin (w0) / (2.0 * q);
    const double cosW0 = std::cos (w0);
    const double a0 = 1.0 + alpha;

    b0 = (1.0 - cosW0) / 2.0 / a0;
    b1 = (1.0 - cosW0) / a0;
    // With b2 equal to b0, the numerator and denominator both sum to 2(1 − cos w0)/a0 at z = 1, so
    // the gain at 0 Hz is exactly 1.
    b2 = b0;
    a1 = -2.0 * cosW0 / a0;
    a2 = (1.0 - alpha) / a0;
}

float Biquad::process (float x) noexcept
{
    // Transposed direct form II.
    const double in = x;
    const double out = b0 * in + z1;
    z1 = b1 * in - a1 * out + z2;
    z2 = b2 * in - a2 * out;
    return (float) out;
}

double Biquad::magnitudeAt (double frequencyHz) const
{
    const double w = 2.0 * M_PI * frequencyHz / sampleRate;
    const std::complex<double> z1inv = std::polar (1.0, -w);
    const std::complex<double> z2inv = z1inv * z1inv;
    return std::abs ((b0 + b1 * z1inv + b2 * z2inv) / (1.0 + a1 * z1inv + a2 * z2inv));
}

void Biquad::reset() noexcept
{
    z1 = z2 = 0.0;
}

} // namespace quorlo::test
