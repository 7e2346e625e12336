#pragma once

#include "model/ConversationTypes.h"
#include "ui/DisplayDates.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringView>

#include <optional>

class QColor;

// The short texts and colours the chat screens, chat notifications and the
// inbox make from chat data. Pure functions of their arguments and of tables
// and a Spanish locale built once; none of them fails.
namespace wa {

// One line standing for a message: an icon for the placeholders of media
// ("[image]" is a camera and "Foto"), else the text itself.
struct MessagePreview {
    // An icon's symbol name ("camera.fill"); none for plain text.
    std::optional<QString> symbol;
    QString label;

    bool operator==(const MessagePreview &) const = default;
};
// The text trimmed; a media placeholder (any case) becomes its icon and
// label; an empty text names the conversation's channel.
MessagePreview messagePreview(const std::optional<QString> &text, ConversationChannel channel);

// The conversation's language code, trimmed and lower-cased, when it is not
// the agent's (compared on the agent's first two letters); none when it is
// the same, shorter than two letters, or the agent's language is empty.
std::optional<QString> foreignLanguageCode(const std::optional<QString> &conversationLanguage,
                                           const QString &agentLanguage);

// A language and its name in that language.
struct LanguageName {
    QString code;
    QString name;
};
// The 17 languages an agent can choose as their own, in the menu's order.
const QList<LanguageName> &languageNames();
// The table's name for exactly that code, else the code upper-cased.
QString languageName(const QString &code);

// The title of a day of messages: "Hoy", "Ayer", "Lunes, 3 de marzo" within
// the year of `now`, else "3 de marzo de 2025". Local time.
QString dayTitle(const QDateTime &date, const QDateTime &now);
// The same for a local day seen on the local day `today`.
QString dayTitle(const QDate &day, const QDate &today);

// The chat list's timestamp is the one every list shows (the call
// transcripts' too).
using ui::listTimestamp;

// value * 33 + code point for each Unicode scalar of `text`, wrapping in
// 64 bits (a lone surrogate counts as U+FFFD).
qint64 avatarHash(qint64 start, QStringView text);
// The theme's avatar colour for a name: avatarHash from 5381, its magnitude
// modulo the palette's size (the one hash without a positive counterpart,
// the smallest 64-bit value, has the magnitude 2^63 and so picks the first).
const QColor &avatarColor(QStringView name);

// Every word with its first letter upper-cased and the rest lower-cased.
QString capitalisedWords(const QString &text);

} // namespace wa
