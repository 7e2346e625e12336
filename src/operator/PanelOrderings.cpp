/*
 * Decides the order of the panel's extensions, sections, favourites and departments. For a long
 * list, itemSortKeys works out each extension's keys once and the key comparisons read only those;
 * compareItems, compareNames and compareReceptionItems make both sets of keys on the spot. Names
 * and numbers are collated through per-thread collators and a per-thread key cache that follow the
 * default locale, so keys made under two locales must not be mixed in one sort. Section ids and
 * titles are compared by code point instead.
 */
#include "operator/PanelOrderings.h"

#include "operator/OperatorDisplay.h"
#include "operator/OperatorExtensionDTO.h"
#include "operator/OperatorLayout.h"
#include "operator/PanelData.h"
#include "operator/PanelSorting.h"

#include <QCollator>
#include <QHash>
#include <QLocale>

#include <array>
#include <limits>
#include <optional>

namespace {

// Collators follow the current default locale; building one is costly, so
// each thread keeps one per flavour and rebuilds it when the locale changes.
QCollator &localeCollator(bool numeric)
{
    struct Cached {
        // Remembers the locale the collator was built for; the optional stays empty until first
        // use, so a matching default locale cannot pass for a built collator.
        QLocale locale;
        std::optional<QCollator> collator;
    };
    thread_local std::array<Cached, 2> cache;
    // The two flavours have a slot each, so switching between numeric and digit-by-digit order
    // rebuilds nothing and only the locale needs checking.
    Cached &slot = cache[numeric ? 1 : 0];
    const QLocale locale;
    if (!slot.collator || slot.locale != locale) {
        slot.locale = locale;
        slot.collator.emplace(locale);
        slot.collator->setCaseSensitivity(Qt::CaseInsensitive);
        slot.collator->setNumericMode(numeric);
        slot.collator->setIgnorePunctuation(false);
    }
    return *slot.collator;
}

// Collation keys of the texts the panel sorts by, kept between builds: a poll
// changes presence and calls, rarely names, and making a key costs far more
// than finding it. Dropped when the locale changes or the cache grows large.
const QCollatorSortKey &standardKey(const QString &text)
{
    struct Cache {
        QLocale locale;
        QHash<QString, QCollatorSortKey> keys;
    };
    thread_local Cache cache;
    constexpr qsizetype limit = 50'000;
    QCollator &collator = localeCollator(true);
    // The size is checked before the insert, so the cache can reach 50,001 keys and the next call
    // then empties it. Clearing or inserting can end the life of a reference returned earlier,
    // which is why itemSortKeys copies each key at once.
    if (cache.locale != collator.locale() || cache.keys.size() > limit) {
        cache.locale = collator.locale();
        cache.keys.clear();
    }
    auto found = cache.keys.constFind(text);
    if (found == cache.keys.constEnd())
        found = cache.keys.insert(text, collator.sortKey(text));
    return *found;
}

bool standardLess(const QString &a, const QString &b)
{
    return localeCollator(true).compare(a, b) < 0;
}

// Takes an optional sign and the digits 0 to 9, nothing else: an empty text, a lone sign, a space
// or a value beyond 64 bits gives no integer. Leading zeros are lost, so "007" and "7" both read
// as 7.
std::optional<qint64> wholeInteger(const QString &text)
{
    qsizetype i = 0;
    bool negative = false;
    if (!text.isEmpty() && (text.front() == u'+' || text.front() == u'-')) {
        negative = text.front() == u'-';
        i = 1;
    }
    if (i >= text.size())
        return std::nullopt;
    // Accumulate toward the negative side so that the minimum fits.
    qint64 value = 0;
    for (; i < text.size(); ++i) {
        const char16_t c = text.at(i).unicode();
        if (c < u'0' || c > u'9')
            return std::nullopt;
        const int digit = c - u'0';
        // Checks before multiplying, as signed overflow is undefined. With value at
        // -922337203685477580 a next digit 8 lands exactly on the minimum and passes, while 9
        // raises the bound to -922337203685477579 and is refused.
        if (value < (std::numeric_limits<qint64>::min() + digit) / 10)
            return std::nullopt;
        value = value * 10 - digit;
    }
    // The positive range is one shorter: "-9223372036854775808" is accepted, but without the sign
    // it has no positive counterpart and is refused.
    if (!negative) {
        if (value == std::numeric_limits<qint64>::min())
            return std::nullopt;
        value = -value;
    }
    return value;
}

// Gives an invalid time when there is no primary call or no valid start; itemSortKeys then leaves
// recentMs empty.
QDateTime recentTime(const OperatorExtensionDTO &e)
{
    const auto call = e.primaryCall();
    if (call && call->startedAt && call->startedAt->isValid())
        return *call->startedAt;
    return {};
}

int autoRank(const QString &id)
{
    if (id == u"__people")
        return 0;
    if (id == u"__unnamed")
        return 1;
    // The gap between 1 and 9 holds every other group at 5, where compareAutoSections separates
    // them by id.
    if (id == u"__offline")
        return 9;
    return 5;
}

} // namespace

