#pragma once

#include <QLatin1String>

namespace ui {

// Family name under which the bundled Poppins faces register.
inline constexpr QLatin1String poppinsFamily{"Poppins"};

// Registers the bundled Poppins faces (Light, Regular, Medium, SemiBold,
// Bold) with the application's font database. Only the first call does the
// work; every call returns whether all five faces loaded.
bool loadBundledFonts();

} // namespace ui
