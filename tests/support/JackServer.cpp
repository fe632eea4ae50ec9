#include "support/JackServer.h"

#include <jack/jack.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace quorlo::test
{

namespace
{
std::atomic<int> serverCounter { 0 };

/** Opens a short-lived client on the named server, or returns null. */
jack_client_t* openClient (const std::string& server)
{
    jack_status_t status {};
    return jack_client_open ("quorlo-test-probe",
                             (jack_options_t) (JackNoStartServer | JackServerName),
                             &status, server.c_str());
}

/** Calls check() every few milliseconds until it holds or the time is up. */
template <typename Check>
bool pollUntil (int timeoutMs, Check&& check)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds (timeoutMs);

    for (;;)
    {
        if (check())
            return true;

        if (std::chrono::steady_clock::now() > deadline)
            return false;

        std::this_thread::sleep_for (std::chrono::milliseconds (20));
    }
}
} // namespace

JackServer::JackServer (int rate, int periodSize)
    : sampleRate (rate)
{
    name = "quorlo-test-" + std::to_string (::getpid()) + "-" + std::to_string (serverCounter++);

    if (const char* previous = std::getenv ("JACK_DEFAULT_SERVER"))
    {
        hadPreviousServer = true;
        previousServer = previous;
    }

    ::setenv ("JACK_DEFAULT_SERVER", name.c_str(), 1);
    ::setenv ("JACK_NO_AUDIO_RESERVATION", "1", 1);

    const auto rateText = std::to_string (rate);
    const auto periodText = std::to_string (periodSize);
    std::vector<std::string> args { "jackd", "--no-realtime", "-n", name, "-d", "dummy",
                                    "-r", rateText, "-p", periodText, "-C", "2", "-P", "2" };
    std::vector<char*> argv;

    for (auto& a : args)
        argv.push_back (a.data());

    argv.push_back (nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init (&actions);
    posix_spawn_file_actions_addopen (&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen (&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);

    if (posix_spawnp (&pid, "jackd", &actions, nullptr, argv.data(), environ) != 0)
        pid = -1;

    posix_spawn_file_actions_destroy (&actions);

    running = pid > 0 && waitUntilReady (15000);
}

JackServer::~JackServer()
{
    stop();

    if (hadPreviousServer)
        ::setenv ("JACK_DEFAULT_SERVER", previousServer.c_str(), 1);
    else
        ::unsetenv ("JACK_DEFAULT_SERVER");
}

bool JackServer::waitUntilReady (int timeoutMs)
{
    return pollUntil (timeoutMs, [this]
    {
        int status = 0;

        if (::waitpid (pid, &status, WNOHANG) == pid)   // the server gave up
        {
            pid = -1;
            return true;
        }

        if (auto* client = openClient (name))
        {
            jack_client_close (client);
            return true;
        }

        return false;
    }) && pid > 0;
}

void JackServer::stop()
{
    if (pid <= 0)
        return;

    ::kill (pid, SIGTERM);

    int status = 0;
    const auto exited = pollUntil (10000, [&] { return ::waitpid (pid, &status, WNOHANG) == pid; });

    if (! exited)
    {
        ::kill (pid, SIGKILL);
        ::waitpid (pid, &status, 0);
    }

    pid = -1;
    running = false;
}

bool JackServer::waitForPort (const std::string& portName, int timeoutMs) const
{
    auto* client = openClient (name);

    if (client == nullptr)
        return false;

    const auto found = pollUntil (timeoutMs, [&] { return jack_port_by_name (client, portName.c_str()) != nullptr; });
    jack_client_close (client);
    return found;
}

bool JackServer::connect (const std::string& source, const std::string& destination) const
{
    auto* client = openClient (name);

    if (client == nullptr)
        return false;

    const auto result = jack_connect (client, source.c_str(), destination.c_str());
    jack_client_close (client);
    return result == 0 || result == EEXIST;
}

bool JackServer::isConnected (const std::string& source, const std::string& destination) const
{
    auto* client = openClient (name);

    if (client == nullptr)
        return false;

    bool connected = false;

    if (auto* port = jack_port_by_name (client, source.c_str()))
        connected = jack_port_connected_to (port, destination.c_str()) != 0;

    jack_client_close (client);
    return connected;
}

} // namespace quorlo::test
