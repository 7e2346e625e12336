#pragma once

#include "model/PhoneNumber.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>

#include <optional>

// One PBX extension as the name lookups need it. The composition root fills
// these from the operator panel (the short number is the panel's own rule).
struct ExtensionName {
    QString number;
    QString name;
    QString shortNumber;
    friend bool operator==(const ExtensionName &, const ExtensionName &) = default;
};

// Turns phone numbers into names a person recognises: the phonebook and
// address-book names (keyed by PhoneNumber::contactKey) and the names of the
// tenant's extensions. Fed by the composition root whenever either source
// publishes; lookups only read, so they stay cheap enough for every row of a
// list. Main thread only.
class CallerNames final : public QObject {
    Q_OBJECT

public:
    explicit CallerNames(QObject *parent = nullptr);

    // PhoneNumber::contactKey → contact name.
    void setContactNames(const QHash<QString, QString> &names);
    // Every extension of the tenant (any type); the lookup index is built here
    // once rather than at every lookup.
    void setExtensions(const QList<ExtensionName> &extensions);

    // The name filed under the last nine digits of `number`; the incoming
    // call's card reads only its decimal digits, everything else every numeral.
    std::optional<QString> contactName(QStringView number,
                                       PhoneNumber::Digits rule = PhoneNumber::Digits::numeric) const;
    std::optional<QString> extensionName(QStringView number) const;
    std::optional<QString> callerDisplayName(QStringView number, const std::optional<QString> &fallback) const;

    // The extension a typed number stands for (its last "*"-separated piece
    // all digits): by full number when it has no "*", else, or when none has
    // it, by short number (a line of at most 5 digits, leading zeros left
    // out). Short numbers two extensions share are left out.
    std::optional<ExtensionName> resolveExtension(QStringView typed) const;

    // Whether an extension's stored name is a name rather than a number or a
    // placeholder such as "Ext 101".
    static bool looksLikeName(const QString &text);

Q_SIGNALS:
    // Either source changed: shown names may change.
    void namesChanged();

private:
    QHash<QString, QString> m_contactNames;
    QList<ExtensionName> m_extensions;
    QHash<QString, qsizetype> m_byNumber;
    QHash<QString, qsizetype> m_byShort;
};
