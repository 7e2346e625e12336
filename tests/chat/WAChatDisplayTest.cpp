// The chat's display helpers: message previews, languages, day titles, list
// timestamps and avatar colours.
#include "chat/data/WAChatDisplay.h"
#include "ui/Theme.h"

#include <QColor>
#include <QSet>

#include <gtest/gtest.h>

#include <iterator>
#include <limits>
#include <utility>

using namespace Qt::Literals::StringLiterals;

namespace {

// A Thursday evening; local time, as the screens show it.
const QDateTime now(QDate(2026, 3, 5), QTime(18, 0), Qt::LocalTime);

QDateTime at(int year, int month, int day, int hour = 12, int minute = 0)
{
    return QDateTime(QDate(year, month, day), QTime(hour, minute), Qt::LocalTime);
}

} // namespace

TEST(WAChatDisplay, MessagePreviewNamesMediaPlaceholdersAndEmptyChats)
{
    struct Case {
        std::optional<QString> text;
        ConversationChannel channel;
        std::optional<QString> symbol;
        QString label;
    };
    const auto whatsapp = ConversationChannel::whatsapp;
    const Case cases[] = {
        {u"  [IMAGE] \n"_s, whatsapp, u"camera.fill"_s, u"Foto"_s},
        {u"Imagen"_s, whatsapp, u"camera.fill"_s, u"Foto"_s},
        {u"image"_s, whatsapp, std::nullopt, u"image"_s},
        {u"[audio]"_s, whatsapp, u"mic.fill"_s, u"Nota de voz"_s},
        {u"AUDIO"_s, ConversationChannel::sms, u"mic.fill"_s, u"Nota de voz"_s},
        {u"VÍDEO"_s, whatsapp, u"video.fill"_s, u"Vídeo"_s},
        // The same word with its accent as a combining mark.
        {u"vi\u0301deo"_s, whatsapp, u"video.fill"_s, u"Vídeo"_s},
        {u"[Video]"_s, whatsapp, u"video.fill"_s, u"Vídeo"_s},
        {u"video"_s, whatsapp, u"video.fill"_s, u"Vídeo"_s},
        {u"[document]"_s, whatsapp, u"doc.fill"_s, u"Documento"_s},
        {u"[file]"_s, whatsapp, u"doc.fill"_s, u"Documento"_s},
        {u"Archivo"_s, whatsapp, u"doc.fill"_s, u"Documento"_s},
        {u"[location]"_s, whatsapp, u"mappin.and.ellipse"_s, u"Ubicación"_s},
        {u"[sticker]"_s, whatsapp, u"face.smiling"_s, u"Sticker"_s},
        {u"[voice]"_s, whatsapp, std::nullopt, u"[voice]"_s},
        {u"  Hola, ¿Sigues ahí?\n"_s, whatsapp, std::nullopt, u"Hola, ¿Sigues ahí?"_s},
        {u"[image] adjunta"_s, whatsapp, std::nullopt, u"[image] adjunta"_s},
        {std::nullopt, whatsapp, std::nullopt, u"Conversación de WhatsApp"_s},
        {u" \n\t"_s, ConversationChannel::sms, std::nullopt, u"Conversación por SMS"_s},
        {std::nullopt, ConversationChannel::sms, std::nullopt, u"Conversación por SMS"_s},
        {u""_s, ConversationChannel::webchat, std::nullopt, u"Conversación de chat web"_s},
        {std::nullopt, ConversationChannel::voice, std::nullopt, u"Conversación de chat web"_s},
    };
    for (const Case &c : cases) {
        const wa::MessagePreview preview = wa::messagePreview(c.text, c.channel);
        const std::string shown = c.text.value_or(u"(none)"_s).toStdString();
        EXPECT_EQ(preview.symbol, c.symbol) << shown;
        EXPECT_EQ(preview.label, c.label) << shown;
    }
}

TEST(WAChatDisplay, ForeignLanguageCodeOnlyForAnotherLanguage)
{
    struct Case {
        std::optional<QString> conversation;
        QString agent;
        std::optional<QString> foreign;
    };
    const Case cases[] = {
        {u" EN \n"_s, u"es"_s, u"en"_s},
        {u"es-MX"_s, u"es"_s, std::nullopt},
        {u"es"_s, u"ES-es"_s, std::nullopt},
        {u"pt-BR"_s, u"es"_s, u"pt-br"_s},
        {u"fr"_s, u"e"_s, u"fr"_s},
        {u"e"_s, u"fr"_s, std::nullopt},
        {u"  "_s, u"es"_s, std::nullopt},
        {std::nullopt, u"es"_s, std::nullopt},
        {u"de"_s, u""_s, std::nullopt},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(wa::foreignLanguageCode(c.conversation, c.agent), c.foreign)
            << c.conversation.value_or(u"(none)"_s).toStdString() << " / " << c.agent.toStdString();
    }
}

TEST(WAChatDisplay, LanguageNamesInTheirOwnLanguage)
{
    const QList<wa::LanguageName> &table = wa::languageNames();
    ASSERT_EQ(table.size(), 17);
    EXPECT_EQ(table.first().code, u"es"_s);
    EXPECT_EQ(table.last().code, u"gl"_s);
    QSet<QString> codes;
    for (const wa::LanguageName &row : table)
        codes.insert(row.code);
    EXPECT_EQ(codes.size(), table.size()) << "a code listed twice";

    const std::pair<QString, QString> cases[] = {
        {u"pt"_s, u"Português"_s}, {u"zh"_s, u"中文"_s},     {u"ar"_s, u"العربية"_s}, {u"eu"_s, u"Euskara"_s},
        {u"PT"_s, u"PT"_s},        {u"sv"_s, u"SV"_s},       {u"en-us"_s, u"EN-US"_s}, {u""_s, u""_s},
    };
    for (const auto &[code, name] : cases)
        EXPECT_EQ(wa::languageName(code), name) << code.toStdString();
}

