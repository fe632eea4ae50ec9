#pragma once

#include <string>
#include <sys/types.h>

namespace quorlo::test
{

/** A JACK server on the dummy driver, private to one test.

    The constructor starts `jackd -n <unique name> -d dummy`, points JACK_DEFAULT_SERVER at it
    (for this process and the programs it starts) and waits, with a bound, until a client can
    connect. The destructor stops the server and restores the environment.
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

    const std::string& getName() const noexcept { return name; }
    int getSampleRate() const noexcept { return sampleRate; }

    /** Waits, polling with a bound, until a port of this name exists. */
    bool waitForPort (const std::string& portName, int timeoutMs = 10000) const;

    /** Connects an output port to an input port; true when they are connected. */
    bool connect (const std::string& source, const std::string& destination) const;

    /** True when the two ports are connected. */
    bool isConnected (const std::string& source, const std::string& destination) const;

private:
    bool start (int sampleRate, int periodSize);
    bool waitUntilReady (int timeoutMs);
    void stop();

    std::string name, previousServer;
    bool hadPreviousServer = false, running = false;
    int sampleRate;
    pid_t pid = -1;
};

} // namespace quorlo::test
