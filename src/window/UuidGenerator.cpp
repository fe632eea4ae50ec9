/*
 * Keeps a two-word xorshift128+ state, seeds it from a byte source, and turns each pair of outputs
 * into a UUID text. seed has to run before keys are drawn if they are to differ between runs.
 * generate takes two steps and hands both results to format. The free functions all use one
 * function-local static instance.
 */
#include "window/UuidGenerator.h"

namespace quorlo
{

namespace
{
    // Byte 7 is shifted in first, so bytes[0] ends up least significant whatever the host's byte
    // order.
    std::uint64_t readLittleEndian (const std::uint8_t* bytes) noexcept
    {
        std::uint64_t v = 0;

        for (int i = 7; i >= 0; --i)
            v = (v << 8) | bytes[i];

        return v;
    }
}

juce::Result UuidGenerator::seed (const ByteSource& source)
{
    std::uint8_t bytes[16] {};

    // The state only takes the bytes once all of them have arrived: a partly filled
    // buffer would give keys that repeat from one run to the next.
    if (source != nullptr && source (bytes, sizeof (bytes)))
    {
        state[0] = readLittleEndian (bytes);
        state[1] = readLittleEndian (bytes + 8);

        // An all-zero state stays zero and makes next return 0 forever, so one is never kept.
        if ((state[0] | state[1]) == 0)
            seedFromFallback();

        return juce::Result::ok();
    }

    seedFromFallback();
    return juce::Result::fail ("The system's random source could not be read; curve keys are drawn from the clock.");
}

void UuidGenerator::seedFromFallback()
{
    // An all-zero state would give the same key every time, so that slots hid each
    // other's curves; the clock and juce::Random still make keys that differ.
    juce::Random random;
    random.combineSeed (juce::Time::getHighResolutionTicks());
    // Mixing in the instance's address makes two instances seeded in the same tick differ.
    random.combineSeed ((juce::int64) state[0] ^ (juce::int64) (juce::pointer_sized_int) this);

    // XOR keeps whatever the state held and adds the random bits on top.
    state[0] ^= (std::uint64_t) random.nextInt64();
    state[1] ^= (std::uint64_t) random.nextInt64() ^ (std::uint64_t) juce::Time::currentTimeMillis();

    // This guarantees the state is nonzero, whatever came before.
    if ((state[0] | state[1]) == 0)
        state[1] = 0x9e3779b97f4a7c15ull;
}

std::uint64_t UuidGenerator::next() noexcept
{
    auto a = state[0];
    const auto b = state[1];
    state[0] = b;
    a ^= a << 23;
    state[1] = a ^ b ^ (a >> 18) ^ (b >> 5);
    // Returns the sum of the new and the old second word; a nonzero state stays nonzero.
    return state[1] + b;
}

void UuidGenerator::format (std::uint64_t r1, std::uint64_t r2, char* dest) noexcept
{
    static constexpr const char* templateText = "xxxxxxxx-xxxx-4xxx-yxxx-xxxxxxxxxxxx";
    static constexpr const char* digits = "0123456789abcdef";

    std::uint8_t bytes[16];

    for (int i = 0; i < 8; ++i)
    {
        bytes[i]     = (std::uint8_t) (r1 >> (8 * i));
        bytes[i + 8] = (std::uint8_t) (r2 >> (8 * i));
    }

    int k = 0;

    // Only 31 template positions are x or y, so k runs to 30 and the high nibble of bytes[15] is
    // never used.
    for (int i = 0; i < idLength; ++i)
    {
        const auto c = templateText[i];

        if (c == 'x' || c == 'y')
        {
            const auto byte = bytes[k / 2];
            const auto nibble = (k % 2 == 0) ? (byte & 0x0f) : (byte >> 4);
            // A y position keeps only the low two bits and adds 8: nibble 0xe gives digits[10],
            // which is 'a'.
            dest[i] = (c == 'x') ? digits[nibble] : digits[8 + (nibble & 3)];
            ++k;
        }
        else
        {
            dest[i] = c;
        }
    }

    // The terminator goes at index 36, hence the 37-byte buffer.
    dest[idLength] = 0;
}

void UuidGenerator::generate (char* dest) noexcept
{
    const auto r1 = next();
    const auto r2 = next();
    format (r1, r2, dest);
}

juce::String UuidGenerator::newString()
{
    char text[idLength + 1];
    generate (text);
    return juce::String (text);
}

UuidGenerator& UuidGenerator::getInstance() noexcept
{
    // Built on first use with a zero state until something seeds it.
    static UuidGenerator instance;
    return instance;
}

juce::Result seedUuidGenerator()
{
    return UuidGenerator::getInstance().seed (UuidGenerator::readSystemRandom);
}

std::uint64_t uuidRandomNext() noexcept
{
    return UuidGenerator::getInstance().next();
}

void generateUuid (char* dest) noexcept
{
    UuidGenerator::getInstance().generate (dest);
}

juce::String newUuidString()
{
    return UuidGenerator::getInstance().newString();
}

} // namespace quorlo
