#pragma once

#include "model/Contact.h"

#include <QDateTime>
#include <QList>
#include <QObject>

#include <QCoro/QCoroTask>

#include <optional>

class APIClient;
class Clock;

// The tenant's phonebook as the command palette searches it: one list for
// every palette, fetched at most once per 300 s when a palette opens.
// Main thread only.
class PaletteContacts final : public QObject {
    Q_OBJECT

public:
    static constexpr qint64 staleAfterSeconds = 300;

    PaletteContacts(APIClient &api, Clock &clock, QObject *parent = nullptr);

    const QList<Contact> &contacts() const { return m_contacts; }
    const std::optional<QDateTime> &loadedAt() const { return m_loadedAt; }
    // A fetch is under way.
    bool isLoading() const { return m_loading; }

    // Fetches the list unless a fetch started less than 300 s ago. A failed
    // fetch empties the list and still counts as a fetch; nothing is shown.
    QCoro::Task<> refreshIfStale();

Q_SIGNALS:
    void contactsChanged();

private:
    APIClient *m_api;
    Clock *m_clock;
    QList<Contact> m_contacts;
    std::optional<QDateTime> m_loadedAt;
    bool m_loading = false;
};
