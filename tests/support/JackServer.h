#pragma once

#include <string>
#include <sys/types.h>
#include <vector>

namespace quorlo::test
{

/** A JACK server on the dummy driver, private to one test.

    The constructor starts `jackd -n <name> -d dummy`, points JACK_DEFAULT_SERVER at it (for
    this process and the programs it starts) and waits, with a bound, until a client can
    connect. The destructor stops the server and restores the environment.

    JACK's registry on a machine has room for eight servers, and frees the entry of a server
    that died without stopping only for a later server of the same name. So the names come
    from a pool of eight that every test process on the machine shares: a name is taken under
    a lock file for as long as its server runs, and a server left behind by a test process that
    was killed (one still running, or the entry of one that died) is cleared by the next test
    that takes its name.
*/
class JackServer
{
public:
    explicit JackServer (int sampleRate = 44100, int periodSize = 256);
    ~JackServer();

    JackServer (const JackServer&) = delete;
    JackServer& operator= (const JackServer&) = delete;

    /** True once the server accepts clients. */
    bool isRunning() const noexcept { return running; }

    /** Why no server could start: what the servers tried said, name by name. */
    const std::string& getStartLog() const noexcept { return startLog; }

    const std::string& getName() const noexcept { return name; }
    int getSampleRate() const noexcept { return sampleRate; }

    /** Waits, polling with a bound, until a port of this name exists. */
    bool waitForPort (const std::string& portName, int timeoutMs = 10000) const;

    /** Waits, polling with a bound, until ports whose full names match this regular
        expression exist; their names, or none when the time ran out.
    */
    std::vector<std::string> waitForPorts (const std::string& pattern, int timeoutMs = 10000) const;

    /** Connects an output port to an input port; true when they are connected. */
    bool connect (const std::string& source, const std::string& destination) const;

    /** Disconnects an output port from an input port, as a patchbay does; true when they are
        no longer connected.
    */
    bool disconnect (const std::string& source, const std::string& destination) const;

    /** True when the two ports are connected. */
    bool isConnected (const std::string& source, const std::string& destination) const;

    /** Kills the server with SIGKILL, as a crash or a test's time-out does: its entry in
        JACK's registry and its files stay behind.
    */
    void killHard();

    /** Lets go of the server's name and leaves the server running, as a test process that
        is killed does.
    */
    void abandon();

private:
    bool takeName (int index, std::string& attempts);
    void releaseName();
    bool start (int periodSize);
    bool waitUntilReady (int timeoutMs);
    void stop();

    std::string name, previousServer, startLog;
    bool hadPreviousServer = false, running = false;
    int sampleRate;
    int nameIndex = -1, nameLockFd = -1;
    pid_t pid = -1;
};

} // namespace quorlo::test