int presenceRank(PresenceState state)
{
    switch (state) {
    case PresenceState::talking: return 0;
    case PresenceState::ringing: return 1;
    case PresenceState::held: return 2;
    case PresenceState::available: return 3;
    case PresenceState::dnd: return 4;
    case PresenceState::offline: return 5;
    }
    return 5;
}

// sectionOrderKey finds a status section's rank by comparing its title with these texts, so a
// section titled in other words drops to the last rank.
QString statusTitle(PresenceState state)
{
    switch (state) {
    case PresenceState::available: return QStringLiteral("Disponible");
    case PresenceState::ringing: return QStringLiteral("Sonando");
    case PresenceState::talking: return QStringLiteral("En llamada");
    case PresenceState::held: return QStringLiteral("En espera");
    case PresenceState::dnd: return QStringLiteral("No molestar");
    case PresenceState::offline: return QStringLiteral("Desconectado");
    }
    return {};
}

bool compareNames(const OperatorExtensionDTO &a, const OperatorExtensionDTO &b)
{
    // The default layout's sort mode must be one for which itemSortKeys makes display names;
    // without them, two named extensions would compare as equal.
    const OperatorLayout layout;
    return compareNameKeys(itemSortKeys(a, layout), itemSortKeys(b, layout));
}

bool compareNumbers(const QString &x, const QString &y)
{
    const auto vx = wholeInteger(x);
    const auto vy = wholeInteger(y);
    if (vx && vy)
        return *vx < *vy;
    return standardLess(x, y);
}

bool compareItems(const OperatorExtensionDTO &a, const OperatorExtensionDTO &b, const OperatorLayout &layout)
{
    return compareItemKeys(itemSortKeys(a, layout), itemSortKeys(b, layout), layout.sortMode);
}

bool compareReceptionItems(const OperatorExtensionDTO &a, const OperatorExtensionDTO &b)
{
    const OperatorLayout layout;
    // Passing true makes the display names whatever the default layout's sort mode is.
    return compareReceptionKeys(itemSortKeys(a, layout, true), itemSortKeys(b, layout, true));
}

// Collation keys are made only for the orders that read them, so the result must be compared under
// the sort mode it was made for.
ItemSortKeys itemSortKeys(const OperatorExtensionDTO &e, const OperatorLayout &layout, bool reception)
{
    const bool named = looksLikeName(e.name);
    const PresenceState presence = e.effectivePresence();
    ItemSortKeys keys{.favorite = layout.favorites.contains(e.number),
                      .named = named,
                      .rank = presenceRank(presence),
                      .receptionClass = presence == PresenceState::offline ? 2 : named ? 0 : 1,
                      .recentMs = std::nullopt,
                      .number = wholeInteger(e.number),
                      .displayName = std::nullopt,
                      .numberText = std::nullopt};
    // An unnamed extension sorts under a made-up label with its short number; the numeric collator
    // puts "Ext. 9" before "Ext. 10".
    if (reception || layout.sortMode == SortMode::status || layout.sortMode == SortMode::name)
        keys.displayName = standardKey(named ? e.name : QStringLiteral("Ext. ") + e.shortNumber());
    if (const QDateTime t = recentTime(e); t.isValid())
        keys.recentMs = t.toMSecsSinceEpoch();
    if (layout.sortMode == SortMode::number)
        keys.numberText = standardKey(e.number);
    return keys;
}

bool compareNameKeys(const ItemSortKeys &a, const ItemSortKeys &b)
{
    if (a.named != b.named)
        return a.named;
    // Both keys are made whenever an order reads names.
    return a.displayName && b.displayName && a.displayName->compare(*b.displayName) < 0;
}

