// A JACK client for the tests: passes its input through a resonant low-pass to its output.
//   quorlo_jack_filter <client name> <f0 in Hz> <Q> [status file] [--delay <s>] [--stall <ms> <s>]
// The server is the one JACK_DEFAULT_SERVER names. It runs until SIGTERM or SIGINT.
//
// With a status file it also follows the tone it passes on: it estimates the tone's frequency
// from its zero crossings and counts the sweep's passes (a pass ends when the tone drops back
// from the top of the range to the bottom, so the range must span more than 4:3). The file
// is rewritten as it changes:
//   frequency <Hz>
//   passes <n>
//   stalls <n>
//
// A real device path can be slower or less reliable than a cable:
//   --delay <s>       the filtered signal comes out that many seconds late, as from a heavily
//                     buffered driver or a remote device;
//   --stall <ms> <s>  once the tone has sounded steadily for a second (a sweep, not the latency
//                     test's short bursts), the process callback sleeps that many milliseconds
//                     every that many seconds, so that the server reports a dropout (an xrun)
//                     to every client; the samples of a cycle are lost (it puts out silence).

#include "support/Biquad.h"

#include <jack/jack.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <pthread.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{
struct Filter
{
    jack_port_t* input = nullptr;
    jack_port_t* output = nullptr;
    std::unique_ptr<quorlo::test::Biquad> lowPass;
    double sampleRate = 44100.0;

    // Tone follower, audio thread only. An estimate counts only when every 10 ms of it held
    // the tone, so the silent phases and the fades' ends give no half-counted frequencies.
    float previous = 0.0f, chunkPeak = 0.0f;
    bool quietChunk = false;
    unsigned crossings = 0, samples = 0, estimateLength = 4410, chunkLength = 441;

    // Published to the main thread: the last estimate, 0 while the tone is too weak.
    std::atomic<float> frequency { 0.0f };

    // The late path: a ring of the filtered samples, as long as the delay (none without one).
    std::vector<float> delayLine;
    size_t delayPosition = 0;

    // Stalls: how long, how often, and the samples since the tone last broke off and since the
    // last stall. Stalls counted are published to the main thread.
    useconds_t stallMicroseconds = 0;
    unsigned stallInterval = 0, steadyTone = 0, sinceStall = 0, steadyEnough = 44100;
    bool stalledLastCycle = false;
    std::atomic<int> stalls { 0 };
};

/** Sleeps in the process callback when a stall is due; true when it did. */
bool stallIfDue (Filter& filter, jack_nframes_t numFrames)
{
    if (filter.stallInterval == 0)
        return false;

    filter.sinceStall += numFrames;

    if (filter.steadyTone < filter.steadyEnough || filter.sinceStall < filter.stallInterval)
        return false;

    filter.sinceStall = 0;
    ::usleep (filter.stallMicroseconds);
    ++filter.stalls;
    return true;
}

int process (jack_nframes_t numFrames, void* arg)
{
    auto& filter = *static_cast<Filter*> (arg);
    const auto* in = static_cast<const float*> (jack_port_get_buffer (filter.input, numFrames));
    auto* out = static_cast<float*> (jack_port_get_buffer (filter.output, numFrames));

    // The server gives up on the cycle that stalled; the next one carries what an interface
    // plays when its buffer ran dry: silence in place of the samples lost.
    const auto lost = filter.stalledLastCycle;
    filter.stalledLastCycle = stallIfDue (filter, numFrames);

    for (jack_nframes_t i = 0; i < numFrames; ++i)
    {
        const auto x = in[i];
        out[i] = filter.lowPass->process (x);

        if (! filter.delayLine.empty())
        {
            std::swap (out[i], filter.delayLine[filter.delayPosition]);
            filter.delayPosition = (filter.delayPosition + 1) % filter.delayLine.size();
        }

        if (lost)
            out[i] = 0.0f;

        if (filter.previous <= 0.0f && x > 0.0f)
            ++filter.crossings;

        filter.previous = x;
        filter.chunkPeak = std::max (filter.chunkPeak, std::abs (x));
        ++filter.samples;

        if (filter.samples % filter.chunkLength == 0)
        {
            const auto quiet = filter.chunkPeak < 0.01f;
            filter.quietChunk = filter.quietChunk || quiet;
            filter.steadyTone = quiet ? 0 : filter.steadyTone + filter.chunkLength;
            filter.chunkPeak = 0.0f;
        }

        if (filter.samples == filter.estimateLength)
        {
            filter.frequency = filter.quietChunk ? 0.0f
                                                 : (float) filter.crossings * (float) filter.sampleRate / (float) filter.samples;
            filter.crossings = 0;
            filter.samples = 0;
            filter.quietChunk = false;
        }
    }

    return 0;
}

