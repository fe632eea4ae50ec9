#include <gtest/gtest.h>

#include "guard/RegularFileReader.h"
#include "support/ScratchFiles.h"

#include <chrono>
#include <fcntl.h>
#include <functional>
#include <future>
#include <sys/stat.h>
#include <unistd.h>

using quorlo::RegularFileReader;
using quorlo::test::ScratchFolder;

namespace
{
juce::MemoryBlock bytesOfSize (size_t size)
{
    juce::MemoryBlock block (size);

    for (size_t i = 0; i < size; ++i)
        block[i] = (char) ('a' + i % 26);

    return block;
}

/** Reads on another thread, so that a read that waits on a pipe fails the test instead of
    hanging it: after the deadline the pipe gets a writer, which lets the read go on.
*/
std::optional<juce::MemoryBlock> readWithoutWaiting (const juce::File& file, juce::int64 maxBytes, bool& waited)
{
    auto reading = std::async (std::launch::async, [&] { return RegularFileReader::read (file, maxBytes); });
    waited = reading.wait_for (std::chrono::seconds (10)) != std::future_status::ready;

    if (waited)
    {
        const auto writer = ::open (file.getFullPathName().toRawUTF8(), O_WRONLY | O_NONBLOCK);

        if (writer >= 0)
            ::close (writer);
    }

    return reading.get().bytes;
}
} // namespace

TEST (RegularFileReader, ReadsOnlyRegularFilesWithinTheBoundAndNeverWaits)
{
    const ScratchFolder scratch;
    constexpr juce::int64 bound = 1000;

    struct Case
    {
        const char* name;
        std::function<void (const juce::File&)> make;
        std::optional<size_t> size;   // what is read, or nothing
    };

    const auto fileOf = [] (size_t size) { return [size] (const juce::File& f) { f.replaceWithData (bytesOfSize (size).getData(), size); }; };

    const Case cases[] {
        { "a small file", fileOf (10), 10 },
        { "an empty file", [] (const juce::File& f) { f.create(); }, 0 },
        { "a file of the bound", fileOf (bound), bound },
        { "a file one byte over the bound", fileOf (bound + 1), std::nullopt },
        { "a link to a file", [&] (const juce::File& f)
          {
              scratch.file ("linked").replaceWithText ("linked text");
              scratch.file ("linked").createSymbolicLink (f, true);
          }, 11 },
        { "nothing", [] (const juce::File&) {}, std::nullopt },
        { "a folder", [] (const juce::File& f) { f.createDirectory(); }, std::nullopt },
        { "a named pipe without a writer", [] (const juce::File& f) { ::mkfifo (f.getFullPathName().toRawUTF8(), 0600); }, std::nullopt },
        { "a link to a named pipe", [&] (const juce::File& f)
          {
              ::mkfifo (scratch.file ("pipe").getFullPathName().toRawUTF8(), 0600);
              scratch.file ("pipe").createSymbolicLink (f, true);
          }, std::nullopt },
        { "a device without end", [] (const juce::File& f) { juce::File ("/dev/zero").createSymbolicLink (f, true); }, std::nullopt },
        // The system's status files say they are empty and hold more: what arrives counts.
        { "a file that holds more than its size says", [] (const juce::File& f) { juce::File ("/proc/self/status").createSymbolicLink (f, true); },
          std::nullopt },
        { "a file that may not be read", [] (const juce::File& f)
          {
              f.replaceWithText ("secret");
              ::chmod (f.getFullPathName().toRawUTF8(), 0);
          }, geteuid() == 0 ? std::optional<size_t> (6) : std::nullopt },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto file = scratch.file ("target");
        c.make (file);

        bool waited = false;
        const auto read = readWithoutWaiting (file, bound, waited);
        EXPECT_FALSE (waited);
        ASSERT_EQ (read.has_value(), c.size.has_value());

        if (read.has_value())
        {
            EXPECT_EQ (read->getSize(), *c.size);

            if (*c.size == bound)
                EXPECT_EQ (*read, bytesOfSize (bound));
        }

        ::unlink (file.getFullPathName().toRawUTF8());
        file.deleteRecursively();
        scratch.file ("linked").deleteFile();
        scratch.file ("pipe").deleteFile();
    }

    EXPECT_FALSE (RegularFileReader::read (juce::File(), bound).wasRead());
}

TEST (RegularFileReader, AFileThatArrivesInShortPiecesIsHeldToTheBound)
{
    // The system's files under /proc say they are empty and hand their text out a page or
    // so at a time, however much is asked for: each piece must land within the bound.
    const juce::File file ("/proc/self/smaps");
    const auto whole = RegularFileReader::read (file, 1 << 26);
    ASSERT_TRUE (whole.wasRead());
    const auto length = (juce::int64) whole.bytes->getSize();

    if (length < 4 * 4096)
        GTEST_SKIP() << file.getFullPathName() << " holds only " << length << " bytes";

    const juce::int64 bounds[] { 1, 4095, 4097, 4096 + 100, 6000, 8193, 3 * 4096 + 7, length / 2 };

    for (const auto bound : bounds)
    {
        SCOPED_TRACE (bound);
        const auto read = RegularFileReader::read (file, bound);
        EXPECT_FALSE (read.wasRead());
        EXPECT_EQ (read.status.problem, quorlo::FileSystem::Problem::tooLarge);
    }

    // Within a bound above its length it is read whole, piece after piece (with room for the
    // mappings that the reading itself may add to it).
    const auto read = RegularFileReader::read (file, 2 * length + (1 << 20));
    ASSERT_TRUE (read.wasRead());
    EXPECT_GT ((juce::int64) read.bytes->getSize(), length / 2);
}
