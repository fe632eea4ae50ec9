// A JACK client for the tests: passes its input through a resonant low-pass to its output.
//   quorlo_jack_filter <client name> <f0 in Hz> <Q> [status file]
// The server is the one JACK_DEFAULT_SERVER names. It runs until SIGTERM or SIGINT.
//
// With a status file it also follows the tone it passes on: it estimates the tone's frequency
// from its zero crossings and counts the sweep's passes (a pass ends when the tone drops back
// from the top of the range to the bottom, so the range must span more than 4:3). The file
// is rewritten as it changes:
//   frequency <Hz>
//   passes <n>

#include "support/Biquad.h"

#include <jack/jack.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <pthread.h>
#include <string>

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
};

int process (jack_nframes_t numFrames, void* arg)
{
    auto& filter = *static_cast<Filter*> (arg);
    const auto* in = static_cast<const float*> (jack_port_get_buffer (filter.input, numFrames));
    auto* out = static_cast<float*> (jack_port_get_buffer (filter.output, numFrames));

    for (jack_nframes_t i = 0; i < numFrames; ++i)
    {
        const auto x = in[i];
        out[i] = filter.lowPass->process (x);

        if (filter.previous <= 0.0f && x > 0.0f)
            ++filter.crossings;

        filter.previous = x;
        filter.chunkPeak = std::max (filter.chunkPeak, std::abs (x));
        ++filter.samples;

        if (filter.samples % filter.chunkLength == 0)
        {
            filter.quietChunk = filter.quietChunk || filter.chunkPeak < 0.01f;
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

void writeStatus (const std::string& path, float frequency, int passes)
{
    const auto temporary = path + ".part";

    if (auto* f = std::fopen (temporary.c_str(), "w"))
    {
        std::fprintf (f, "frequency %.1f\npasses %d\n", (double) frequency, passes);
        std::fclose (f);
        std::rename (temporary.c_str(), path.c_str());
    }
}
} // namespace

int main (int argc, char** argv)
{
    if (argc != 4 && argc != 5)
    {
        std::fprintf (stderr, "usage: %s <client name> <f0> <Q> [status file]\n", argv[0]);
        return 2;
    }

    // Signals are taken by sigtimedwait below; block them before JACK starts its threads.
    sigset_t signals;
    sigemptyset (&signals);
    sigaddset (&signals, SIGTERM);
    sigaddset (&signals, SIGINT);
    pthread_sigmask (SIG_BLOCK, &signals, nullptr);

    jack_status_t status {};
    auto* client = jack_client_open (argv[1], (jack_options_t) (JackNoStartServer | JackUseExactName), &status);

    if (client == nullptr)
    {
        std::fprintf (stderr, "cannot open the JACK client\n");
        return 1;
    }

    Filter filter;
    const auto sampleRate = (double) jack_get_sample_rate (client);
    filter.sampleRate = sampleRate;
    filter.lowPass = std::make_unique<quorlo::test::Biquad> (std::atof (argv[2]), std::atof (argv[3]), sampleRate);
    filter.chunkLength = (unsigned) (sampleRate * 0.01);
    filter.estimateLength = filter.chunkLength * 10;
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

    const std::string statusPath = argc == 5 ? argv[4] : "";
    float highest = 0.0f, lastWritten = -1.0f;
    int passes = 0, lastPasses = -1;

    if (! statusPath.empty())
        writeStatus (statusPath, 0.0f, 0);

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

        if (f != lastWritten || passes != lastPasses)
        {
            writeStatus (statusPath, f, passes);
            lastWritten = f;
            lastPasses = passes;
        }
    }

    jack_deactivate (client);
    jack_client_close (client);
    return 0;
}
