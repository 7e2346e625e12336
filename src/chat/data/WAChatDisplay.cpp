/*
 * Turns chat data into what a screen shows: preview lines, language names, day titles, avatar
 * colours and capitalised words. Nothing is remembered between calls except the fixed tables,
 * function-local statics that are built on first use and handed out by reference. Calls build on
 * each other in places: messagePreview falls back on channelLabel for blank text, and avatarColor
 * reduces avatarHash to a palette index.
 */
#include "chat/data/WAChatDisplay.h"

#include "ui/Theme.h"

#include <QLocale>

#include <array>

using namespace Qt::Literals::StringLiterals;

namespace wa {

namespace {

struct Placeholder {
    std::array<QStringView, 3> texts; // unused places stay null
    QStringView symbol;
    QStringView label;
};

// Lower-case texts in composed form; the first row that matches wins.
const std::array<Placeholder, 6> &placeholders()
{
    // The views point at string literals, which live as long as the program, so no text is copied.
    static const std::array<Placeholder, 6> table{{
        {{u"[image]", u"imagen"}, u"camera.fill", u"Foto"},
        {{u"[audio]", u"audio"}, u"mic.fill", u"Nota de voz"},
        {{u"[video]", u"video", u"vídeo"}, u"video.fill", u"Vídeo"},
        {{u"[document]", u"[file]", u"archivo"}, u"doc.fill", u"Documento"},
        {{u"[location]"}, u"mappin.and.ellipse", u"Ubicación"},
        {{u"[sticker]"}, u"face.smiling", u"Sticker"},
    }};
    return table;
}

QString channelLabel(ConversationChannel channel)
{
    switch (channel) {
    case ConversationChannel::whatsapp: return u"Conversación de WhatsApp"_s;
    case ConversationChannel::sms: return u"Conversación por SMS"_s;
    case ConversationChannel::webchat:
    // These share the web chat label below. With no default label, a compiler can warn about a
    // channel added later.
    case ConversationChannel::voice: break;
    }
    return u"Conversación de chat web"_s;
}

} // namespace

MessagePreview messagePreview(const std::optional<QString> &text, ConversationChannel channel)
{
    // A missing text and one of spaces only both end up empty here.
    const QString trimmed = text.value_or(QString()).trimmed();
    if (trimmed.isEmpty())
        return {std::nullopt, channelLabel(channel)};
    // A decomposed "vídeo" is the same word as a composed one.
    const QString folded = trimmed.toLower().normalized(QString::NormalizationForm_C);
    // The whole text has to match: "[IMAGE]" folds to "[image]" and gives the camera, while
    // "imagen 2" matches no row and is shown as text.
    for (const Placeholder &row : placeholders()) {
        for (const QStringView candidate : row.texts) {
            if (!candidate.isNull() && folded == candidate)
                return {row.symbol.toString(), row.label.toString()};
        }
    }
    return {std::nullopt, trimmed};
}

std::optional<QString> foreignLanguageCode(const std::optional<QString> &conversationLanguage,
                                           const QString &agentLanguage)
{
    const QString code = conversationLanguage.value_or(QString()).trimmed().toLower();
    if (code.size() < 2)
        return std::nullopt;
    // For an agent with "es-ES" the prefix is "es": "es-mx" gives none, "pt-br" is returned whole.
    // An empty prefix starts every string, hence none for an empty agent language.
    const QString agent = agentLanguage.toLower().left(2);
    if (code.startsWith(agent))
        return std::nullopt;
    return code;
}

const QList<LanguageName> &languageNames()
{
    static const QList<LanguageName> table{
        {u"es"_s, u"Español"_s}, {u"en"_s, u"English"_s}, {u"pt"_s, u"Português"_s},
        {u"fr"_s, u"Français"_s}, {u"de"_s, u"Deutsch"_s}, {u"it"_s, u"Italiano"_s},
        {u"zh"_s, u"中文"_s}, {u"ja"_s, u"日本語"_s}, {u"ko"_s, u"한국어"_s},
        {u"ar"_s, u"العربية"_s}, {u"ru"_s, u"русский"_s}, {u"nl"_s, u"Nederlands"_s},
        {u"pl"_s, u"Polski"_s}, {u"ca"_s, u"Català"_s}, {u"ro"_s, u"Română"_s},
        {u"eu"_s, u"Euskara"_s}, {u"gl"_s, u"Galego"_s},
    };
    return table;
}

QString languageName(const QString &code)
{
    for (const LanguageName &row : languageNames()) {
        if (row.code == code)
            return row.name;
    }
    // A regional code is not in the table, so "es-mx" becomes "ES-MX".
    return code.toUpper();
}

QString dayTitle(const QDateTime &date, const QDateTime &now)
{
    // Both moments become local before their time of day is dropped; otherwise a UTC time near
    // midnight could land on the wrong day.
    return dayTitle(date.toLocalTime().date(), now.toLocalTime().date());
}

QString dayTitle(const QDate &day, const QDate &today)
{
    if (day == today)
        return u"Hoy"_s;
    // Tested before the year, so on 1 January the day before is still "Ayer".
    if (day == today.addDays(-1))
        return u"Ayer"_s;
    const QLocale &spanish = ui::spanishLocale();
    // This form begins with a weekday, which Spanish writes in lower case; the one below begins
    // with a number and needs no capital.
    if (day.year() == today.year())
        return ui::capitalizedFirst(spanish.toString(day, u"dddd, d 'de' MMMM"_s));
    return spanish.toString(day, u"d 'de' MMMM 'de' yyyy"_s);
}

qint64 avatarHash(qint64 start, QStringView text)
{
    // Unsigned, so that the overflow wraps as the hash wants.
    quint64 value = static_cast<quint64>(start);
    const qsizetype size = text.size();
    for (qsizetype i = 0; i < size; ++i) {
        const QChar c = text[i];
        char32_t scalar = c.unicode();
        // A valid pair is one code point in two units, so the index takes an extra step.
        if (c.isHighSurrogate() && i + 1 < size && text[i + 1].isLowSurrogate()) {
            scalar = QChar::surrogateToUcs4(c, text[i + 1]);
            ++i;
        } else if (c.isSurrogate()) {
            scalar = QChar::ReplacementCharacter;
        }
        // From 5381, "A" (65) gives 5381 * 33 + 65 = 177638.
        value = value * 33 + scalar;
    }
    return static_cast<qint64>(value);
}

const QColor &avatarColor(QStringView name)
{
    const qint64 hash = avatarHash(5381, name);
    // Negated as unsigned, because negating the smallest signed value would overflow. The modulo
    // below needs a palette that is not empty.
    const quint64 magnitude = hash < 0 ? 0 - static_cast<quint64>(hash) : static_cast<quint64>(hash);
    const QList<QColor> &palette = ui::Avatar::palette();
    return palette.at(static_cast<qsizetype>(magnitude % static_cast<quint64>(palette.size())));
}

QString capitalisedWords(const QString &text)
{
    QString out = text;
    bool start = true;
    for (qsizetype i = 0; i < out.size(); ++i) {
        const QChar c = out.at(i);
        // Only white space starts a new word: "ana-maría LÓPEZ" becomes "Ana-maría López".
        if (c.isSpace()) {
            start = true;
            continue;
        }
        out[i] = start ? c.toUpper() : c.toLower();
        start = false;
    }
    return out;
}

} // namespace wa
