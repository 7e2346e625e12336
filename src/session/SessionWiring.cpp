/*
 * Keeps one process-wide UpperLayers value, and a later install replaces the whole of it.
 */
#include "session/SessionWiring.h"

#include <utility>

namespace session {

namespace {
UpperLayers g_layers;
}

void installUpperLayers(UpperLayers layers)
{
    g_layers = std::move(layers);
}

const UpperLayers &upperLayers()
{
    return g_layers;
}

} // namespace session
