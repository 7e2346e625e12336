#include "platform/SettingsFileGuard.h"

#include "platform/RegularFile.h"

#include <QCoreApplication>
#include <QDir>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>

namespace {

// Where QSettings keeps the user's files on this platform.
QString userFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
}

} // namespace

QString SettingsFileGuard::userSettingsPath()
{
    return userFolder() + u'/' + QCoreApplication::organizationName() + u'/' + QCoreApplication::applicationName()
           + QStringLiteral(".conf");
}

SettingsFileGuard::SettingsFileGuard() : m_userPath(userFolder())
{
    // The organisation's file is read as a fallback of the application's.
    for (const QString &path :
         {userSettingsPath(), m_userPath + u'/' + QCoreApplication::organizationName() + QStringLiteral(".conf")}) {
        if (fileKindAt(path) != FileKind::other)
            continue;
        if (!m_folder) {
            m_folder = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/corvalto-ajustes-XXXXXX"));
            // Without a private folder the settings point nowhere one can
            // write, and the run still starts from the defaults.
            const QString folder = m_folder->isValid() ? m_folder->path() : QStringLiteral("/nonexistent");
            QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, folder);
            QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, folder);
            m_note = notRegularFileNote(path, QStringLiteral("los ajustes de esta sesión empiezan por defecto y no se "
                                                             "guardan en él"));
        }
    }
}

SettingsFileGuard::~SettingsFileGuard()
{
    if (!m_folder)
        return;
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, m_userPath);
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, m_userPath);
}
