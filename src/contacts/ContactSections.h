#pragma once

#include "contacts/DeviceContact.h"
#include "model/Contact.h"

#include <QList>
#include <QString>

#include <optional>

// Pure helpers of the contacts screens: letter sections, the order of
// names and the number a contact is called on.
namespace contactlist {

template <typename T>
struct Section {
    QString key;
    QList<T> items;
};

// The first user-perceived character of the first name, fully upper-cased
// (one character may become two); "#" for an empty first name.
QString sectionKey(const QString &firstName);
// Plain order of Unicode scalar values after canonical composition: no
// locale, no case folding ("Z" < "a" < "Á").
int compareScalars(const QString &a, const QString &b);

// Sections ordered by key; inside one the given order is kept.
QList<Section<Contact>> sections(const QList<Contact> &contacts);
QList<Section<DeviceContact>> sections(const QList<DeviceContact> &contacts);
// The sections' entries one after the other, as the list shows them.
QList<Contact> displayOrder(const QList<Contact> &contacts);

// Mobile, else work, else home; a present empty string counts.
std::optional<QString> primaryNumber(const Contact &contact);

// The name shown for an address-book card: "(Sin nombre)" when it has none.
QString shownName(const DeviceContact &contact);

// "1 contacto en la centralita", "0 contactos en este equipo"...
QString countText(qsizetype count, ContactSource source);

} // namespace contactlist
