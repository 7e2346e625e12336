#include "support/XvfbServer.h"

#include "support/TestChildren.h"
#include "support/TestNetwork.h"

#include <QDeadlineTimer>

XvfbServer::~XvfbServer()
{
    stop();
}

std::expected<void, QString> XvfbServer::start(const QString &screen)
{
    stop();
    testchildren::dieWithTest(m_process);
    m_process.setProcessChannelMode(QProcess::SeparateChannels);
    // It writes the display it found free on the given descriptor: stdout.
    QStringList arguments{QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                          QStringLiteral("0"), screen, QStringLiteral("-nolisten"), QStringLiteral("tcp")};
    // It finds a display free by its abstract socket, which is the
    // network's own, and then takes over the file of the same name in
    // /tmp/.X11-unix from a server of another network: in a network of
    // its own it listens on the abstract socket alone.
    if (testnetwork::ownNetwork())
        arguments << QStringLiteral("-nolisten") << QStringLiteral("unix");
    m_process.start(QStringLiteral("Xvfb"), arguments);
    if (!m_process.waitForStarted(5000))
        return std::unexpected(QStringLiteral("Xvfb did not start (installed by scripts/install-deps): ")
                               + m_process.errorString());
    const QDeadlineTimer deadline(15'000);
    QByteArray out;
    while (!out.contains('\n') && !deadline.hasExpired() && m_process.state() == QProcess::Running) {
        m_process.waitForReadyRead(100);
        out += m_process.readAllStandardOutput();
    }
    const QByteArray number = out.trimmed();
    bool ok = false;
    number.toInt(&ok);
    if (!ok) {
        const QString why = QString::fromLocal8Bit(m_process.readAllStandardError()).trimmed();
        stop();
        return std::unexpected(QStringLiteral("Xvfb found no display: ") + why);
    }
    m_display = QLatin1Char(':') + QString::fromLatin1(number);
    return {};
}

void XvfbServer::stop()
{
    testchildren::stopGroup(m_process);
    m_display.clear();
}

QProcessEnvironment XvfbServer::environment(QProcessEnvironment env) const
{
    env.insert(QStringLiteral("DISPLAY"), m_display);
    env.remove(QStringLiteral("XAUTHORITY"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    // xkbcommon hands strndup a buffer without a terminator, which strndup
    // allows; the sanitizer's strict string check would stop the X
    // connection of a sanitized build.
    if (env.contains(QStringLiteral("ASAN_OPTIONS"))) {
        env.insert(QStringLiteral("ASAN_OPTIONS"),
                   env.value(QStringLiteral("ASAN_OPTIONS"))
                       .replace(QStringLiteral("strict_string_checks=1"), QStringLiteral("strict_string_checks=0")));
    }
    return env;
}
