#include "operator/PanelOrderings.h"

#include "operator/OperatorDisplay.h"
#include "operator/OperatorExtensionDTO.h"
#include "operator/OperatorLayout.h"
#include "operator/PanelData.h"
#include "operator/PanelSorting.h"

#include <QCollator>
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
        QString locale;
        std::optional<QCollator> collator;
    };
    thread_local std::array<Cached, 2> cache;
    Cached &slot = cache[numeric ? 1 : 0];
    const QLocale locale;
    if (!slot.collator || slot.locale != locale.name()) {
        slot.locale = locale.name();
        slot.collator.emplace(locale);
        slot.collator->setCaseSensitivity(Qt::CaseInsensitive);
        slot.collator->setNumericMode(numeric);
        slot.collator->setIgnorePunctuation(false);
    }
    return *slot.collator;
}

bool standardLess(const QString &a, const QString &b)
{
    return localeCollator(true).compare(a, b) < 0;
}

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
        if (value < (std::numeric_limits<qint64>::min() + digit) / 10)
            return std::nullopt;
        value = value * 10 - digit;
    }
    if (!negative) {
        if (value == std::numeric_limits<qint64>::min())
            return std::nullopt;
        value = -value;
    }
    return value;
}

bool isFavorite(const OperatorExtensionDTO &e, const OperatorLayout &layout)
{
    return layout.favorites.contains(e.number);
}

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
    const bool namedA = looksLikeName(a.name);
    const bool namedB = looksLikeName(b.name);
    if (namedA != namedB)
        return namedA;
    return standardLess(a.displayName(), b.displayName());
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
    const bool favA = isFavorite(a, layout);
    if (favA != isFavorite(b, layout))
        return favA;
    switch (layout.sortMode) {
    case SortMode::status: {
        const int ra = presenceRank(a.effectivePresence());
        const int rb = presenceRank(b.effectivePresence());
        return ra != rb ? ra < rb : compareNames(a, b);
    }
    case SortMode::name: return compareNames(a, b);
    case SortMode::number: return compareNumbers(a.number, b.number);
    case SortMode::recent: {
        const QDateTime ta = recentTime(a);
        const QDateTime tb = recentTime(b);
        if (ta == tb)
            return presenceRank(a.effectivePresence()) < presenceRank(b.effectivePresence());
        // An invalid time is the earliest of all.
        if (!ta.isValid() || !tb.isValid())
            return ta.isValid();
        return ta > tb;
    }
    }
    return false;
}

bool compareReceptionItems(const OperatorExtensionDTO &a, const OperatorExtensionDTO &b)
{
    const auto klass = [](const OperatorExtensionDTO &e) {
        if (e.effectivePresence() == PresenceState::offline)
            return 2;
        return looksLikeName(e.name) ? 0 : 1;
    };
    const int ka = klass(a);
    const int kb = klass(b);
    return ka != kb ? ka < kb : compareNames(a, b);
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
        const qsizetype at = order.indexOf(section.title);
        return {at < 0 ? 9 : at, section.title};
    }
    case GroupMode::status:
        for (PresenceState state : allPresenceStates) {
            if (statusTitle(state) == section.title)
                return {presenceRank(state), section.title};
        }
        return {9, section.title};
    case GroupMode::department:
    case GroupMode::custom:
    case GroupMode::none: break;
    }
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
