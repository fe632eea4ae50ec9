#include "support/JackServer.h"

#include <jack/jack.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <spawn.h>
#include <sstream>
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
/** JACK's registry holds eight servers on a machine, so there are as many names. */
constexpr int numServerNames = 8;

std::string serverName (int index)
{
    return "quorlo-test-" + std::to_string (index);
}

/** A file of this user's that goes with a server name: its lock (holding the pid of the
    server started under the name) or its server's output.
*/
std::string pathFor (int index, const char* extension)
{
    return "/tmp/quorlo-test-jackd-" + std::to_string (::getuid()) + "-" + std::to_string (index) + extension;
}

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

/** True when the process is a jackd started under this server name. */
bool isServerNamed (pid_t process, const std::string& serverName)
{
    std::ifstream in ("/proc/" + std::to_string (process) + "/cmdline", std::ios::binary);
    std::vector<std::string> arguments;

    for (std::string argument; std::getline (in, argument, '\0');)
        arguments.push_back (argument);

    if (arguments.empty() || arguments[0].substr (arguments[0].rfind ('/') + 1) != "jackd")
        return false;

    for (size_t i = 0; i + 1 < arguments.size(); ++i)
        if (arguments[i] == "-n" && arguments[i + 1] == serverName)
            return true;

    return false;
}

/** True once the process has ended and is gone: JACK counts a zombie as a running server. */
bool hasEnded (pid_t process)
{
    if (::waitpid (process, nullptr, WNOHANG) == process)   // a child of this process, now reaped
        return true;

    return ::kill (process, 0) != 0 && errno == ESRCH;
}

std::string readFile (const std::string& path)
{
    std::ifstream in (path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}
} // namespace

JackServer::JackServer (int rate, int periodSize)
    : sampleRate (rate)
{
    if (const char* previous = std::getenv ("JACK_DEFAULT_SERVER"))
    {
        hadPreviousServer = true;
        previousServer = previous;
    }

    ::setenv ("JACK_NO_AUDIO_RESERVATION", "1", 1);

    // Every name may be in use by other tests for a while, or a server may fail to start
    // (too many servers from elsewhere): try the names again until one runs, with a bound.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (60);

    for (;;)
    {
        std::string attempts;

        for (int index = 0; index < numServerNames && ! running; ++index)
        {
            if (! takeName (index, attempts))
                continue;

            running = start (periodSize);

            if (! running)
            {
                attempts += "--- jackd -n " + name + ":\n" + readFile (pathFor (index, ".log")) + "\n";
                ::unlink (pathFor (index, ".log").c_str());
                releaseName();
            }
        }

        if (running)
            break;

        startLog = attempts.empty() ? "every server name was taken by other tests\n" : attempts;

        if (std::chrono::steady_clock::now() > deadline)
            break;

        std::this_thread::sleep_for (std::chrono::milliseconds (200));
    }

    // Without a server, clients of this test find none rather than some other server.
    ::setenv ("JACK_DEFAULT_SERVER", running ? name.c_str() : "quorlo-test-not-started", 1);
}

bool JackServer::takeName (int index, std::string& attempts)
{
    const int fd = ::open (pathFor (index, ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);

    if (fd < 0)
        return false;

    if (::flock (fd, LOCK_EX | LOCK_NB) != 0)
    {
        ::close (fd);
        return false;
    }

    nameLockFd = fd;
    nameIndex = index;
    name = serverName (index);

    // A server still running under this name was left by a test process that was killed.
    char text[32] {};
    const auto length = ::pread (fd, text, sizeof (text) - 1, 0);
    const auto left = (pid_t) std::atol (length > 0 ? text : "0");

    if (left > 0 && isServerNamed (left, name))
    {
        ::kill (left, SIGKILL);
        pollUntil (5000, [left] { return hasEnded (left); });
    }

    // Whatever server answers once this name's server has started must be that one.
    if (auto* client = openClient (name))
    {
        jack_client_close (client);
        attempts += "--- " + name + ": a server that these tests did not start answers to this name\n";
        releaseName();
        return false;
    }

    return true;
}

void JackServer::releaseName()
{
    if (nameLockFd >= 0)
        ::close (nameLockFd);

    nameLockFd = -1;
    nameIndex = -1;
}

bool JackServer::start (int periodSize)
{
    const auto rateText = std::to_string (sampleRate);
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
    posix_spawn_file_actions_addopen (&actions, STDOUT_FILENO, pathFor (nameIndex, ".log").c_str(),
                                      O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2 (&actions, STDOUT_FILENO, STDERR_FILENO);

    if (posix_spawnp (&pid, "jackd", &actions, nullptr, argv.data(), environ) != 0)
        pid = -1;

    posix_spawn_file_actions_destroy (&actions);

    if (pid <= 0)
        return false;

    // The name's lock file keeps the pid, so that whoever takes the name next can end a
    // server that this process leaves behind.
    const auto pidText = std::to_string (pid);
    [[maybe_unused]] const auto recorded = ::ftruncate (nameLockFd, 0) == 0
                                        && ::pwrite (nameLockFd, pidText.data(), pidText.size(), 0) == (ssize_t) pidText.size();

    if (waitUntilReady (15000))
        return true;

    if (pid > 0)   // it neither answered nor gave up in time
    {
        ::kill (pid, SIGKILL);
        ::waitpid (pid, nullptr, 0);
        pid = -1;
    }

    return false;
}

JackServer::~JackServer()
{
    stop();

    if (nameIndex >= 0)
        ::unlink (pathFor (nameIndex, ".log").c_str());

    releaseName();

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

    // The name's next owner finds no server of this one to end.
    [[maybe_unused]] const auto cleared = nameLockFd >= 0 && ::ftruncate (nameLockFd, 0) == 0;
}

void JackServer::killHard()
{
    if (pid <= 0)
        return;

    ::kill (pid, SIGKILL);
    ::waitpid (pid, nullptr, 0);
    pid = -1;
    running = false;
}

void JackServer::abandon()
{
    releaseName();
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

std::vector<std::string> JackServer::waitForPorts (const std::string& pattern, int timeoutMs) const
{
    std::vector<std::string> found;

    withClient (name, timeoutMs, [&] (jack_client_t* client)
    {
        if (const char** ports = jack_get_ports (client, pattern.c_str(), nullptr, 0))
        {
            for (auto** p = ports; *p != nullptr; ++p)
                found.emplace_back (*p);

            jack_free (ports);
        }

        return ! found.empty();
    });

    return found;
}

bool JackServer::connect (const std::string& source, const std::string& destination) const
{
    return withClient (name, 5000, [&] (jack_client_t* client)
    {
        const auto result = jack_connect (client, source.c_str(), destination.c_str());
        return result == 0 || result == EEXIST;
    });
}

bool JackServer::disconnect (const std::string& source, const std::string& destination) const
{
    return withClient (name, 5000, [&] (jack_client_t* client)
    {
        jack_disconnect (client, source.c_str(), destination.c_str());
        auto* port = jack_port_by_name (client, source.c_str());
        return port != nullptr && jack_port_connected_to (port, destination.c_str()) == 0;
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
