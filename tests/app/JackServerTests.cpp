/*
 * Checks the fixtures the end-to-end test leans on: a private JACK server that names itself in
 * JACK_DEFAULT_SERVER while it lives and whose leftovers do not block later servers, and the
 * resonant low-pass whose computed response is the reference for measured levels.
 */
#include "support/JackServer.h"
#include "support/Biquad.h"

#include <gtest/gtest.h>

#include <juce_core/juce_core.h>

TEST (JackServerFixture, StartsAPrivateServerAndStopsIt)
{
    std::string name;

    {
        quorlo::test::JackServer server;
        ASSERT_TRUE (server.isRunning()) << server.getStartLog();
        name = server.getName();
        EXPECT_EQ (juce::SystemStats::getEnvironmentVariable ("JACK_DEFAULT_SERVER", {}).toStdString(), name);
        EXPECT_TRUE (server.waitForPort ("system:playback_1", 1000));
        EXPECT_TRUE (server.connect ("system:capture_1", "system:playback_1"));
        EXPECT_TRUE (server.isConnected ("system:capture_1", "system:playback_1"));
    }

    // Once the server is gone the variable no longer names it, so clients are not pointed at it.
    EXPECT_NE (juce::SystemStats::getEnvironmentVariable ("JACK_DEFAULT_SERVER", {}).toStdString(), name);
}

TEST (JackServerFixture, ServersLeftBehindNeverUseUpJacksRoomForServers)
{
    // JACK's registry on a machine holds eight servers, and frees the entry of one that was
    // killed only for a later server of the same name; a server still running holds its entry.
    struct Case
    {
        const char* name;
        void (*leave) (quorlo::test::JackServer&);
    };

    const Case cases[] {
        { "killed", [] (quorlo::test::JackServer& s) { s.killHard(); } },
        { "left running by a test process that was killed", [] (quorlo::test::JackServer& s) { s.abandon(); } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);

        // Nine left behind is one more than the registry's eight entries, so the tenth server
        // below starts only if the leftovers' entries are freed or reused.
        for (int i = 0; i < 9; ++i)
        {
            quorlo::test::JackServer server;
            ASSERT_TRUE (server.isRunning()) << "server " << i + 1 << "\n" << server.getStartLog();
            c.leave (server);
        }

        quorlo::test::JackServer server;
        ASSERT_TRUE (server.isRunning()) << server.getStartLog();
        EXPECT_TRUE (server.waitForPort ("system:playback_1", 1000));
    }
}

TEST (ResonantLowPassReference, PeaksNearItsCornerAndFallsAbove)
{
    const quorlo::test::Biquad filter (5000.0, 2.5, 44100.0);

    EXPECT_NEAR (filter.magnitudeAt (40.0), 1.0, 1.0e-3);
    // At its corner frequency a second-order resonant low-pass gains exactly Q, here 2.5.
    EXPECT_NEAR (filter.magnitudeAt (5000.0), 2.5, 0.01);   // Q at the corner
    EXPECT_LT (filter.magnitudeAt (15000.0), 0.25);

    // The running filter settles on the computed magnitude.
    quorlo::test::Biquad running (5000.0, 2.5, 44100.0);
    double peak = 0.0;

    for (int n = 0; n < 44100; ++n)
    {
        const auto y = running.process ((float) std::sin (2.0 * M_PI * 1000.0 * n / 44100.0));

        // The first half second is skipped so that the transient from the filter's start has died
        // down before the peak is taken.
        if (n > 22050)
            peak = std::max (peak, (double) std::abs (y));
    }

    EXPECT_NEAR (peak, filter.magnitudeAt (1000.0), 2.0e-3);
}
