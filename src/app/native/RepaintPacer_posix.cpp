#include "app/RepaintPacer.h"

namespace quorlo
{

/** JUCE's X11 windows repaint on a timer of their own: nothing to do here. */
class RepaintPacer::Native {};

RepaintPacer::RepaintPacer (std::function<juce::uint32()>) : native (std::make_unique<Native>()) {}
RepaintPacer::~RepaintPacer() = default;

int RepaintPacer::getNumWindowsPaced() const  { return 0; }

} // namespace quorlo
