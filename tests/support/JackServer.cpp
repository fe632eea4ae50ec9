#include "support/JackServer.h"

#include <jack/jack.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <spawn.h>
#include <sys/file.h>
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

/** Holds a lock shared by every test process on this machine. JACK servers that start or
    stop at the same moment disturb each other's start-up, so they take turns.
*/
struct MachineWideLock
{
    MachineWideLock()
    {
        fd = ::open ("/tmp/quorlo-test-jackd.lock", O_RDWR | O_CREAT | O_CLOEXEC, 0666);

        if (fd >= 0)
            ::flock (fd, LOCK_EX);
    }

    ~MachineWideLock()
    {
        if (fd >= 0)
            ::close (fd);
    }

    int fd = -1;
};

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

    // JACK allows only a few servers on a machine at once; while that many are running (other
    // tests', say), a new server gives up at once, and is started again until one has room.
    for (int attempt = 0; attempt < 150 && ! running; ++attempt)
    {
        if (attempt > 0)
            std::this_thread::sleep_for (std::chrono::milliseconds (200));

        running = start (rate, periodSize);
    }
}

bool JackServer::start (int rate, int periodSize)
{
    const auto rateText = std::to_string (rate);
    const auto periodText = std::to_string (periodSize);
    std::vector<std::string> args { "jackd", "--no-realtime", "-n", name, "-d", "dummy",
                                    "-r", rateText, "-p", periodText, "-C", "2", "-P", "2" };
    std::vector<char*> argv;

    for (auto& a : args)
        argv.push_back (a.data());

    argv.push_back (nullptr);

    const MachineWideLock turn;

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init (&actions);
    const auto logPath = "/tmp/" + name + ".log";
    posix_spawn_file_actions_addopen (&actions, STDOUT_FILENO, logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2 (&actions, STDOUT_FILENO, STDERR_FILENO);

    if (posix_spawnp (&pid, "jackd", &actions, nullptr, argv.data(), environ) != 0)
        pid = -1;

    posix_spawn_file_actions_destroy (&actions);

    return pid > 0 && waitUntilReady (15000);
}

JackServer::~JackServer()
{
    stop();
    ::unlink (("/tmp/" + name + ".log").c_str());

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

    const MachineWideLock turn;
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

/** Runs an action with a short-lived client, retrying with a bound while the server is busy
    (a client may fail to open while another test's server starts).
*/
template <typename Action>
static bool withClient (const std::string& server, int timeoutMs, Action&& action)
{
    return pollUntil (timeoutMs, [&]
    {
        auto* client = openClient (server);

        if (client == nullptr)
            return false;

        const auto done = action (client);
        jack_client_close (client);
        return done;
    });
}

bool JackServer::waitForPort (const std::string& portName, int timeoutMs) const
{
    return withClient (name, timeoutMs, [&] (jack_client_t* client)
    {
        return jack_port_by_name (client, portName.c_str()) != nullptr;
    });
}

bool JackServer::connect (const std::string& source, const std::string& destination) const
{
    return withClient (name, 5000, [&] (jack_client_t* client)
    {
        const auto result = jack_connect (client, source.c_str(), destination.c_str());
        return result == 0 || result == EEXIST;
    });
}

bool JackServer::isConnected (const std::string& source, const std::string& destination) const
{
    bool connected = false;

    withClient (name, 5000, [&] (jack_client_t* client)
    {
        if (auto* port = jack_port_by_name (client, source.c_str()))
            connected = jack_port_connected_to (port, destination.c_str()) != 0;

        return true;
    });

    return connected;
}

} // namespace quorlo::test
