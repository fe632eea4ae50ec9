/*
 * Checks the UUID generator by test: fixed states give fixed steps and keys, format() maps two
 * 64-bit words into the version 4 template, and seeding reads bytes little-endian or falls back to
 * a non-zero state when the source fails. The last test shows that generateUuid, newUuidString and
 * uuidRandomNext draw from the one getInstance() state. Each key costs two steps of next().
 */
#include <gtest/gtest.h>
#include "window/UuidGenerator.h"

#include <cstring>
#include <regex>
#include <set>
#include <string>

using quorlo::UuidGenerator;

namespace
{
    const std::regex version4Pattern ("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$");

    // The buffer is prefilled with 'Z' so that a key written without a terminator at index 36
    // fails the check instead of passing on leftover zeros.
    std::string nextId (UuidGenerator& g)
    {
        char text[40];
        std::memset (text, 'Z', sizeof (text));
        g.generate (text);
        EXPECT_EQ (text[36], '\0');
        return text;
    }
}

TEST (UuidGenerator, KnownStateGivesTheKnownSteps)
{
    UuidGenerator g (1, 2);
    EXPECT_EQ (g.next(), 0x800025ull);
    EXPECT_EQ (g.next(), 0x2040083ull);
}

TEST (UuidGenerator, KnownStateGivesTheKnownKeys)
{
    UuidGenerator g (1, 2);
    EXPECT_EQ (nextId (g), "52000800-0000-4000-8380-040200000000");
    EXPECT_EQ (nextId (g), "0642c020-0004-4000-812d-80120000c000");

    // Each key advances the state by exactly two steps.
    UuidGenerator a (7, 11), b (7, 11);
    // One key must leave the state exactly where two calls to next() leave it, so keys and raw
    // steps can be mixed in a known order.
    nextId (a);
    b.next();
    b.next();
    EXPECT_EQ (a.getS0(), b.getS0());
    EXPECT_EQ (a.getS1(), b.getS1());
}

TEST (UuidGenerator, FormatTakesNibblesInTemplateOrder)
{
    struct Case { std::uint64_t r1, r2; const char* expected; };
    const Case cases[] = {
        { 0, 0,                                         "00000000-0000-4000-8000-000000000000" },
        { ~0ull, ~0ull,                                 "ffffffff-ffff-4fff-bfff-ffffffffffff" },
        // Byte 0 low nibble first; the y takes the high half of byte 7; the top nibble of r2 is unused.
        { 0x0123456789abcdefull, 0xfedcba9876543210ull, "fedcba98-7654-4321-8012-3456789abcde" },
    };

    for (const auto& c : cases)
    {
        char text[37];
        // Third case traced: r1's bytes in memory are ef cd ab 89 67 45 23 01, and each byte gives
        // its low nibble first, so "fedcba98-7654-4321". The y digit is 8 plus the low two bits of
        // the high half of r1's byte 7 (0 gives 8, all ones gives b). r2's bytes 10 32 ... fe then
        // fill "012-3456789abcde", and its final f is left out.
        UuidGenerator::format (c.r1, c.r2, text);
        EXPECT_STREQ (text, c.expected);
    }
}

TEST (UuidGenerator, SeededKeysAreVersion4AndAllDiffer)
{
    UuidGenerator g;
    ASSERT_TRUE (g.seed (UuidGenerator::readSystemRandom).wasOk());

    std::set<std::string> seen;

    // Ten thousand keys must all match the template and all differ.
    for (int i = 0; i < 10000; ++i)
    {
        const auto id = nextId (g);
        ASSERT_TRUE (std::regex_match (id, version4Pattern)) << id;
        seen.insert (id);
    }

    EXPECT_EQ (seen.size(), 10000u);
}

TEST (UuidGenerator, SeedTakesBytesLittleEndianInMemoryOrder)
{
    UuidGenerator g;
    const auto status = g.seed ([] (std::uint8_t* dest, std::size_t n)
    {
        for (std::size_t i = 0; i < n; ++i)
            dest[i] = (std::uint8_t) (i + 1);
        return true;
    });

    EXPECT_TRUE (status.wasOk());
    // The source writes 1 to 16, so the first eight bytes make s0 with byte 1 as its lowest and
    // the next eight make s1.
    EXPECT_EQ (g.getS0(), 0x0807060504030201ull);
    EXPECT_EQ (g.getS1(), 0x100f0e0d0c0b0a09ull);
}

