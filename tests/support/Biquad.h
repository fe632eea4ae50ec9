#pragma once

namespace quorlo::test
{

/** A second-order resonant low-pass in the well-known cookbook form, run in
    double precision, with its exact magnitude response for checking measurements.
*/
class Biquad
{
public:
    Biquad (double cutoffHz, double q, double sampleRate);

    float process (float x) noexcept;

    /** |H| at a frequency, linear. */
    double magnitudeAt (double frequencyHz) const;

    void reset() noexcept;

private:
    double b0, b1, b2, a1, a2;
    double sampleRate;
    double z1 = 0.0, z2 = 0.0;
};

} // namespace quorlo::test
