#pragma once

#include <QString>

#include <array>
#include <optional>

// The business modules the backend can serve for a tenant, or none.
enum class ModuleOption { none, restaurant, salon, dental, veterinary, faq };

inline constexpr std::array<ModuleOption, 6> allModuleOptions{ModuleOption::none,   ModuleOption::restaurant,
                                                              ModuleOption::salon,  ModuleOption::dental,
                                                              ModuleOption::veterinary, ModuleOption::faq};

QString rawText(ModuleOption option);
// Exactly the six raw values, case-sensitive.
std::optional<ModuleOption> moduleOptionFromRaw(const QString &text);
QString label(ModuleOption option);
QString symbolName(ModuleOption option);
// What app_module keeps: the raw value, and nothing (empty) for none.
QString storedKey(ModuleOption option);
