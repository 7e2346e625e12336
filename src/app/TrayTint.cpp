/*
 * Decides whether the desktop's panel counts as dark and picks an ink for the tray icon that
 * contrasts with it. Two inputs feed that answer: the lightness of a captured palette and the
 * colour scheme read from the settings portal over D-Bus. The scheme wins unless it is
 * noPreference. The portal's first reply and its later change signals both end in setScheme, and
 * changed() tells listeners to ask again.
 */
#include "app/TrayTint.h"

#include "ui/Theme.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <QPointer>

namespace {

const QString kPortalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPortalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kSettings = QStringLiteral("org.freedesktop.portal.Settings");
const QString kAppearance = QStringLiteral("org.freedesktop.appearance");
const QString kColorScheme = QStringLiteral("color-scheme");

// The portal wraps the value in one or two variants depending on its version.
uint unwrap(QVariant v)
{
    // Peels one layer per turn until a plain value is left; one that does not convert to a number
    // comes out as 0, which is noPreference.
    while (v.canConvert<QDBusVariant>() && v.userType() == qMetaTypeId<QDBusVariant>())
        v = v.value<QDBusVariant>().variant();
    return v.toUInt();
}

} // namespace

TrayTint::TrayTint(QObject *parent) : QObject(parent) {}

void TrayTint::captureDesktopPalette(const QPalette &palette)
{
    const bool dark = palette.color(QPalette::Window).lightness() < 128;
    if (dark == m_desktopDark)
        return;
    m_desktopDark = dark;
    Q_EMIT changed();
}

void TrayTint::setScheme(Scheme scheme)
{
    if (scheme == m_scheme)
        return;
    // Compared through panelIsDark so that only a visible change is announced: going from
    // noPreference to dark on a dark desktop emits nothing.
    const bool before = panelIsDark();
    m_scheme = scheme;
    if (panelIsDark() != before)
        Q_EMIT changed();
}

void TrayTint::follow(const QDBusConnection &bus)
{
    // Without a connected bus m_following stays false, so a later call can still start it.
    if (m_following || !bus.isConnected())
        return;
    m_following = true;
    QDBusConnection connection(bus);
    // Subscribed before the read, so a change made while the reply is on its way is not missed.
    connection.connect(kPortalService, kPortalPath, kSettings, QStringLiteral("SettingChanged"), this,
                       SLOT(onSettingChanged(QString, QString, QDBusVariant)));
    QDBusMessage read = QDBusMessage::createMethodCall(kPortalService, kPortalPath, kSettings, QStringLiteral("Read"));
    read << kAppearance << kColorScheme;
    auto *watcher = new QDBusPendingCallWatcher(connection.asyncCall(read, 3000), this);
    QPointer<TrayTint> self(this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [self, watcher] {
        watcher->deleteLater();
        // No portal, or no such setting: the desktop's palette decides.
        if (!self || watcher->isError())
            return;
        const QDBusMessage reply = watcher->reply();
        if (reply.arguments().isEmpty())
            return;
        const uint value = unwrap(reply.arguments().constFirst());
        // Scheme has the values 0 to 2; a larger number leaves the scheme as it was.
        if (value <= 2)
            self->setScheme(Scheme(value));
    });
}

void TrayTint::onSettingChanged(const QString &nameSpace, const QString &key, const QDBusVariant &value)
{
    if (nameSpace != kAppearance || key != kColorScheme)
        return;
    const uint scheme = unwrap(value.variant());
    if (scheme <= 2)
        setScheme(Scheme(scheme));
}

bool TrayTint::panelIsDark() const
{
    switch (m_scheme) {
    case Scheme::dark:
        return true;
    case Scheme::light:
        return false;
    case Scheme::noPreference:
        break;
    }
    return m_desktopDark;
}

QColor TrayTint::ink() const
{
    return panelIsDark() ? ui::Color::appBackground() : ui::Color::textPrimary();
}
