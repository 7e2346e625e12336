#pragma once

#include <QLatin1String>

namespace ui {

// Family names under which the bundled faces register.
inline constexpr QLatin1String poppinsFamily{"Poppins"};
// The face of texts the design leaves to the system's font: shipped, so that
// every desktop draws the same letters, and with digits of equal width by
// default (the clocks keep still without a font feature Qt 6.4 cannot set).
inline constexpr QLatin1String sansFamily{"Roboto"};
// Its monospaced cut: a desktop's "monospace" may be a proportional face.
inline constexpr QLatin1String monoFamily{"Roboto Mono"};

// Registers the bundled faces with the application's font database: Poppins
// (Light, Regular, Medium, SemiBold, Bold), Roboto (Light, Regular, Medium,
// SemiBold, Bold, Black) and Roboto Mono (Regular, SemiBold, Bold). Only the
// first call does the work; every call returns whether all of them loaded.
bool loadBundledFonts();

} // namespace ui
