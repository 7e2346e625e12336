/*
 * Builds extensions, live calls and expected string lists for tests of the panel builder. ext()
 * makes an extension, while inDept(), withDnd() and withCall() take one by value and return the
 * altered copy, so they nest: withDnd(inDept(ext("101", "Ana"), "Ventas")). numbersOf() and
 * idsOf() reduce results to string lists in their given order, ready to compare with what list()
 * makes.
 */
#pragma once

// Small builders for the panel builder's tests: extensions and calls in one line.
#include "operator/PanelData.h"

#include <QLocale>

#include <initializer_list>

namespace panel_test {

inline OperatorExtensionDTO ext(const char *number, const char *name, PresenceState presence = PresenceState::available,
                                ExtensionType type = ExtensionType::user)
{
    OperatorExtensionDTO e;
    e.number = QString::fromUtf8(number);
    e.name = QString::fromUtf8(name);
    e.presence = presence;
    e.type = type;
    return e;
}

inline OperatorExtensionDTO inDept(OperatorExtensionDTO e, const char *department)
{
    e.department = QString::fromUtf8(department);
    return e;
}

inline OperatorExtensionDTO withDnd(OperatorExtensionDTO e)
{
    e.dnd = true;
    return e;
}

inline OperatorExtensionDTO withCall(OperatorExtensionDTO e, LiveCallState state, const char *peer = "600111222",
                                     std::optional<QDateTime> startedAt = std::nullopt,
                                     std::optional<const char *> peerName = std::nullopt)
{
    LiveCall c;
    // Counted before the append, so the first call is c1 and the next c2. Ids restart with each
    // extension: two extensions with one call each both hold c1.
    c.id = QStringLiteral("c%1").arg(e.calls.size() + 1);
    c.peerNumber = QString::fromUtf8(peer);
    c.state = state;
    c.startedAt = std::move(startedAt);
    if (peerName)
        c.peerName = QString::fromUtf8(*peerName);
    e.calls.append(c);
    return e;
}

inline QStringList numbersOf(const QList<OperatorExtensionDTO> &list)
{
    QStringList out;
    for (const OperatorExtensionDTO &e : list)
        out << e.number;
    return out;
}

inline QStringList idsOf(const QList<PanelSection> &sections)
{
    QStringList out;
    for (const PanelSection &s : sections)
        out << s.id;
    return out;
}

inline QStringList list(std::initializer_list<const char *> items)
{
    QStringList out;
    for (const char *s : items)
        out << QString::fromUtf8(s);
    return out;
}

// The orders follow the current locale; the console runs in Spanish.
struct SpanishLocale {
    // Initialised before the constructor body runs, so it captures the default locale in force
    // until then, which the destructor puts back.
    QLocale previous;
    SpanishLocale() { QLocale::setDefault(QLocale(QLocale::Spanish, QLocale::Spain)); }
    ~SpanishLocale() { QLocale::setDefault(previous); }
    SpanishLocale(const SpanishLocale &) = delete;
    SpanishLocale &operator=(const SpanishLocale &) = delete;
};

} // namespace panel_test
