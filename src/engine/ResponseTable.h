#pragma once

#include <juce_core/juce_core.h>

#include <limits>

/** One point of a response curve: frequency, linear RMS level and level in dB
    relative to the lowest measured point of its table. A NaN rms marks a
    frequency that has not been measured; its db is NaN too.
*/
struct ResponsePoint
{
    float f = 0.0f;
    float rms = 0.0f;
    float db = 0.0f;
};

/** A frequency response: points in ascending frequency plus the indices that
    say where the measured part lies.

    The table has data exactly when lastMeasured >= firstMeasured. Every dB value
    is relative to the rms of the point at firstMeasured as it was when the point
    was stored. The table holds no lock; the owner guards shared use.
*/
class ResponseTable
{
public:
    static constexpr int noFirstMeasured = std::numeric_limits<int>::max();

    ResponseTable() = default;

    /** Copies the points and the measured range; the copy has no last written point. */
    ResponseTable (const ResponseTable& other);
    ResponseTable& operator= (const ResponseTable& other);

    /** Removes every point and frees their storage. */
    void clear();

    /** Inserts a point at its place by frequency and works out its dB (the
        caller's db is ignored). A measured point below the lowest measured one
        becomes the only measured point.
    */
    void addPoint (ResponsePoint p);

    /** Stores a level at an existing index. A NaN rms makes the point unmeasured
        and leaves the indices as they are; a level below the lowest measured
        point drops every earlier measurement.
    */
    void setPoint (int index, ResponsePoint p);

    /** Makes every measured point unmeasured and resets the indices. */
    void clearMeasured();

    /** How far, in dB, a reading for the given index departs from the trend of the
        points below it: 0 for the lowest measured point and below, the distance
        from 0 dB just above it, else the distance from the line through the two
        points below (1 when either of them is unmeasured).
    */
    float getDeviation (float rms, int index) const;

    /** Replaces isolated spikes in db, starting at index and walking downward. */
    void despike (int index);

    bool hasData() const noexcept { return lastMeasured >= firstMeasured; }

    /** The dB of a level against the point at firstMeasured (the table must have data). */
    float decibelsAgainstReference (float rms) const;

    /** 20 log10 (rms / reference), quotient and product in single precision. */
    static float decibels (float rms, float reference);

    /** The not-a-number value the table writes (bit pattern 0xffc00000). */
    static float notANumber() noexcept;

    juce::Array<ResponsePoint> points;
    int lastIndex = -1;
    int firstMeasured = noFirstMeasured;
    int lastMeasured = 0;

private:
    void resetIndices() noexcept;

    JUCE_LEAK_DETECTOR (ResponseTable)
};