void writeStatus (const std::string& path, float frequency, int passes, int stalls)
{
    const auto temporary = path + ".part";

    if (auto* f = std::fopen (temporary.c_str(), "w"))
    {
        std::fprintf (f, "frequency %.1f\npasses %d\nstalls %d\n", (double) frequency, passes, stalls);
        std::fclose (f);
        std::rename (temporary.c_str(), path.c_str());
    }
}
} // namespace

int main (int argc, char** argv)
{
    std::vector<std::string> positional;
    double delaySeconds = 0.0, stallMilliseconds = 0.0, stallEverySeconds = 0.0;

    for (int i = 1; i < argc; ++i)
    {
        const std::string argument (argv[i]);

        if (argument == "--delay" && i + 1 < argc)
        {
            delaySeconds = std::atof (argv[++i]);
        }
        else if (argument == "--stall" && i + 2 < argc)
        {
            stallMilliseconds = std::atof (argv[++i]);
            stallEverySeconds = std::atof (argv[++i]);
        }
        else
        {
            positional.push_back (argument);
        }
    }

    if (positional.size() != 3 && positional.size() != 4)
    {
        std::fprintf (stderr, "usage: %s <client name> <f0> <Q> [status file] [--delay <s>] [--stall <ms> <s>]\n", argv[0]);
        return 2;
    }

    // Signals are taken by sigtimedwait below; block them before JACK starts its threads.
    sigset_t signals;
    sigemptyset (&signals);
    sigaddset (&signals, SIGTERM);
    sigaddset (&signals, SIGINT);
    pthread_sigmask (SIG_BLOCK, &signals, nullptr);

    jack_status_t status {};
    auto* client = jack_client_open (positional[0].c_str(), (jack_options_t) (JackNoStartServer | JackUseExactName), &status);

    if (client == nullptr)
    {
        std::fprintf (stderr, "cannot open the JACK client\n");
        return 1;
    }

    Filter filter;
    const auto sampleRate = (double) jack_get_sample_rate (client);
    filter.sampleRate = sampleRate;
    filter.lowPass = std::make_unique<quorlo::test::Biquad> (std::atof (positional[1].c_str()),
                                                             std::atof (positional[2].c_str()), sampleRate);
    filter.chunkLength = (unsigned) (sampleRate * 0.01);
    filter.estimateLength = filter.chunkLength * 10;
    filter.delayLine.assign ((size_t) std::max (0.0, delaySeconds * sampleRate + 0.5), 0.0f);
    filter.stallMicroseconds = (useconds_t) (stallMilliseconds * 1000.0);
    filter.stallInterval = (unsigned) (stallEverySeconds * sampleRate);
    filter.steadyEnough = (unsigned) sampleRate;
    filter.input = jack_port_register (client, "in", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
    filter.output = jack_port_register (client, "out", JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);

    if (filter.input == nullptr || filter.output == nullptr
        || jack_set_process_callback (client, process, &filter) != 0
        || jack_activate (client) != 0)
    {
        std::fprintf (stderr, "cannot start the filter\n");
        jack_client_close (client);
        return 1;
    }

    const std::string statusPath = positional.size() == 4 ? positional[3] : "";
    float highest = 0.0f, lastWritten = -1.0f;
    int passes = 0, lastPasses = -1, lastStalls = -1;

    if (! statusPath.empty())
        writeStatus (statusPath, 0.0f, 0, 0);

    for (;;)
    {
        const timespec interval { 0, 50 * 1000 * 1000 };

        if (sigtimedwait (&signals, nullptr, &interval) >= 0)
            break;

        if (statusPath.empty())
            continue;

        const auto f = filter.frequency.load();

        if (f > 0.0f)
        {
            // Back from the top of the range to the bottom: one pass is complete.
            if (highest > 0.0f && f < highest * 0.75f)
            {
                ++passes;
                highest = f;
            }

            highest = std::max (highest, f);
        }

        const auto stalls = filter.stalls.load();

        if (f != lastWritten || passes != lastPasses || stalls != lastStalls)
        {
            writeStatus (statusPath, f, passes, stalls);
            lastWritten = f;
            lastPasses = passes;
            lastStalls = stalls;
        }
    }

    jack_deactivate (client);
    jack_client_close (client);
    return 0;
}
