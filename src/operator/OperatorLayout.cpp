/*
 * Turns the operator's panel arrangement into JSON and back, and answers which sections are
 * folded. Reading goes from bytes to a JSON object to typed fields, through small helpers that
 * return nothing for an unusable value, so the caller can leave the default in place. Writing has
 * two paths, toJson() through Qt's JSON types and toBytes() straight into a byte buffer, and both
 * must produce keys that fromJson() looks up. A new field therefore has to be added in all three
 * places, or it is lost on one of the paths.
 */
#include "operator/OperatorLayout.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace {

// Finds the enum value by comparing the text with rawValue() of each entry in the given array. The
// match is exact, so "Grid" does not select grid, and a value left out of its array could be
// written but never read back.
template <typename E, size_t N>
std::optional<E> fromRaw(const QJsonValue &value, const std::array<E, N> &all)
{
    if (!value.isString())
        return std::nullopt;
    for (E e : all) {
        if (rawValue(e) == value.toString())
            return e;
    }
    return std::nullopt;
}

// All or nothing: ["201", 5] gives no list rather than ["201"], so a damaged array leaves the
// field at its default instead of half filled. An empty array is valid and gives an empty list.
std::optional<QStringList> stringList(const QJsonValue &value)
{
    if (!value.isArray())
        return std::nullopt;
    QStringList out;
    for (const QJsonValue &item : value.toArray()) {
        if (!item.isString())
            return std::nullopt;
        out.append(item.toString());
    }
    return out;
}

std::optional<QSet<QString>> stringSet(const QJsonValue &value)
{
    const auto list = stringList(value);
    if (!list)
        return std::nullopt;
    return QSet<QString>(list->cbegin(), list->cend());
}

std::optional<QMap<QString, QString>> stringMap(const QJsonValue &value)
{
    if (!value.isObject())
        return std::nullopt;
    QMap<QString, QString> out;
    const QJsonObject o = value.toObject();
    for (auto it = o.constBegin(); it != o.constEnd(); ++it) {
        if (!it.value().isString())
            return std::nullopt;
        out.insert(it.key(), it.value().toString());
    }
    return out;
}

QJsonArray arrayOf(const QStringList &list)
{
    return QJsonArray::fromStringList(list);
}

// A QSet iterates in no dependable order, so the entries are sorted to give equal sets the same
// JSON array.
QJsonArray arrayOf(const QSet<QString> &set)
{
    QStringList list(set.cbegin(), set.cend());
    list.sort();
    return QJsonArray::fromStringList(list);
}

QJsonObject objectOf(const QMap<QString, QString> &map)
{
    QJsonObject o;
    for (auto it = map.constBegin(); it != map.constEnd(); ++it)
        o.insert(it.key(), it.value());
    return o;
}

} // namespace

// These texts are the stored form of the enums, used for writing and, through fromRaw(), for
// reading. Changing one makes layouts already saved with the old text fall back to the default.
// The empty result after the switch is reached only by a value outside the enum.
QString rawValue(GroupMode mode)
{
    switch (mode) {
    case GroupMode::department: return QStringLiteral("department");
    case GroupMode::type: return QStringLiteral("type");
    case GroupMode::status: return QStringLiteral("status");
    case GroupMode::custom: return QStringLiteral("custom");
    case GroupMode::none: return QStringLiteral("none");
    }
    return {};
}

QString rawValue(PanelViewMode mode)
{
    switch (mode) {
    case PanelViewMode::grid: return QStringLiteral("grid");
    case PanelViewMode::columns: return QStringLiteral("columns");
    case PanelViewMode::wall: return QStringLiteral("wall");
    }
    return {};
}

QString rawValue(SortMode mode)
{
    switch (mode) {
    case SortMode::status: return QStringLiteral("status");
    case SortMode::name: return QStringLiteral("name");
    case SortMode::number: return QStringLiteral("number");
    case SortMode::recent: return QStringLiteral("recent");
    }
    return {};
}

QString rawValue(PanelDensity density)
{
    switch (density) {
    case PanelDensity::compact: return QStringLiteral("compact");
    case PanelDensity::comfortable: return QStringLiteral("comfortable");
    case PanelDensity::large: return QStringLiteral("large");
    }
    return {};
}

// The offline section works the other way round from the others: it is folded by default, so the
// set records its unfolding. With both sets empty, offlineSection is collapsed and any other key
// is open.
bool OperatorLayout::isSectionCollapsed(const QString &key) const
{
    if (key == offlineSection)
        return !expandedSections.contains(key);
    return collapsedSections.contains(key);
}

