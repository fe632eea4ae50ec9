// A JACK client for the tests: passes its input through a resonant low-pass to its output.
//   quorlo_jack_filter <client name> <f0 in Hz> <Q>
// The server is the one JACK_DEFAULT_SERVER names. It runs until SIGTERM or SIGINT.

#include "tools/ResonantLowPass.h"

#include <jack/jack.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <pthread.h>

namespace
{
struct Filter
{
    jack_port_t* input = nullptr;
    jack_port_t* output = nullptr;
    std::unique_ptr<quorlo::test::ResonantLowPass> lowPass;
};

int process (jack_nframes_t numFrames, void* arg)
{
    auto& filter = *static_cast<Filter*> (arg);
    const auto* in = static_cast<const float*> (jack_port_get_buffer (filter.input, numFrames));
    auto* out = static_cast<float*> (jack_port_get_buffer (filter.output, numFrames));

    for (jack_nframes_t i = 0; i < numFrames; ++i)
        out[i] = filter.lowPass->process (in[i]);

    return 0;
}
} // namespace

int main (int argc, char** argv)
{
    if (argc != 4)
    {
        std::fprintf (stderr, "usage: %s <client name> <f0> <Q>\n", argv[0]);
        return 2;
    }

    // Signals are taken by sigwait below; block them before JACK starts its threads.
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
    filter.lowPass = std::make_unique<quorlo::test::ResonantLowPass> (std::atof (argv[2]), std::atof (argv[3]),
                                                                      (double) jack_get_sample_rate (client));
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

    int received = 0;
    sigwait (&signals, &received);

    jack_deactivate (client);
    jack_client_close (client);
    return 0;
}