TEST (UuidGenerator, FailedSeedStillGivesKeysThatDiffer)
{
    // A source that delivers part of the bytes and then fails: the partial bytes must
    // not reach the state, and the state must not stay all zero.
    const auto partial = [] (std::uint8_t* dest, std::size_t n)
    {
        std::memset (dest, 0xab, n / 2);
        return false;
    };
    const auto broken = [] (std::uint8_t*, std::size_t) { return false; };

    // An empty ByteSource is treated like a source that fails.
    for (const UuidGenerator::ByteSource& source : { UuidGenerator::ByteSource (partial),
                                                     UuidGenerator::ByteSource (broken),
                                                     UuidGenerator::ByteSource() })
    {
        UuidGenerator g;
        EXPECT_EQ (g.seed (source).getErrorMessage(),
                   "The system's random source could not be read; curve keys are drawn from the clock.");
        EXPECT_NE (g.getS0() | g.getS1(), 0u);
        // The 0xab bytes written before the failure must not end up in s0.
        EXPECT_NE (g.getS0(), 0xababababababababull);

        std::set<std::string> seen;

        for (int i = 0; i < 100; ++i)
        {
            const auto id = nextId (g);
            EXPECT_TRUE (std::regex_match (id, version4Pattern)) << id;
            seen.insert (id);
        }

        EXPECT_EQ (seen.size(), 100u);
        EXPECT_EQ (seen.count ("00000000-0000-4000-8000-000000000000"), 0u);
    }
}

TEST (UuidGenerator, TwoFailedSeedsGiveDifferentStates)
{
    const auto broken = [] (std::uint8_t*, std::size_t) { return false; };
    UuidGenerator a, b;
    a.seed (broken);
    b.seed (broken);
    // Two fallback seeds made one after the other must not give the same state.
    EXPECT_FALSE (a.getS0() == b.getS0() && a.getS1() == b.getS1());
}

TEST (UuidGenerator, ProcessWideFunctionsShareOneState)
{
    // s0 = 1, s1 = 2 in the process-wide generator.
    const auto seedKnownState = []
    {
        // Under the little-endian rule, byte 0 set to 1 and byte 8 set to 2 give s0 = 1 and s1 =
        // 2.
        return UuidGenerator::getInstance().seed ([] (std::uint8_t* dest, std::size_t n)
        {
            std::memset (dest, 0, n);
            dest[0] = 1;
            dest[8] = 2;
            return true;
        });
    };

    UuidGenerator reference (1, 2);
    const auto firstId = nextId (reference);
    const auto secondId = nextId (reference);
    // Two keys take four steps, so this is the fifth step from the known state.
    const auto fifthStep = reference.next();

    // Whichever function draws first, the next one carries on from the same state.
    ASSERT_TRUE (seedKnownState().wasOk());
    char text[37];
    quorlo::generateUuid (text);
    EXPECT_STREQ (text, firstId.c_str());
    EXPECT_EQ (quorlo::newUuidString(), juce::String (secondId));
    EXPECT_EQ (quorlo::uuidRandomNext(), fifthStep);

    ASSERT_TRUE (seedKnownState().wasOk());
    EXPECT_EQ (quorlo::newUuidString(), juce::String (firstId));
    quorlo::generateUuid (text);
    EXPECT_STREQ (text, secondId.c_str());

    // Seeding from the system replaces that same state.
    ASSERT_TRUE (seedKnownState().wasOk());
    ASSERT_TRUE (quorlo::seedUuidGenerator().wasOk());
    const auto seeded = quorlo::newUuidString();
    EXPECT_NE (seeded, juce::String (firstId));
    EXPECT_TRUE (std::regex_match (seeded.toStdString(), version4Pattern)) << seeded;
}