void OperatorLayout::setSectionCollapsed(const QString &key, bool collapsed)
{
    // Must mirror isSectionCollapsed(): offlineSection lives in expandedSections alone, and an
    // entry for it in collapsedSections would have no effect.
    if (key == offlineSection) {
        if (collapsed)
            expandedSections.remove(key);
        else
            expandedSections.insert(key);
        return;
    }
    if (collapsed)
        collapsedSections.insert(key);
    else
        collapsedSections.remove(key);
}

Decoded<OperatorLayout> OperatorLayout::fromBytes(const QByteArray &bytes)
{
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &error);
    // A valid document whose top level is an array is refused too, since the fields are looked up
    // by key.
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return std::unexpected(DecodingError{{}, QStringLiteral("la disposición no es un objeto JSON")});
    return fromJson(doc.object());
}

Decoded<OperatorLayout> OperatorLayout::fromJson(const QJsonValue &value)
{
    if (!value.isObject())
        return std::unexpected(DecodingError{{}, QStringLiteral("la disposición no es un objeto")});
    const QJsonObject o = value.toObject();
    const auto at = [&o](const char *key) { return o.value(QLatin1StringView(key)); };
    OperatorLayout l;
    if (auto v = fromRaw(at("groupMode"), allGroupModes))
        l.groupMode = *v;
    if (auto v = fromRaw(at("viewMode"), allPanelViewModes))
        l.viewMode = *v;
    if (auto v = fromRaw(at("sortMode"), allSortModes))
        l.sortMode = *v;
    if (auto v = fromRaw(at("density"), allPanelDensities))
        l.density = *v;
    // The fields are grouped by type because a braced list needs all its pairs to have the same
    // type. Each pointer leads into the local layout, which is assigned only when the whole value
    // was readable.
    for (auto [key, field] : {std::pair{"favorites", &l.favorites}, std::pair{"hidden", &l.hidden},
                              std::pair{"services", &l.services}, std::pair{"collapsedSections", &l.collapsedSections},
                              std::pair{"expandedSections", &l.expandedSections}}) {
        if (auto v = stringSet(at(key)))
            *field = std::move(*v);
    }
    for (auto [key, field] : {std::pair{"notes", &l.notes}, std::pair{"customGroups", &l.customGroups}}) {
        if (auto v = stringMap(at(key)))
            *field = std::move(*v);
    }
    for (auto [key, field] : {std::pair{"customOrder", &l.customOrder},
                              std::pair{"groupArrangement", &l.groupArrangement},
                              std::pair{"favoriteOrder", &l.favoriteOrder}}) {
        if (auto v = stringList(at(key)))
            *field = std::move(*v);
    }
    // Assigned without a check, unlike the fields above, because an absent or unknown value is
    // itself meaningful here: no experience has been picked.
    l.experience = fromRaw(at("experience"), allConsoleExperiences);
    for (auto [key, field] : {std::pair{"tipsSeen", &l.tipsSeen}, std::pair{"densityChosen", &l.densityChosen},
                              std::pair{"groupOffline", &l.groupOffline}}) {
        if (const QJsonValue v = at(key); v.isBool())
            *field = v.toBool();
    }
    // Unreadable alert settings do not fail the layout; the default alerts stay.
    if (auto alerts = OperatorAlertSettings::fromJson(at("alerts")))
        l.alerts = *alerts;
    return l;
}

QJsonObject OperatorLayout::toJson() const
{
    QJsonObject o{
        {QStringLiteral("groupMode"), rawValue(groupMode)},
        {QStringLiteral("viewMode"), rawValue(viewMode)},
        {QStringLiteral("sortMode"), rawValue(sortMode)},
        {QStringLiteral("density"), rawValue(density)},
        {QStringLiteral("favorites"), arrayOf(favorites)},
        {QStringLiteral("hidden"), arrayOf(hidden)},
        {QStringLiteral("services"), arrayOf(services)},
        {QStringLiteral("notes"), objectOf(notes)},
        {QStringLiteral("customGroups"), objectOf(customGroups)},
        {QStringLiteral("customOrder"), arrayOf(customOrder)},
        {QStringLiteral("groupArrangement"), arrayOf(groupArrangement)},
        {QStringLiteral("collapsedSections"), arrayOf(collapsedSections)},
        {QStringLiteral("favoriteOrder"), arrayOf(favoriteOrder)},
        {QStringLiteral("tipsSeen"), tipsSeen},
        {QStringLiteral("alerts"), alerts.toJson()},
        {QStringLiteral("densityChosen"), densityChosen},
        {QStringLiteral("expandedSections"), arrayOf(expandedSections)},
        {QStringLiteral("groupOffline"), groupOffline},
    };
    // The key is left out when nothing was picked, which fromJson() reads back as absent.
    if (experience)
        o.insert(QStringLiteral("experience"), rawValue(*experience));
    return o;
}

