/*
 * Fetches the phonebook for the palettes, spacing the fetches by the time the last one started,
 * and signals when the list has changed.
 */
#include "operator/PaletteContacts.h"

#include "api/APIClient.h"
#include "api/APIResponse.h"
#include "platform/Clock.h"

#include <QPointer>

PaletteContacts::PaletteContacts(APIClient &api, Clock &clock, QObject *parent)
    : QObject(parent)
    , m_api(&api)
    , m_clock(&clock)
{
}

QCoro::Task<> PaletteContacts::refreshIfStale()
{
    const QDateTime now = m_clock->now();
    // The second test covers a clock set back: with a stamp of 10:00 and a clock now at 09:00,
    // secsTo gives -3600, which alone would pass as fresh until 10:05.
    if (m_loadedAt && m_loadedAt->secsTo(now) < staleAfterSeconds && *m_loadedAt <= now)
        co_return;
    // Stamped before asking, so palettes opened meanwhile do not ask again.
    m_loadedAt = now;
    // The object can be destroyed while the reply is awaited; no member may be touched until this
    // has been checked.
    QPointer<PaletteContacts> self(this);
    APIClient &api = *m_api;
    m_loading = true;
    auto pending = api.request<APIResponse<QList<Contact>>>(APIEndpoint::contacts());
    const APIResult<APIResponse<QList<Contact>>> reply = co_await pending;
    if (!self)
        co_return;
    m_loading = false;
    QList<Contact> list = reply ? reply->data.value_or(QList<Contact>()) : QList<Contact>();
    // An unchanged list sends no signal, so listeners are not made to search again for nothing.
    if (list != m_contacts) {
        m_contacts = std::move(list);
        Q_EMIT contactsChanged();
    }
}
