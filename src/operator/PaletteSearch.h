#pragma once

#include "model/Contact.h"
#include "operator/OperatorConsoleSettings.h"
#include "operator/PaletteMatching.h"
#include "operator/PaletteRecords.h"

#include <QCollatorSortKey>
#include <QList>
#include <QMap>
#include <QSet>
#include <QString>

#include <optional>
#include <vector>

// What one rebuild of the palette's list reads, taken as it is at that moment.
struct PaletteSearchData {
    QList<OperatorExtensionDTO> extensions;
    QList<QueueStatus> queues;
    QList<ParkedCall> parked;
    QList<DepartmentInfo> departments;
    QList<Contact> contacts;
    QSet<QString> favorites;
    QMap<QString, QString> notes;
    OperatorAlertSettings alerts;
    bool transferMode = false;
    // The line whose call is being transferred: not offered as a target.
    std::optional<QString> sourceNumber;
    // The operator is in a call of their own (general mode only).
    bool ownCall = false;
};

// The texts the search folds for each candidate, kept between keystrokes:
// rebuilt only for a list that is not the one seen last (the shallow copies
// held here keep that comparison honest).
class PaletteSearchIndex {
public:
    struct ContactTexts {
        PaletteText folded;  // name + " " + company
        QString phone;       // mobile, else work, else home; empty: no phone
        QString phoneDigits;
    };

    void update(const PaletteSearchData &data);

    const std::vector<FoldedExtensionTexts> &extensionTexts() const { return m_extTexts; }
    const std::vector<QCollatorSortKey> &extensionKeys() const { return m_extKeys; }
    const std::vector<ContactTexts> &contactTexts() const { return m_contactTexts; }
    const std::vector<QCollatorSortKey> &contactKeys() const { return m_contactKeys; }

private:
    QList<OperatorExtensionDTO> m_extensions;
    QList<Contact> m_contacts;
    bool m_hasExtensions = false;
    bool m_hasContacts = false;
    std::vector<FoldedExtensionTexts> m_extTexts;
    std::vector<QCollatorSortKey> m_extKeys;
    std::vector<ContactTexts> m_contactTexts;
    std::vector<QCollatorSortKey> m_contactKeys;
};

// At most this many hits are kept.
inline constexpr qsizetype paletteResultLimit = 60;

// The ranked hits for a typed query: scored, sorted by sortPaletteResults()'s
// order, cut to the best 60. The index keeps the folded texts between calls
// and only the kept hits are built.
QList<PaletteResult> rankPalette(const QString &rawQuery, const PaletteSearchData &data, PaletteSearchIndex &index);

// The same list the plain way: every text folded when scored, every hit
// built and the whole list sorted. The yardstick for rankPalette().
QList<PaletteResult> rankPaletteReference(const QString &rawQuery, const PaletteSearchData &data);

// Higher score first; equal scores by title in Spanish collation order;
// otherwise the order in which they were gathered.
void sortPaletteResults(QList<PaletteResult> &results);

// The phone a contact hit dials: mobile, else work, else home.
std::optional<QString> palettePhoneOf(const Contact &contact);
