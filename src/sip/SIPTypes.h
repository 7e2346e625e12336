/*
 * Defines the small values that describe a SIP account, its transport, its registration and a BLF
 * state. Transports travel as text: sipTransportFromRaw reads back what rawText writes by
 * comparing against the text of each entry in allSIPTransports, so the two directions share one
 * spelling. storedSIPTransportOverride runs the saved setting through that same parser.
 * Registration states come from named factories, and a message enters only through failed.
 */
#pragma once

#include <QMetaType>
#include <QSettings>
#include <QString>

#include <array>
#include <optional>

enum class SIPTransport { udp, tcp, tls };

// A transport left out of this list would still get its text from rawText, yet sipTransportFromRaw
// would not recognise it.
inline constexpr std::array<SIPTransport, 3> allSIPTransports{SIPTransport::udp, SIPTransport::tcp,
                                                              SIPTransport::tls};

inline QString rawText(SIPTransport t)
{
    switch (t) {
    case SIPTransport::udp:
        return QStringLiteral("UDP");
    case SIPTransport::tcp:
        return QStringLiteral("TCP");
    case SIPTransport::tls:
        return QStringLiteral("TLS");
    }
    // Reached only by a value outside the enumerators, such as one made by a cast.
    return QStringLiteral("UDP");
}

// Exact, case-sensitive: "udp" is no transport.
inline std::optional<SIPTransport> sipTransportFromRaw(const QString &text)
{
    for (const SIPTransport t : allSIPTransports) {
        if (rawText(t) == text)
            return t;
    }
    return std::nullopt;
}

// The transport the user forced on this computer (a setting of the computer,
// not of the user): the engine applies it, the settings screen shows it.
inline const QString sipTransportOverrideKey = QStringLiteral("sip_transport_override_v1");

// Empty both when nothing is stored and when the stored text is unknown: "TLS" gives tls, "tls"
// gives nullopt.
inline std::optional<SIPTransport> storedSIPTransportOverride()
{
    const QVariant stored = QSettings().value(sipTransportOverrideKey);
    return stored.isValid() ? sipTransportFromRaw(stored.toString()) : std::nullopt;
}

struct SIPAccountConfig {
    QString username;
    QString password;
    QString domain;
    qint64 port = 5060;
    SIPTransport transport = SIPTransport::udp;
    std::optional<QString> stunServer;

    // The password counts too, and an absent stunServer differs from one holding an empty string.
    bool operator==(const SIPAccountConfig &) const = default;
};

class SIPRegistrationState {
public:
    enum class Kind { failed, unregistered, registering, registered };

    static SIPRegistrationState unregistered() { return SIPRegistrationState(Kind::unregistered); }
    static SIPRegistrationState registering() { return SIPRegistrationState(Kind::registering); }
    static SIPRegistrationState registered() { return SIPRegistrationState(Kind::registered); }
    static SIPRegistrationState failed(const QString &message)
    {
        SIPRegistrationState s(Kind::failed);
        s.m_message = message;
        return s;
    }

    SIPRegistrationState() = default;
    Kind kind() const { return m_kind; }
    bool is(Kind k) const { return m_kind == k; }
    // Only meaningful for `failed`.
    QString message() const { return m_message; }

    // Two failures with different messages are unequal, so a new reason counts as a change of
    // state.
    bool operator==(const SIPRegistrationState &) const = default;

private:
    explicit SIPRegistrationState(Kind k) : m_kind(k) {}
    Kind m_kind = Kind::unregistered;
    QString m_message;
};

enum class BLFState { unknown, free, busy, ringing };

inline QString caseName(BLFState s)
{
    switch (s) {
    case BLFState::unknown:
        return QStringLiteral("unknown");
    case BLFState::free:
        return QStringLiteral("free");
    case BLFState::busy:
        return QStringLiteral("busy");
    case BLFState::ringing:
        return QStringLiteral("ringing");
    }
    return QStringLiteral("unknown");
}

Q_DECLARE_METATYPE(SIPRegistrationState)
