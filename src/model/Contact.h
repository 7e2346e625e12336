#pragma once

#include "model/BackendDate.h"
#include "model/Decoding.h"

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

// One entry of the tenant's PBX phonebook. Read strictly: each member has
// one JSON kind, and a wrong kind fails the contact.
struct Contact {
    qint64 id = 0;
    qint64 tenantId = 0;
    QString firstName;
    std::optional<QString> lastName;
    std::optional<QString> company;
    std::optional<QString> email;
    std::optional<QString> phoneWork;
    std::optional<QString> phoneMobile;
    std::optional<QString> phoneHome;
    std::optional<QString> avatarURL;
    std::optional<QString> notes;
    std::optional<qint64> phonebookId;
    std::optional<QDateTime> createdAt;

    struct LabeledPhone {
        QString label;
        QString number;
        bool operator==(const LabeledPhone &) const = default;
    };

    [[nodiscard]] static Decoded<Contact> fromJson(const QJsonValue &value, DateRule dates = DateRule::backend);
    QJsonObject toJson(DateRule dates = DateRule::backend) const;

    // First name and, when present, the last name, joined by one space; no
    // trimming.
    QString fullName() const;
    // ("Móvil", mobile), ("Trabajo", work), ("Casa", home), each when present.
    QList<LabeledPhone> labeledPhones() const;

    bool operator==(const Contact &) const = default;
};

size_t qHash(const Contact &c, size_t seed = 0);