TEST(WAChatDisplay, DayTitleInSpanish)
{
    const std::pair<QDateTime, QString> cases[] = {
        {at(2026, 3, 5, 0, 0), u"Hoy"_s},
        {at(2026, 3, 5, 23, 59), u"Hoy"_s},
        {at(2026, 3, 4, 23, 59), u"Ayer"_s},
        {at(2026, 3, 4, 0, 0), u"Ayer"_s},
        {at(2026, 3, 3), u"Martes, 3 de marzo"_s},
        {at(2026, 1, 2), u"Viernes, 2 de enero"_s},
        {at(2026, 3, 6), u"Viernes, 6 de marzo"_s},
        {at(2025, 12, 31), u"31 de diciembre de 2025"_s},
        {at(2019, 8, 1), u"1 de agosto de 2019"_s},
    };
    for (const auto &[date, title] : cases)
        EXPECT_EQ(wa::dayTitle(date, now), title) << date.toString(Qt::ISODate).toStdString();
    // Just past midnight, a few minutes ago is already yesterday.
    EXPECT_EQ(wa::dayTitle(at(2026, 3, 4, 23, 58), at(2026, 3, 5, 0, 1)), u"Ayer"_s);
}

TEST(WAChatDisplay, ListTimestampByCalendarDays)
{
    const std::pair<QDateTime, QString> cases[] = {
        {at(2026, 3, 5, 9, 5), u"09:05"_s},
        {at(2026, 3, 5, 0, 0), u"00:00"_s},
        {at(2026, 3, 5, 21, 30), u"21:30"_s},
        {at(2026, 3, 4, 8, 0), u"Ayer"_s},
        {at(2026, 3, 2), u"Lunes"_s},
        {at(2026, 2, 27, 0, 0), u"Viernes"_s},
        {at(2026, 2, 26, 23, 59), u"26/02/26"_s},
        {at(2026, 3, 6), u"Viernes"_s},
        {at(2025, 12, 31), u"31/12/25"_s},
    };
    for (const auto &[date, text] : cases)
        EXPECT_EQ(wa::listTimestamp(date, now), text) << date.toString(Qt::ISODate).toStdString();
    // Calendar days, not periods of 24 hours.
    EXPECT_EQ(wa::listTimestamp(at(2026, 3, 4, 23, 58), at(2026, 3, 5, 0, 1)), u"Ayer"_s);
    // An instant given in UTC shows in local time, like every other.
    const QDateTime utc = at(2026, 3, 5, 9, 5).toUTC();
    EXPECT_EQ(wa::listTimestamp(utc, now), u"09:05"_s);
}

TEST(WAChatDisplay, AvatarColourIsTheThemesByNameHash)
{
    // The smallest 64-bit hash, whose magnitude has no positive counterpart.
    const char16_t wrapsToMinimum[] = {10, 26, 5, 15, 26, 5, 4, 1, 14, 1, 8, 8, 32};
    const QString minimum = QString::fromUtf16(wrapsToMinimum, std::size(wrapsToMinimum));
    ASSERT_EQ(wa::avatarHash(5381, minimum), std::numeric_limits<qint64>::min());

    struct Case {
        QString name;
        const QColor &color;
        const char *hex;
    };
    const Case cases[] = {
        {u""_s, ui::Avatar::leaf(), "#3e9e4d"},
        {u"A"_s, ui::Avatar::indigo(), "#5a6acf"},
        {u"Visitante"_s, ui::Avatar::rose(), "#c2477a"},
        {u"Español"_s, ui::Avatar::violet(), "#7b61c9"},
        {u"Juan Carlos Pérez"_s, ui::Avatar::cerulean(), "#1f8fbf"},
        // Negative hashes go by their magnitude.
        {u"Restaurante La Bahía"_s, ui::Avatar::rust(), "#b5542e"},
        {u"Nuria Blanco Ortega"_s, ui::Avatar::amber(), "#d9822b"},
        {u"Marta Iglesias Fernández"_s, ui::Avatar::jade(), "#25a884"},
        {minimum, ui::Avatar::jade(), "#25a884"},
    };
    for (const Case &c : cases) {
        const QColor &color = wa::avatarColor(c.name);
        EXPECT_EQ(color, c.color) << c.name.toStdString();
        EXPECT_EQ(color.name().toStdString(), c.hex) << c.name.toStdString();
        EXPECT_EQ(color.alpha(), 255);
    }
    EXPECT_EQ(ui::Avatar::palette().size(), 8);
}

TEST(WAChatDisplay, AvatarHashCountsUnicodeScalars)
{
    const struct {
        qint64 start;
        QString text;
        qint64 hash;
    } cases[] = {
        {5381, u""_s, 5381},
        {5381, u"A"_s, 177638},
        {5381, u"Español"_s, 229423590094554},
        // One scalar beyond the basic plane, not its two UTF-16 halves.
        {0, u"😀"_s, 0x1F600},
        // A lone half stands for the replacement character.
        {0, QString(QChar(0xD83D)), 0xFFFD},
        {7, u"a😀"_s, (7 * 33 + 'a') * 33 + 0x1F600},
        {-1, u""_s, -1},
    };
    for (const auto &c : cases)
        EXPECT_EQ(wa::avatarHash(c.start, c.text), c.hash) << c.text.toStdString();
}
