#pragma once

#include <QProcess>
#include <QString>

#include <expected>
#include <memory>

// A real desktop address book for tests: Evolution Data Server's source
// registry and address-book factory on a private D-Bus session bus, with
// their own data folders; its local ("Personal") book holds what a test
// puts there from vCard text. libebook keeps one bus connection per
// process, so a test process gets one session: the first call starts it
// and points DBUS_SESSION_BUS_ADDRESS at it; the end of the program stops it.
class EdsSession {
public:
    static std::expected<EdsSession *, QString> shared();

    ~EdsSession();
    EdsSession(const EdsSession &) = delete;
    EdsSession &operator=(const EdsSession &) = delete;

    QString busAddress() const { return m_busAddress; }

    // Empties the local book and adds every card of `vcf` (one or more
    // BEGIN:VCARD … END:VCARD blocks), in order.
    std::expected<void, QString> fill(const QString &vcf);
    // Reads a .vcf file and fills the book with it.
    std::expected<void, QString> fillFromFile(const QString &path);

    // Ends the source registry (the service is then "not there") and starts it again.
    void stopServices();
    std::expected<void, QString> startServices();
    bool servicesRunning() const;

    QString logTail() const;

private:
    EdsSession() = default;
    std::expected<void, QString> start();
    std::expected<void, QString> startBus();
    std::expected<void, QString> launch(QProcess &process, const QString &program, const QString &busName);
    bool nameOwned(const QString &name) const;
    QStringList environment() const;

    QString m_root;
    QString m_busAddress;
    QProcess m_bus;
    QProcess m_registry;
    QProcess m_factory;
};
