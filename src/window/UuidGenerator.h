#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>
#include <functional>

namespace quorlo
{

/** Makes the random keys under which stored curves enter the plot: version-4 UUID
    texts drawn from an xorshift128+ generator (shift triple 23, 18, 5).

    The program uses one process-wide instance through the free functions below; tests
    make their own instances with a known state or a stand-in random source.
*/
class UuidGenerator
{
public:
    /** Fills the buffer with random bytes; returns true only when every byte arrived. */
    using ByteSource = std::function<bool (std::uint8_t* dest, std::size_t numBytes)>;

    UuidGenerator() = default;
    UuidGenerator (std::uint64_t s0, std::uint64_t s1) noexcept : state { s0, s1 } {}

    /** Seeds the state with 16 bytes from the source (bytes 0-7 little-endian into s0,
        8-15 into s1). When the source fails, the state is seeded from the clock and
        juce::Random instead, so keys still differ, and the result says so.
    */
    juce::Result seed (const ByteSource& source);

    /** One xorshift128+ step. */
    std::uint64_t next() noexcept;

    /** Two steps, then the 36-character identifier and a terminating zero into dest,
        which must hold at least 37 bytes.
    */
    void generate (char* dest) noexcept;

    /** generate() as a juce::String. */
    juce::String newString();

    std::uint64_t getS0() const noexcept  { return state[0]; }
    std::uint64_t getS1() const noexcept  { return state[1]; }

    /** Formats two generator outputs as the identifier text (pure, for tests). */
    static void format (std::uint64_t r1, std::uint64_t r2, char* dest) noexcept;

    /** Reads from the operating system's cryptographic random source (on Linux getrandom, or
        /dev/urandom where that fails; on Windows BCryptGenRandom).
    */
    static bool readSystemRandom (std::uint8_t* dest, std::size_t numBytes);

    /** The one generator of the whole process. */
    static UuidGenerator& getInstance() noexcept;

    static constexpr int idLength = 36;

private:
    void seedFromFallback();

    std::uint64_t state[2] {};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (UuidGenerator)
};

/** Seeds the process-wide generator from the operating system (see UuidGenerator::seed). */
juce::Result seedUuidGenerator();

/** One step of the process-wide generator. */
std::uint64_t uuidRandomNext() noexcept;

/** A new identifier from the process-wide generator into a buffer of at least 37 bytes. */
void generateUuid (char* dest) noexcept;

/** A new identifier from the process-wide generator. */
juce::String newUuidString();

} // namespace quorlo
