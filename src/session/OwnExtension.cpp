/*
 * Works out the short extension shown for this computer's own line from two keychain entries, the
 * operator panel's list and a value remembered in QSettings, and publishes it in m_short.
 * computeShort() decides the value; refresh() stores it and signals only a real change. Panel
 * changes reach refresh() through extensionsChanged(), but keychain changes are not watched here,
 * so they show only after a refresh(). sipUsernameIfDifferent() and shortForm() use m_short as
 * last published and do not recompute it.
 */
#include "session/OwnExtension.h"

#include "model/PhoneNumber.h"
#include "session/KeychainManager.h"
#include "session/OwnLinePanel.h"

#include <QPointer>
#include <QSettings>
#include <QTimer>

#include <algorithm>

using Key = KeychainManager::Key;

namespace {

const QString kNothing = QString(QChar(0x2014));

// Spaces (any Unicode space separator) and tabs, not line breaks.
QString trimmed(const QString &text)
{
    auto isBlank = [](QChar c) { return c == QLatin1Char('\t') || c.category() == QChar::Separator_Space; };
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isBlank(text.at(begin)))
        ++begin;
    // For blank-only text begin has already reached end, so this loop stops at once and the result
    // is empty.
    while (end > begin && isBlank(text.at(end - 1)))
        --end;
    return text.mid(begin, end - begin);
}

} // namespace

QString OwnExtension::ownLineNumber(KeychainManager &keychain)
{
    const QString user = trimmed(keychain.get(Key::sipUsername).value_or(QString()));
    // A user name that PhoneNumber reads as empty gives way to the stored short extension, which
    // is returned untrimmed and may be empty.
    if (!PhoneNumber(user).isEmpty())
        return user;
    return keychain.get(Key::sipExtensionShort).value_or(QString());
}

OwnExtension::OwnExtension(KeychainManager &keychain, OwnLinePanel &panel, std::function<bool()> demoActive,
                           QObject *parent)
    : QObject(parent)
    , m_keychain(keychain)
    , m_panel(panel)
    , m_demoActive(std::move(demoActive))
    , m_short(kNothing)
{
    refresh();
    // Taken before following the panel, so a later publication is compared with what is listed
    // now.
    m_lastPanelShort = m_panel.matchingShortNumber(ownLineNumber(m_keychain));
    m_panel.followChanges(this, [this] { extensionsChanged(); });
}

QString OwnExtension::ownExtensionNumber(KeychainManager &keychain)
{
    const QString digits = PhoneNumber(keychain.get(Key::sipUsername).value_or(QString())).everyDigit();
    if (!digits.isEmpty())
        return digits;
    return keychain.get(Key::sipExtensionShort).value_or(QString());
}

// Only a change of the own line's entry matters; the recomputation runs
// later on the main thread, never inside the panel's publication.
void OwnExtension::extensionsChanged()
{
    const std::optional<QString> value = m_panel.matchingShortNumber(ownLineNumber(m_keychain));
    // Absence compares too: an entry that leaves the list also leads to a refresh.
    if (value == m_lastPanelShort)
        return;
    m_lastPanelShort = value;
    QTimer::singleShot(0, this, [this] { refresh(); });
}

void OwnExtension::refresh()
{
    const QString value = computeShort();
    if (value == m_short)
        return;
    m_short = value;
    Q_EMIT shortExtensionChanged();
}

QString OwnExtension::computeShort() const
{
    const QString u = trimmed(m_keychain.get(Key::sipUsername).value_or(QString()));
    const QString x = trimmed(m_keychain.get(Key::sipExtensionShort).value_or(QString()));
    if (u.isEmpty() && x.isEmpty())
        return kNothing;
    // The stored short extension wins when there is no user name or when it is the shorter one:
    // "3*201" with "201" gives "201". Two equal values go on to the panel. Past this point u is
    // never empty, so the settings key always names a user.
    if (!x.isEmpty() && x != u && (u.isEmpty() || x.size() < u.size()))
        return x;
    const QString key = cacheKey(u);
    const std::optional<QString> own = m_panel.matchingShortNumber(ownLineNumber(m_keychain));
    QSettings settings;
    if (own) {
        const QString found = *own;
        if (!m_demoActive() && settings.value(key).toString() != found)
            settings.setValue(key, found);
        return found;
    }
    // While the panel does not list the line, the value remembered for this user name serves, and
    // failing that the user name itself.
    const QString cached = settings.value(key).toString();
    return cached.isEmpty() ? u : cached;
}

std::optional<QString> OwnExtension::sipUsernameIfDifferent() const
{
    const std::optional<QString> user = m_keychain.get(Key::sipUsername);
    // The untrimmed user name is compared: "3*201" is returned beside a short "201", but "201" is
    // not.
    if (user && !user->isEmpty() && *user != m_short)
        return user;
    return std::nullopt;
}

std::optional<QString> OwnExtension::lineLabel() const
{
    const std::optional<QString> stored = m_keychain.get(Key::sipDisplayName);
    if (!stored)
        return std::nullopt;
    const QString name = trimmed(*stored);
    if (name.isEmpty())
        return std::nullopt;
    if (PhoneNumber(name).isEmpty())
        return name;
    // "Desk 4" has letters beside its digit and stays as it is, while "+1 555 0100" becomes "DID:
    // +1 555 0100".
    const bool phoneLike = PhoneNumber::onlyDigitsAnd(name, u" +-().");
    return phoneLike ? QStringLiteral("DID: ") + name : name;
}

QString OwnExtension::shortForm(const std::optional<QString> &number) const
{
    if (!number)
        return m_short;
    const QString t = trimmed(*number);
    if (t.isEmpty())
        return m_short;
    const PhoneNumber n(t);
    if (!n.isEmpty()) {
        const std::optional<QString> user = m_keychain.get(Key::sipUsername);
        const std::optional<QString> ext = m_keychain.get(Key::sipExtensionShort);
        // A match with either stored identity is enough, and it is tried before the panel, so the
        // own line reads the same everywhere.
        if ((user && n.matches(PhoneNumber(*user))) || (ext && n.matches(PhoneNumber(*ext))))
            return m_short;
    }
    if (t == m_short)
        return m_short;
    if (const auto e = m_panel.exactShortNumber(t))
        return *e;
    return t;
}
