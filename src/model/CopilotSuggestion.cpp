/*
 * Decodes the copilot's suggestion and its transcript lines from JSON and writes them back. Both
 * fromJson methods check for an object, then walk small lists of key and field pointer pairs,
 * reading each text through helpers that accept a number before they hand over to the strict
 * string readers. The first member that fails ends the decoding and its error is returned, so a
 * partly filled record never reaches the caller.
 */
#include "model/CopilotSuggestion.h"

#include "model/JsonReaders.h"

#include <QJsonArray>
#include <QLocale>

#include <cmath>

namespace {

// The API client turns any text made of digits, a point and digits ("0.85",
// "1.10") into a number before decoding, so a text field of this record may
// arrive as a number: read it back as text. The number's shortest form is
// all that is left of it ("1.10" reads "1.1").
std::optional<QString> numberAsText(const QJsonValue &v)
{
    if (!v.isDouble())
        return std::nullopt;
    const double d = v.toDouble();
    if (!std::isfinite(d))
        return std::nullopt;
    // Whole numbers below 2^53 are exact in a double and go through qint64 to get plain digits,
    // where the general format could switch to an exponent. So 101.0 reads "101".
    if (std::trunc(d) == d && std::abs(d) < 9007199254740992.0)
        return QString::number(qint64(d));
    return QString::number(d, 'g', QLocale::FloatingPointShortest);
}

Decoded<QString> requireText(const QJsonObject &o, QLatin1StringView key)
{
    // Only a finite number is taken here. Anything else goes on to requireString, which accepts
    // text and supplies the error for a missing key or another kind.
    if (auto text = numberAsText(o.value(key)))
        return *text;
    return requireString(o, key);
}

Decoded<std::optional<QString>> optionalText(const QJsonObject &o, QLatin1StringView key)
{
    // A missing or null member is not a number, so it reaches optionalString and comes back as a
    // success that holds no value.
    if (auto text = numberAsText(o.value(key)))
        return std::optional<QString>(*text);
    return optionalString(o, key);
}

} // namespace

Decoded<CopilotLine> CopilotLine::fromJson(const QJsonValue &value)
{
    if (!value.isObject())
        return std::unexpected(DecodingError{{}, QStringLiteral("la línea no es un objeto")});
    const QJsonObject o = value.toObject();
    CopilotLine line;
    // The order of the pairs decides which error is reported when several members are bad: "id"
    // comes before "speaker" and "text".
    for (auto [key, field] : {std::pair{"id", &line.id}, std::pair{"speaker", &line.speaker},
                              std::pair{"text", &line.text}}) {
        auto text = requireText(o, QLatin1StringView(key));
        if (!text)
            return std::unexpected(text.error());
        *field = *text;
    }
    return line;
}

QJsonObject CopilotLine::toJson() const
{
    return QJsonObject{{QStringLiteral("id"), id}, {QStringLiteral("speaker"), speaker}, {QStringLiteral("text"), text}};
}

Decoded<CopilotSuggestion> CopilotSuggestion::fromJson(const QJsonValue &value)
{
    if (!value.isObject())
        return std::unexpected(DecodingError{{}, QStringLiteral("la sugerencia no es un objeto")});
    const QJsonObject o = value.toObject();
    CopilotSuggestion s;
    for (auto [key, field] : {std::pair{"intent", &s.intent}, std::pair{"reason", &s.reason},
                              std::pair{"sentiment", &s.sentiment}}) {
        auto text = requireText(o, QLatin1StringView(key));
        if (!text)
            return std::unexpected(text.error());
        *field = *text;
    }
    for (auto [key, field] : {std::pair{"summary", &s.summary}, std::pair{"suggested_extension", &s.suggestedExtension},
                              std::pair{"suggested_name", &s.suggestedName}}) {
        auto text = optionalText(o, QLatin1StringView(key));
        if (!text)
            return std::unexpected(text.error());
        *field = *text;
    }
    const QJsonValue transcript = o.value(QLatin1StringView("transcript"));
    // A missing key yields an undefined value, which is no array either, so it fails just as null
    // does. An empty list passes.
    if (!transcript.isArray())
        return std::unexpected(DecodingError{QStringLiteral("transcript"), QStringLiteral("se esperaba una lista")});
    const QJsonArray lines = transcript.toArray();
    for (qsizetype i = 0; i < lines.size(); ++i) {
        auto line = CopilotLine::fromJson(lines.at(i));
        // The line's own path is folded into the detail. If the third line lacks "text", the path
        // is "transcript[2]" and the detail "text: falta el valor".
        if (!line)
            return std::unexpected(DecodingError{QStringLiteral("transcript[%1]").arg(i), line.error().description()});
        s.transcript.append(*line);
    }
    return s;
}

QJsonObject CopilotSuggestion::toJson() const
{
    QJsonObject o;
    o.insert(QLatin1StringView("intent"), intent);
    o.insert(QLatin1StringView("reason"), reason);
    o.insert(QLatin1StringView("sentiment"), sentiment);
    insertIfPresent(o, QLatin1StringView("summary"), summary);
    QJsonArray lines;
    for (const CopilotLine &line : transcript)
        lines.append(line.toJson());
    // Written even when there are no lines, because fromJson rejects a record without the list.
    o.insert(QLatin1StringView("transcript"), lines);
    insertIfPresent(o, QLatin1StringView("suggested_extension"), suggestedExtension);
    insertIfPresent(o, QLatin1StringView("suggested_name"), suggestedName);
    return o;
}
