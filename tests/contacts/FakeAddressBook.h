#pragma once

#include "platform/AddressBook.h"

#include <QFuture>
#include <QPromise>

#include <memory>

// An address book whose answer the test chooses, now or later (held reads
// finish when the test says so).
class FakeAddressBook final : public AddressBook {
public:
    AddressBookReading reading{AddressBookReading::Access::granted, {}, std::nullopt};
    bool hold = false;
    int reads = 0;

    QFuture<AddressBookReading> readAll() override
    {
        ++reads;
        auto promise = std::make_shared<QPromise<AddressBookReading>>();
        promise->start();
        QFuture<AddressBookReading> future = promise->future();
        if (hold) {
            m_held.append(promise);
        } else {
            promise->addResult(reading);
            promise->finish();
        }
        return future;
    }

    int heldCount() const { return int(m_held.size()); }
    // Finishes the oldest held read with the current `reading`.
    void releaseOne()
    {
        auto promise = m_held.takeFirst();
        promise->addResult(reading);
        promise->finish();
    }

private:
    QList<std::shared_ptr<QPromise<AddressBookReading>>> m_held;
};

inline AddressCard card(const QString &given, const QString &family, QList<AddressCard::Phone> phones,
                        const QString &organization = {}, QStringList emails = {})
{
    static int next = 0;
    return AddressCard{QStringLiteral("book/%1").arg(++next), given, family, organization, std::move(phones),
                       std::move(emails)};
}
