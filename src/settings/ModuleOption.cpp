/*
 * Maps each business module to its texts: the raw value exchanged as a string, the Spanish label,
 * the icon name and the key to store. rawText is the base of the set, since moduleOptionFromRaw
 * searches through it and storedKey reuses it. Adding a module means extending every switch here
 * as well as allModuleOptions.
 */
#include "settings/ModuleOption.h"

QString rawText(ModuleOption option)
{
    switch (option) {
    case ModuleOption::none:
        return QStringLiteral("none");
    case ModuleOption::restaurant:
        return QStringLiteral("restaurant");
    case ModuleOption::salon:
        return QStringLiteral("salon");
    case ModuleOption::dental:
        return QStringLiteral("dental");
    case ModuleOption::veterinary:
        return QStringLiteral("veterinary");
    case ModuleOption::faq:
        return QStringLiteral("faq");
    }
    // Reached only by a value outside the enumerators, for example one cast from an integer; it is
    // then treated as none.
    return QStringLiteral("none");
}

std::optional<ModuleOption> moduleOptionFromRaw(const QString &text)
{
    // Reverses rawText by trying each listed option, so the two cannot drift apart. "salon" gives
    // salon, while "Salon" and an empty text give nullopt. An option left out of allModuleOptions
    // would never be found.
    for (const ModuleOption o : allModuleOptions) {
        if (rawText(o) == text)
            return o;
    }
    return std::nullopt;
}

QString label(ModuleOption option)
{
    switch (option) {
    case ModuleOption::none:
        return QStringLiteral("Ninguno");
    case ModuleOption::restaurant:
        return QStringLiteral("Restaurante");
    case ModuleOption::salon:
        return QStringLiteral("Salón / Peluquería");
    case ModuleOption::dental:
        return QStringLiteral("Clínica Dental");
    case ModuleOption::veterinary:
        return QStringLiteral("Veterinaria");
    case ModuleOption::faq:
        return QStringLiteral("FAQ / Base de Conocimiento");
    }
    return {};
}

QString symbolName(ModuleOption option)
{
    switch (option) {
    case ModuleOption::none:
        return QStringLiteral("xmark.circle");
    case ModuleOption::restaurant:
        return QStringLiteral("fork.knife");
    case ModuleOption::salon:
        return QStringLiteral("scissors");
    case ModuleOption::dental:
        return QStringLiteral("cross.case");
    case ModuleOption::veterinary:
        return QStringLiteral("pawprint");
    case ModuleOption::faq:
        return QStringLiteral("questionmark.circle");
    }
    return {};
}

QString storedKey(ModuleOption option)
{
    // Does not round-trip for none: its key is empty, and moduleOptionFromRaw turns an empty text
    // into nullopt, not none. Whoever reads a stored key back has to treat empty as none.
    return option == ModuleOption::none ? QString() : rawText(option);
}
