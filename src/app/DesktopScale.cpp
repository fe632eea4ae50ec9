/*
 * Turns what the desktop reports about its DPI into JUCE's global scale factor. scaleForDpi rounds
 * a DPI to quarter steps, desktopScale prefers the resource DPI over the server's, and fittedScale
 * lowers the step until the smallest window fits the screen. globalFactor then divides out the
 * scale JUCE already applies, and apply chains all of these for the primary display. xftDpiIn
 * parses resource text, where the last Xft.dpi line decides.
 */
#include "app/DesktopScale.h"

#include <cmath>

namespace quorlo
{

std::optional<double> DesktopScale::scaleForDpi (double dpi)
{
    if (! std::isfinite (dpi) || dpi <= 0.0 || dpi > 10000.0)
        return std::nullopt;

    // Rounds to the nearest quarter: 144 dpi gives 1.5, 120 gives 1.25, and 100 gives 4.17 / 4,
    // which rounds to 1.0.
    return juce::jlimit (1.0, maximumScale, std::round (dpi / 96.0 * 4.0) / 4.0);
}

double DesktopScale::desktopScale (const Reading& reading)
{
    // A resource DPI that is out of range falls through to the server DPI.
    for (const auto& dpi : { reading.resourceDpi, reading.serverDpi })
        if (dpi.has_value())
            if (const auto scale = scaleForDpi (*dpi))
                return *scale;

    return 1.0;
}

double DesktopScale::fittedScale (double wanted, juce::Point<int> screenSize, juce::Point<int> smallestWindow)
{
    auto scale = std::floor (juce::jlimit (1.0, maximumScale, wanted) * 4.0) / 4.0;

    // For a wanted scale of 2, a 1920x1080 screen and a 1000x600 window: 960 < 1000, so the scale
    // drops to 1.75, where 1097 and 617 fit.
    while (scale > 1.0 && (screenSize.x / scale < smallestWindow.x || screenSize.y / scale < smallestWindow.y))
        scale -= 0.25;

    return scale;
}

double DesktopScale::globalFactor (const Reading& reading, double wanted, double juceScale, double juceDpi)
{
    if (reading.scaledByWindowSystem)
        return 1.0;

    if (! std::isfinite (juceScale) || juceScale <= 0.0)
        juceScale = 1.0;

    // At 192 dpi JUCE's guess is 2. A juceScale of 2 matches it and gives way to the wanted scale,
    // so 1.5 / 2 = 0.75.
    const auto juceGuess = std::isfinite (juceDpi) ? std::round (juceDpi / 96.0) : 1.0;

    if (juceScale != 1.0 && juceScale != juceGuess)
        return 1.0;

    return wanted / juceScale;
}

void DesktopScale::apply (juce::Point<int> smallestWindow)
{
    const auto reading = read();
    auto& desktop = juce::Desktop::getInstance();
    const auto* main = desktop.getDisplays().getPrimaryDisplay();

    if (main == nullptr)
        return;

    const auto current = (double) desktop.getGlobalScaleFactor();
    // Dividing by the current global factor leaves the scale JUCE applies on its own.
    const auto juceScale = main->scale / current;
    const auto device = (main->totalArea.toDouble() * main->scale).toNearestInt();
    const juce::Point<int> screenSize (device.getWidth(), device.getHeight());

    const auto wanted = fittedScale (desktopScale (reading), screenSize, smallestWindow);
    const auto factor = globalFactor (reading, wanted, juceScale, main->dpi);

    if (std::abs (factor - current) > 1.0e-6)
        desktop.setGlobalScaleFactor ((float) factor);
}

std::optional<double> DesktopScale::xftDpiIn (const juce::String& resources)
{
    std::optional<double> dpi;

    for (const auto& line : juce::StringArray::fromLines (resources))
    {
        const auto name = line.upToFirstOccurrenceOf (":", false, false).trim();

        if (name != "Xft.dpi" || ! line.containsChar (':'))
            continue;

        const auto value = line.fromFirstOccurrenceOf (":", false, false).trim();

        // A plain decimal number: no sign, no exponent, one point at most.
        if (value.isEmpty() || ! value.containsOnly ("0123456789.") || value.indexOfChar ('.') != value.lastIndexOfChar ('.')
            || ! value.containsAnyOf ("0123456789"))
        {
            // A malformed later Xft.dpi line clears an earlier valid one.
            dpi.reset();
            continue;
        }

        dpi = value.getDoubleValue();
    }

    return dpi;
}

} // namespace quorlo
