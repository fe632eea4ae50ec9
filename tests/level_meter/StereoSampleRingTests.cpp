#include <gtest/gtest.h>

#include "level_meter/LevelMeterLookAndFeel.h"
#include "level_meter/StereoSampleRing.h"

#include <vector>

namespace
{

using lumetra::StereoSampleRing;

/** A ring whose left channel holds the sample index / 1000 and whose right channel is silent,
    so every point of the trace tells which sample it came from.
*/
StereoSampleRing indexedRing (int length, int writePosition)
{
    StereoSampleRing ring;
    ring.samples.setSize (2, length);
    ring.samples.clear();

    for (int i = 0; i < length; ++i)
        ring.samples.setSample (0, i, (float) i / 1000.0f);

    ring.writePosition = writePosition;
    return ring;
}

/** The sample indices of the trace's points, decoded from x = 100 + (r - l) * 100 over a 200 square. */
std::vector<int> traceIndices (const juce::Path& path)
{
    std::vector<int> indices;

    for (juce::Path::Iterator it (path); it.next();)
        indices.push_back (juce::roundToInt ((100.0f - it.x1) * 10.0f));

    return indices;
}

} // namespace

TEST (StereoSampleRing, TraceTakesTheMostRecentPairsInOrder)
{
    struct Case { int length, writePosition, firstIndex, indexAfterWrap; };
    const Case cases[] = {
        { 1024, 600, 88, -1 },    // samples 88 to 599
        { 1024, 100, 612, 0 },    // the last 412, then 0 to 99
        { 512, 0, 0, -1 },
        { 512, 512, 0, -1 },
    };

    for (const auto& c : cases)
    {
        const auto ring = indexedRing (c.length, c.writePosition);
        const auto indices = traceIndices (ring.buildGoniometerPath ({ 0, 0, 200, 200 }, 0, 1));

        ASSERT_EQ (indices.size(), 512u) << c.writePosition;
        EXPECT_EQ (indices.front(), c.firstIndex) << c.writePosition;
        EXPECT_EQ (indices.back(), (c.writePosition + c.length - 1) % c.length) << c.writePosition;

        if (c.indexAfterWrap >= 0)
            EXPECT_EQ (indices[(size_t) (c.length - c.firstIndex)], c.indexAfterWrap);
    }
}

TEST (StereoSampleRing, PointsSpreadSideAgainstMiddle)
{
    StereoSampleRing ring;
    ring.samples.setSize (2, 512);
    ring.samples.clear();
    ring.samples.setSample (0, 511, 0.5f);    // left only: left of and below the centre
    ring.writePosition = 0;

    const auto path = ring.buildGoniometerPath ({ 10, 20, 200, 200 }, 0, 1);
    juce::Path::Iterator it (path);
    juce::Point<float> last;

    while (it.next())
        last = { it.x1, it.y1 };

    EXPECT_FLOAT_EQ (last.x, 110.0f - 50.0f);
    EXPECT_FLOAT_EQ (last.y, 120.0f + 50.0f);
}

TEST (StereoSampleRing, UnusableRingsGiveNoTrace)
{
    struct Case { int channels, length, writePosition, left, right; };
    const Case cases[] = {
        { 2, 511, 0, 0, 1 },     // shorter than the trace
        { 1, 1024, 0, 0, 1 },    // no right channel
        { 2, 1024, 0, -1, 1 },
        { 2, 1024, -1, 0, 1 },   // write position outside the ring
        { 2, 1024, 1025, 0, 1 },
    };

    for (const auto& c : cases)
    {
        StereoSampleRing ring;
        ring.samples.setSize (c.channels, c.length);
        ring.samples.clear();
        ring.writePosition = c.writePosition;
        EXPECT_TRUE (ring.buildGoniometerPath ({ 0, 0, 100, 100 }, c.left, c.right).isEmpty());
    }
}

TEST (StereoSampleRing, GoniometerDrawsOnItsBackground)
{
    lumetra::LevelMeterLookAndFeel lnf;
    auto ring = indexedRing (1024, 600);
    juce::Image image (juce::Image::ARGB, 120, 100, true);
    juce::Graphics g (image);
    const juce::Rectangle<float> area { 0, 0, 120, 100 };

    lnf.drawGoniometerBackground (g, area, 6.0f, 1.0f);
    EXPECT_EQ (image.getPixelAt (60, 50).getARGB(), 0xff050a29u);

    // Left-only samples from 0.088 to 0.599 lie on the diagonal down and left of the centre.
    lnf.drawGoniometerTrace (g, area, ring, 0, 1);
    EXPECT_NE (image.getPixelAt (45, 65).getARGB(), 0xff050a29u);
    EXPECT_EQ (image.getPixelAt (75, 65).getARGB(), 0xff050a29u);

    // The scale's middle spoke rises from the middle of the bottom edge, in the current colour.
    g.setColour (juce::Colours::white);
    lnf.drawHalfCircleScale (g, area, 6.0f, 1.0f);
    lnf.drawStereoFieldSpare (g, area, ring, 0, 1);
    EXPECT_EQ (image.getPixelAt (60, 70).getARGB(), 0xffffffffu);
}

TEST (StereoSampleRing, SampleZeroIsReadFromTheRing)
{
    // Only sample 0 is loud, with its own value in each channel. Read from one past the end
    // of the ring instead, the trace would show the right channel's first sample and the
    // padding behind the buffer.
    for (const int writePosition : { 1, 100, 512 })
    {
        SCOPED_TRACE (writePosition);
        StereoSampleRing ring;
        ring.samples.setSize (2, 1024);
        ring.samples.clear();
        ring.samples.setSample (0, 0, 0.25f);
        ring.samples.setSample (1, 0, 0.5f);
        ring.writePosition = writePosition;

        const auto path = ring.buildGoniometerPath ({ 0, 0, 200, 200 }, 0, 1);
        std::vector<juce::Point<float>> points;
        for (juce::Path::Iterator it (path); it.next();)
            points.push_back ({ it.x1, it.y1 });

        ASSERT_EQ (points.size(), 512u);
        const auto sampleZero = points[(size_t) (512 - writePosition)];   // the trace starts at writePosition - 512
        EXPECT_FLOAT_EQ (sampleZero.x, 100.0f + (0.5f - 0.25f) * 100.0f);
        EXPECT_FLOAT_EQ (sampleZero.y, 100.0f + (0.25f + 0.5f) * 100.0f);
    }
}
