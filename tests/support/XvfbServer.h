#pragma once

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>

#include <expected>

// A private X server (Xvfb) on the first free display, for the tests that
// need a real one. It goes with the test process, lock file included.
class XvfbServer {
public:
    XvfbServer() = default;
    ~XvfbServer();
    XvfbServer(const XvfbServer &) = delete;
    XvfbServer &operator=(const XvfbServer &) = delete;

    // `screen` as Xvfb reads it: "1280x1024x24".
    std::expected<void, QString> start(const QString &screen = QStringLiteral("1280x1024x24"));
    void stop();

    // ":N" once started.
    QString display() const { return m_display; }
    qint64 processId() const { return m_process.processId(); }
    // `env` for an X client of this server: no other server's credentials,
    // and the sanitizer's options an X connection survives.
    QProcessEnvironment environment(QProcessEnvironment env = QProcessEnvironment::systemEnvironment()) const;

private:
    QProcess m_process;
    QString m_display;
};
