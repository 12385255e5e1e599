#include "CVRN.h"

// The framework's client calls this once per plug-in instance. The runtime library of this
// platform has no limit on open buffered files to raise.
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new CVRN();
}