bool compareItemKeys(const ItemSortKeys &a, const ItemSortKeys &b, SortMode mode)
{
    // Favourites win in every mode: an offline favourite comes before a ringing extension that is
    // not one.
    if (a.favorite != b.favorite)
        return a.favorite;
    switch (mode) {
    case SortMode::status: return a.rank != b.rank ? a.rank < b.rank : compareNameKeys(a, b);
    case SortMode::name: return compareNameKeys(a, b);
    case SortMode::number:
        if (a.number && b.number)
            return *a.number < *b.number;
        // Both keys are made in this mode.
        return a.numberText && b.numberText && a.numberText->compare(*b.numberText) < 0;
    case SortMode::recent:
        // No call is the earliest time of all; the later call comes first.
        if (a.recentMs != b.recentMs)
            return a.recentMs.value_or(std::numeric_limits<qint64>::min())
                > b.recentMs.value_or(std::numeric_limits<qint64>::min());
        // Reached when both calls started at the same millisecond or neither has a start; an
        // available line (3) then comes before an offline one (5).
        return a.rank < b.rank;
    }
    // A mode without a case above makes the items equal, so a stable sort leaves them as they
    // were.
    return false;
}

bool compareReceptionKeys(const ItemSortKeys &a, const ItemSortKeys &b)
{
    return a.receptionClass != b.receptionClass ? a.receptionClass < b.receptionClass : compareNameKeys(a, b);
}

bool compareAutoSections(const PanelSection &a, const PanelSection &b)
{
    const int ra = autoRank(a.id);
    const int rb = autoRank(b.id);
    return ra != rb ? ra < rb : plainTextLess(a.id, b.id);
}

std::pair<qint64, QString> sectionOrderKey(const PanelSection &section, const OperatorLayout &layout)
{
    switch (layout.groupMode) {
    case GroupMode::type: {
        static const QStringList order{QStringLiteral("Personas"), QStringLiteral("Grupos de timbrado"),
                                       QStringLiteral("Colas"), QStringLiteral("IVR"), QStringLiteral("Conferencias")};
        // The position in the list is the rank, so "Colas" gives 2 and an unlisted title 9. The
        // list must stay below ten entries for unlisted titles to keep coming last.
        const qsizetype at = order.indexOf(section.title);
        return {at < 0 ? 9 : at, section.title};
    }
    case GroupMode::status:
        for (PresenceState state : allPresenceStates) {
            if (statusTitle(state) == section.title)
                return {presenceRank(state), section.title};
        }
        // A title that matches no presence goes after offline, whose rank is 5.
        return {9, section.title};
    case GroupMode::department:
    case GroupMode::custom:
    case GroupMode::none: break;
    }
    // One shared rank leaves the order to the lower-cased title: "Soporte" and "soporte" tie, and
    // "Área" follows "Zona" because á has a higher code point than z.
    return {0, QLocale().toLower(section.title)};
}

bool compareSections(const PanelSection &a, const PanelSection &b, const OperatorLayout &layout)
{
    const auto ka = sectionOrderKey(a, layout);
    const auto kb = sectionOrderKey(b, layout);
    if (ka.first != kb.first)
        return ka.first < kb.first;
    return plainTextLess(ka.second, kb.second);
}

bool compareFavoriteNumbers(const QString &a, const QString &b)
{
    return standardLess(a, b);
}

bool compareDepartmentNames(const DepartmentInfo &a, const DepartmentInfo &b)
{
    return localeCollator(false).compare(a.name, b.name) < 0;
}

// Normalising makes "é" equal to "e" plus a combining accent. Going through UCS-4 matters for
// characters beyond U+FFFF, whose UTF-16 surrogates would otherwise sort before U+E000 to U+FFFF.
bool plainTextLess(const QString &a, const QString &b)
{
    const QString na = a.normalized(QString::NormalizationForm_C);
    const QString nb = b.normalized(QString::NormalizationForm_C);
    const QList<uint> ua = na.toUcs4();
    const QList<uint> ub = nb.toUcs4();
    return std::lexicographical_compare(ua.begin(), ua.end(), ub.begin(), ub.end());
}

QSet<QString> setDifference(const QSet<QString> &set, const QStringList &list)
{
    QSet<QString> out = set;
    // Names that are repeated in the list or missing from the set change nothing.
    for (const QString &s : list)
        out.remove(s);
    return out;
}

QSet<QString> setDifference(const QSet<QString> &set, const QSet<QString> &other)
{
    QSet<QString> out = set;
    out.subtract(other);
    return out;
}

QStringList membersOf(const QSet<QString> &set)
{
    return QStringList(set.begin(), set.end());
}