// ---- direct writer ------------------------------------------------------------------

namespace {

// Writes a quoted JSON string. Quotes, backslashes and control characters are escaped; other UTF-8
// bytes pass unchanged, so "ñ" stays as its two bytes. The cast to unsigned char matters where
// char is signed: those bytes would be negative there and fall under the control character test.
void appendString(QByteArray &out, const QString &text)
{
    out.append('"');
    const QByteArray utf8 = text.toUtf8();
    for (const char ch : utf8) {
        const auto c = static_cast<unsigned char>(ch);
        switch (c) {
        case '"': out.append("\\\""); break;
        case '\\': out.append("\\\\"); break;
        case '\n': out.append("\\n"); break;
        case '\r': out.append("\\r"); break;
        case '\t': out.append("\\t"); break;
        default:
            if (c < 0x20) {
                static const char hex[] = "0123456789abcdef";
                out.append("\\u00");
                out.append(hex[c >> 4]);
                out.append(hex[c & 0xf]);
            } else {
                out.append(ch);
            }
        }
    }
    out.append('"');
}

// Handles the comma between members of the outer object. A buffer of one byte holds just the
// opening brace, so the first key gets no comma and later ones do. This needs the brace to be
// appended first. The key is copied without escaping, so it has to be a plain literal.
void appendKey(QByteArray &out, const char *key)
{
    if (out.size() > 1)
        out.append(',');
    out.append('"');
    out.append(key);
    out.append("\":");
}

template <typename List>
void appendArray(QByteArray &out, const List &list)
{
    out.append('[');
    bool first = true;
    for (const QString &item : list) {
        if (!first)
            out.append(',');
        first = false;
        appendString(out, item);
    }
    out.append(']');
}

void appendMap(QByteArray &out, const QMap<QString, QString> &map)
{
    out.append('{');
    bool first = true;
    for (auto it = map.constBegin(); it != map.constEnd(); ++it) {
        if (!first)
            out.append(',');
        first = false;
        appendString(out, it.key());
        out.append(':');
        appendString(out, it.value());
    }
    out.append('}');
}

void appendBool(QByteArray &out, bool value)
{
    out.append(value ? "true" : "false");
}

} // namespace

// Each appendKey() must be followed by exactly one value, or the text stops being valid JSON. The
// key order has no meaning to fromJson(). Sets are written in their iteration order, not sorted as
// in toJson(), so the bytes of two equal layouts can differ; compare layouts, not their text.
QByteArray OperatorLayout::toBytes() const
{
    QByteArray out;
    // A rough guess that saves reallocations: 1024 bytes for an empty layout, plus 64 for each
    // favorite, note and custom group. The buffer still grows when long notes exceed it.
    out.reserve(64 * (favorites.size() + notes.size() + customGroups.size() + 16));
    out.append('{');
    appendKey(out, "groupMode");
    appendString(out, rawValue(groupMode));
    appendKey(out, "viewMode");
    appendString(out, rawValue(viewMode));
    appendKey(out, "sortMode");
    appendString(out, rawValue(sortMode));
    appendKey(out, "density");
    appendString(out, rawValue(density));
    appendKey(out, "favorites");
    appendArray(out, favorites);
    appendKey(out, "hidden");
    appendArray(out, hidden);
    appendKey(out, "services");
    appendArray(out, services);
    appendKey(out, "notes");
    appendMap(out, notes);
    appendKey(out, "customGroups");
    appendMap(out, customGroups);
    appendKey(out, "customOrder");
    appendArray(out, customOrder);
    appendKey(out, "groupArrangement");
    appendArray(out, groupArrangement);
    if (experience) {
        appendKey(out, "experience");
        appendString(out, rawValue(*experience));
    }
    appendKey(out, "collapsedSections");
    appendArray(out, collapsedSections);
    appendKey(out, "favoriteOrder");
    appendArray(out, favoriteOrder);
    appendKey(out, "tipsSeen");
    appendBool(out, tipsSeen);
    appendKey(out, "alerts");
    // The compact object goes in as it is, since it is already JSON; appendString() would turn it
    // into quoted text.
    out.append(QJsonDocument(alerts.toJson()).toJson(QJsonDocument::Compact));
    appendKey(out, "densityChosen");
    appendBool(out, densityChosen);
    appendKey(out, "expandedSections");
    appendArray(out, expandedSections);
    appendKey(out, "groupOffline");
    appendBool(out, groupOffline);
    out.append('}');
    return out;
}
