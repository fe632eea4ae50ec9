#include "window/FileNameExtension.h"

namespace quorlo
{

bool FileNameExtension::hasExtension (const juce::String& fileName, const juce::String& extension)
{
    const auto dot = fileName.lastIndexOfChar ('.');

    if (dot <= 0 || dot == fileName.length() - 1)
        return false;

    const auto suffix = fileName.substring (dot);

    if (suffix.equalsIgnoreCase (extension))
        return true;

    const auto letters = suffix.substring (1);
    return letters.length() <= 4
        && letters.containsOnly ("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ");
}

juce::File FileNameExtension::withDefaultExtension (const juce::File& chosen, const juce::String& extension)
{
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
