#pragma once

#include <QList>
#include <QString>
#include <QStringView>

#include <optional>

// How a conversation's messages are translated: not at all, the customer's
// messages for reading, or also the agent's replies before they are sent.
enum class WATranslationMode { off, read, readWrite };

// "off", "read", "readWrite".
QString rawValue(WATranslationMode mode);
// Exactly one of the raw values (case matters), else nothing.
std::optional<WATranslationMode> translationModeFromRaw(QStringView raw);
// Every mode, in the order of the translation menu.
const QList<WATranslationMode> &allTranslationModes();
