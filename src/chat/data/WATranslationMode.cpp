/*
 * Converts translation modes to and from their text, with rawValue as the one place that spells
 * it.
 */
#include "chat/data/WATranslationMode.h"

using namespace Qt::Literals::StringLiterals;

QString rawValue(WATranslationMode mode)
{
    switch (mode) {
    case WATranslationMode::off: return u"off"_s;
    case WATranslationMode::read: return u"read"_s;
    case WATranslationMode::readWrite: return u"readWrite"_s;
    }
    // Reached only by a value outside the enumeration.
    return {};
}

std::optional<WATranslationMode> translationModeFromRaw(QStringView raw)
{
    // A new mode must join both the list and rawValue's switch, or its text cannot be read back.
    for (const WATranslationMode mode : allTranslationModes()) {
        if (raw == rawValue(mode))
            return mode;
    }
    return std::nullopt;
}

const QList<WATranslationMode> &allTranslationModes()
{
    static const QList<WATranslationMode> all{WATranslationMode::off, WATranslationMode::read,
                                              WATranslationMode::readWrite};
    return all;
}
