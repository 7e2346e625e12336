/*
 * Groups contacts into letter sections and supplies the text order, number choice and Spanish
 * labels that go with them. Both kinds of contact pass through one template, which takes a key
 * from the first name, collects items under it in a single pass and then sorts the sections. Keys
 * and compared names are brought to composed form first, so an accented letter typed in either
 * Unicode spelling counts as the same.
 */
#include "contacts/ContactSections.h"

#include <QTextBoundaryFinder>

#include <algorithm>
#include <map>

namespace contactlist {

namespace {

// Compares by code point: UTF-16 order differs for characters past U+D7FF.
int compareCodePoints(QStringView a, QStringView b)
{
    qsizetype i = 0;
    qsizetype j = 0;
    while (i < a.size() && j < b.size()) {
        char32_t ca = a[i].unicode();
        char32_t cb = b[j].unicode();
        // A valid pair is read as one character, and the extra step skips its second half. U+1F600
        // is stored as D83D DE00, which by raw units would sort before U+FF5E; decoded, it sorts
        // after. An unpaired surrogate is compared by its own value.
        if (QChar::isHighSurrogate(ca) && i + 1 < a.size() && a[i + 1].isLowSurrogate()) {
            ca = QChar::surrogateToUcs4(a[i], a[i + 1]);
            ++i;
        }
        if (QChar::isHighSurrogate(cb) && j + 1 < b.size() && b[j + 1].isLowSurrogate()) {
            cb = QChar::surrogateToUcs4(b[j], b[j + 1]);
            ++j;
        }
        if (ca != cb)
            return ca < cb ? -1 : 1;
        ++i;
        ++j;
    }
    // One text is a prefix of the other, and the longer sorts later: "Ana" before "Anabel".
    if (i < a.size())
        return 1;
    if (j < b.size())
        return -1;
    return 0;
}

bool isComposed(const QString &s)
{
    // Plain ASCII is always in composed form; skip the copy.
    for (const QChar c : s) {
        // False means only that normalization has to be run; the text may already be composed.
        if (c.unicode() >= 0x80)
            return false;
    }
    return true;
}

QString composed(const QString &s)
{
    return isComposed(s) ? s : s.normalized(QString::NormalizationForm_C);
}

struct KeyLess {
    bool operator()(const QString &a, const QString &b) const { return compareCodePoints(a, b) < 0; }
};

template <typename T, typename FirstName>
QList<Section<T>> group(const QList<T> &items, FirstName firstName)
{
    // Maps a key to its position in out. Positions stay valid when appending makes the list
    // reallocate, which pointers to sections would not.
    std::map<QString, qsizetype, KeyLess> index;
    QList<Section<T>> out;
    for (const T &item : items) {
        const QString key = composed(sectionKey(firstName(item)));
        // out.size() is read before the append, so it is the position the new section is about to
        // take; for a known key it is ignored.
        auto [it, inserted] = index.try_emplace(key, out.size());
        if (inserted)
            out.append(Section<T>{key, {}});
        out[it->second].items.append(item);
    }
    // Has to come last, since moving the sections makes the positions in index stale.
    std::stable_sort(out.begin(), out.end(),
                     [](const Section<T> &a, const Section<T> &b) { return compareCodePoints(a.key, b.key) < 0; });
    return out;
}

} // namespace

QString sectionKey(const QString &firstName)
{
    if (firstName.isEmpty())
        return QStringLiteral("#");
    // Cutting at a grapheme boundary keeps an "A" and a following combining accent together; group
    // then composes them into "Á", the same section as the single-character form.
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, firstName);
    const qsizetype end = finder.toNextBoundary();
    return firstName.left(end > 0 ? end : 1).toUpper();
}

int compareScalars(const QString &a, const QString &b)
{
    return compareCodePoints(composed(a), composed(b));
}

QList<Section<Contact>> sections(const QList<Contact> &contacts)
{
    return group(contacts, [](const Contact &c) -> const QString & { return c.firstName; });
}

QList<Section<DeviceContact>> sections(const QList<DeviceContact> &contacts)
{
    return group(contacts, [](const DeviceContact &c) -> const QString & { return c.firstName; });
}

QList<Contact> displayOrder(const QList<Contact> &contacts)
{
    QList<Contact> out;
    out.reserve(contacts.size());
    // Goes through sections() so this order can't drift from the one on screen.
    for (const Section<Contact> &section : sections(contacts))
        out.append(section.items);
    return out;
}

std::optional<QString> primaryNumber(const Contact &contact)
{
    if (contact.phoneMobile)
        return contact.phoneMobile;
    if (contact.phoneWork)
        return contact.phoneWork;
    return contact.phoneHome;
}

QString shownName(const DeviceContact &contact)
{
    const QString name = contact.fullName();
    return name.isEmpty() ? QStringLiteral("(Sin nombre)") : name;
}

QString countText(qsizetype count, ContactSource source)
{
    const QString head = count == 1 ? QStringLiteral("1 contacto ") : QString::number(count) + QStringLiteral(" contactos ");
    return head + (source == ContactSource::device ? QStringLiteral("en este equipo") : QStringLiteral("en la centralita"));
}

} // namespace contactlist
