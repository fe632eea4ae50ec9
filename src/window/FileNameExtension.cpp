/*
 * Decides whether a typed file name already has an extension, adds the dialog's extension when it
 * does not, and keeps proposed names within the byte limit of file systems. hasExtension is the
 * one rule that both withDefaultExtension and fittedName apply, so the name a save dialog proposes
 * and the name it writes agree on what counts as an extension. Control characters are removed
 * before fitting, so the bytes that are counted are the bytes that are kept.
 */
#include "window/FileNameExtension.h"

namespace quorlo
{

bool FileNameExtension::hasExtension (const juce::String& fileName, const juce::String& extension)
{
    const auto dot = fileName.lastIndexOfChar ('.');

    // A result of -1 (no dot) or 0 (a leading dot, as in ".hidden") fails here, as does a dot with
    // nothing after it.
    if (dot <= 0 || dot == fileName.length() - 1)
        return false;

    const auto suffix = fileName.substring (dot);

    if (suffix.equalsIgnoreCase (extension))
        return true;

    // "pickup.v2" gives "v2", whose digit fails this test; "pickup.neck" gives four letters and
    // passes.
    const auto letters = suffix.substring (1);
    return letters.length() <= 4
        && letters.containsOnly ("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ");
}

juce::String FileNameExtension::withoutControlCharacters (const juce::String& name)
{
    juce::String kept;
    kept.preallocateBytes (name.getNumBytesAsUTF8());

    for (auto p = name.getCharPointer(); ! p.isEmpty(); ++p)
        if (const auto c = *p; ! (c < 0x20 || (c >= 0x7f && c <= 0x9f)))
            kept << juce::String::charToString (c);

    return kept;
}

juce::String FileNameExtension::fittedName (const juce::String& proposed, const juce::String& extension)
{
    const auto name = withoutControlCharacters (proposed);
    const auto own = hasExtension (name, extension) ? name.substring (name.lastIndexOfChar ('.')) : juce::String();
    const auto added = own.isEmpty() ? extension : juce::String();
    // Only bytes are reserved for the added extension; it is not appended here. For "take" and
    // ".csv", room is 255 - 0 - 4 = 251.
    auto room = maxNameBytes - (int) own.getNumBytesAsUTF8() - (int) added.getNumBytesAsUTF8();
    const auto stem = name.dropLastCharacters (own.length());

    auto end = stem.getCharPointer();

    for (; ! end.isEmpty(); ++end)
    {
        // Subtracting before the check leaves end on the first character that does not fit, so a
        // multi-byte character is dropped whole and the cut falls on a character boundary.
        room -= (int) juce::CharPointer_UTF8::getBytesRequiredFor (*end);

        if (room < 0)
            break;
    }

    return juce::String (stem.getCharPointer(), end) + own;
}

juce::Result FileNameExtension::checkNameLength (const juce::File& chosen)
{
    const auto numBytes = (int) chosen.getFileName().getNumBytesAsUTF8();

    if (numBytes <= maxNameBytes)
        return juce::Result::ok();

    return juce::Result::fail ("Its name is too long: a file name can take at most " + juce::String (maxNameBytes)
                               + " bytes, and this one takes " + juce::String (numBytes)
                               + ". Nothing was written.");
}

juce::File FileNameExtension::withDefaultExtension (const juce::File& chosen, const juce::String& extension)
{
    // An empty path is a cancelled dialog; an existing folder must not get an extension.
    if (chosen.getFullPathName().isEmpty() || chosen.isDirectory())
        return chosen;

    const auto name = chosen.getFileName();

    if (name.isEmpty() || hasExtension (name, extension))
        return chosen;

    // A name that ends with its dot takes the extension after that dot.
    const auto added = name.endsWithChar ('.') ? extension.substring (1) : extension;
    return chosen.getSiblingFile (name + added);
}

} // namespace quorlo
