#include "app/SettingsScreen.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace quorlo
{

namespace
{
constexpr const char* rootTag = "PROPERTIES";

bool isUtf16ByteOrderMark (const juce::uint8* bytes, size_t numBytes)
{
    return numBytes >= 2 && (juce::CharPointer_UTF16::isByteOrderMarkBigEndian (bytes)
                              || juce::CharPointer_UTF16::isByteOrderMarkLittleEndian (bytes));
}

/** The text that JUCE's XML reader parses for these file bytes.

    With a UTF-16 byte-order mark JUCE converts the bytes, with a zero byte appended, into a
    string. Otherwise it skips a UTF-8 byte-order mark and walks the raw bytes as UTF-8; its
    walk jumps over as many bytes as a lead byte announces, whatever they are (a quote, a '<',
    the terminating zero). The bytes are therefore copied as they are, not converted as
    JUCE's string decoding would convert bytes that are not UTF-8, so that the gate, which
    refuses anything but valid UTF-8, sees exactly what JUCE would walk.
*/
juce::String textAsTheReaderSeesIt (const juce::uint8* bytes, size_t numBytes)
{
    if (isUtf16ByteOrderMark (bytes, numBytes))
    {
        juce::MemoryBlock terminated (numBytes + 4, true);
        terminated.copyFrom (bytes, 0, numBytes);
        return juce::String::createStringFromData (terminated.getData(), (int) numBytes + 1);
    }

    if (numBytes >= 3 && juce::CharPointer_UTF8::isByteOrderMark (bytes))
    {
        bytes += 3;
        numBytes -= 3;
    }

    // JUCE's string reads the first character before it compares the ends, so no text
    // (a lone byte-order mark, or nothing) must not reach it.
    if (numBytes == 0)
        return {};

    const auto* chars = reinterpret_cast<const char*> (bytes);
    return juce::String (juce::CharPointer_UTF8 (chars), juce::CharPointer_UTF8 (chars + numBytes));
}

/** The first bytes that JUCE reads to look at the root's tag, ending on a whole character. */
size_t rootTagWindowLength (const juce::uint8* bytes, size_t numBytes)
{
    if (numBytes <= SettingsScreen::rootTagWindow)
        return numBytes;

    auto length = SettingsScreen::rootTagWindow;

    if (! isUtf16ByteOrderMark (bytes, numBytes))
        while (length > 0 && (bytes[length] & 0xc0) == 0x80)
            --length;

    return length;
}

/** JUCE's single-line writer, which the properties file uses on every XML value it reads
    and the holder on the device set-up it stores, writes an element that follows text in
    its parent as if it were indented, and then hands its line break, which is null in that
    form, to strlen. So no such element may reach it.
*/
bool hasElementAfterText (const juce::XmlElement& element)
{
    bool afterText = false;

    for (auto* child : element.getChildIterator())
    {
        if (child->isTextElement())
            afterText = true;
        else if (afterText || hasElementAfterText (*child))
            return true;
    }

    return false;
}

bool existsWithoutFollowingLinks (const juce::File& file)
{
    struct stat info;
    return ::lstat (file.getFullPathName().toRawUTF8(), &info) == 0;
}

/** Reads a regular file without ever waiting on it: the descriptor is non-blocking, and
    what it opened is checked again, since the path may have changed since it was looked at.
*/
std::optional<juce::MemoryBlock> readRegularFile (const juce::File& file)
{
    const auto fd = ::open (file.getFullPathName().toRawUTF8(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);

    if (fd < 0)
        return std::nullopt;

    std::optional<juce::MemoryBlock> result;
    struct stat info;

    if (::fstat (fd, &info) == 0 && S_ISREG (info.st_mode) && info.st_size <= SettingsScreen::maxFileSize)
    {
        // One byte more than allowed tells a file that grew meanwhile.
        juce::MemoryBlock block ((size_t) SettingsScreen::maxFileSize + 1);
        size_t total = 0;

        for (;;)
        {
            const auto n = ::read (fd, static_cast<char*> (block.getData()) + total, block.getSize() - total);

            if (n > 0)
                total += (size_t) n;
            else if (n < 0 && errno == EINTR)
                continue;

            if (n <= 0 || total == block.getSize())
            {
                if (n == 0 && total <= (size_t) SettingsScreen::maxFileSize)
                {
                    block.setSize (total);
                    result = std::move (block);
                }

                break;
            }
        }
    }

    ::close (fd);
    return result;
}
} // namespace

bool SettingsScreen::isAcceptable (const void* data, size_t numBytes)
{
    if (data == nullptr || numBytes == 0 || numBytes > (size_t) maxFileSize)
        return false;

    const auto* bytes = static_cast<const juce::uint8*> (data);

    // JUCE tries its binary formats before XML, but a file that starts with their marks is
    // never a well-formed XML document, so this refuses them as well.
    const auto document = XmlGate::parse (textAsTheReaderSeesIt (bytes, numBytes), XmlGate::forSettings());

    if (document == nullptr)
        return false;

    // JUCE keeps the first child of each value as text, through its single-line writer.
    for (auto* value : document->getChildWithTagNameIterator ("VALUE"))
        if (auto* first = value->getFirstChildElement(); first != nullptr && hasElementAfterText (*first))
            return false;

    // JUCE reads the whole file only when the root's tag is the right one and stands within
    // its first bytes. The window is a part of the text just screened, and only its outer
    // element is read.
    const auto window = textAsTheReaderSeesIt (bytes, rootTagWindowLength (bytes, numBytes));
    const auto outer = juce::XmlDocument (window).getDocumentElement (true);
    return outer != nullptr && outer->hasTagName (rootTag);
}

juce::File SettingsScreen::setAside (const juce::File& file, juce::Time now)
{
    const auto from = file.getFullPathName();
    const auto baseName = file.getFileName() + ".bad-" + now.formatted ("%Y%m%d-%H%M%S");

    for (int attempt = 1; attempt <= 100; ++attempt)
    {
        const auto target = file.getSiblingFile (attempt == 1 ? baseName : baseName + "-" + juce::String (attempt));

        if (::renameat2 (AT_FDCWD, from.toRawUTF8(), AT_FDCWD, target.getFullPathName().toRawUTF8(), RENAME_NOREPLACE) == 0)
            return target;

        if (errno == EEXIST)
            continue;

        // A file system without the no-replace rename: look first, then rename.
        if (errno != EINVAL && errno != ENOSYS)
            return {};

        if (existsWithoutFollowingLinks (target))
            continue;

        return std::rename (from.toRawUTF8(), target.getFullPathName().toRawUTF8()) == 0 ? target : juce::File();
    }

    return {};
}

SettingsScreen::Outcome SettingsScreen::screenFile (const juce::File& file, juce::Time now)
{
    const auto path = file.getFullPathName();
    struct stat info;

    // Whatever cannot even be looked at is not read by JUCE either.
    if (::lstat (path.toRawUTF8(), &info) != 0)
        return Outcome::absent;

    // A link counts as what it points to; a dangling one is moved like any other non-file.
    const auto isLink = S_ISLNK (info.st_mode);
    const auto isRegular = isLink ? (::stat (path.toRawUTF8(), &info) == 0 && S_ISREG (info.st_mode))
                                  : S_ISREG (info.st_mode);

    if (isRegular)
        if (const auto contents = readRegularFile (file))
            if (isAcceptable (contents->getData(), contents->getSize()))
                return Outcome::accepted;

    return setAside (file, now) != juce::File() ? Outcome::setAside : Outcome::unusable;
}

std::unique_ptr<juce::PropertiesFile> SettingsScreen::open (const juce::File& file,
                                                            const juce::PropertiesFile::Options& options)
{
    // After a set-aside the path is looked at once more: another copy of the program may have
    // written its settings there in the meantime.
    for (int attempt = 0; attempt < 2; ++attempt)
    {
        const auto outcome = screenFile (file, juce::Time::getCurrentTime());

        if (outcome == Outcome::absent || outcome == Outcome::accepted)
            return std::make_unique<juce::PropertiesFile> (file, options);

        if (outcome == Outcome::unusable)
            break;
    }

    // An empty set on no file at all: JUCE reads nothing and stores nothing.
    return std::make_unique<juce::PropertiesFile> (juce::File(), options);
}

bool SettingsScreen::isSafeValue (const juce::String& value)
{
    // JUCE's parser skips leading white space and parses nothing more unless a '<' comes
    // next, so any other text is safe, whatever it holds.
    if (! value.trimStart().startsWithChar ('<'))
        return true;

    if (! XmlGate::screen (value, XmlGate::forSettings()))
        return false;

    const auto xml = XmlGate::parse (value, XmlGate::forSettings());
    return xml == nullptr || ! hasElementAfterText (*xml);
}

std::unique_ptr<juce::XmlElement> SettingsScreen::parseValue (const juce::String& value)
{
    auto xml = XmlGate::parse (value, XmlGate::forSettings());

    if (xml != nullptr && hasElementAfterText (*xml))
        return nullptr;

    return xml;
}

int SettingsScreen::removeUnsafeValues (juce::PropertySet& settings)
{
    juce::StringArray unsafeKeys;

    {
        const juce::ScopedLock sl (settings.getLock());
        const auto& properties = settings.getAllProperties();

        for (int i = 0; i < properties.size(); ++i)
        {
            if (! isSafeValue (properties.getAllValues()[i]))
                unsafeKeys.add (properties.getAllKeys()[i]);
        }
    }

    for (const auto& key : unsafeKeys)
        settings.removeValue (key);

    return unsafeKeys.size();
}

bool SettingsScreen::saveIfNeeded (juce::PropertiesFile& settings)
{
    if (! settings.needsToBeSaved())
        return true;

    removeUnsafeValues (settings);
    return settings.saveIfNeeded();
}

} // namespace quorlo
