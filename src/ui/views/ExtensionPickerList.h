#pragma once

#include "model/OperatorEnums.h"

#include <QList>
#include <QWidget>

#include <functional>

class QLabel;
class QScrollArea;
class QVBoxLayout;
class SearchField;

// One extension of the tenant as the picker offers it. The kit knows no
// feature: the screen that shows the picker hands these over.
struct PickableExtension {
    QString number;
    QString name;
    ExtensionType type = ExtensionType::user;
    PresenceState presence = PresenceState::offline;
    bool dnd = false;
};

// The picker's records from any list of records with the same fields (the
// operator panel's extensions), so the kit needs no feature's header.
template <typename Records>
QList<PickableExtension> pickableExtensions(const Records &records)
{
    QList<PickableExtension> out;
    out.reserve(records.size());
    for (const auto &r : records)
        out.append(PickableExtension{r.number, r.name, r.type, r.presence, r.dnd});
    return out;
}

// The searchable list of the tenant's users inside the transfer sheet: busy
// people first, then the free, then the unreachable; a click picks a row.
class ExtensionPickerList final : public QWidget {
    Q_OBJECT

public:
    using Extensions = std::function<QList<PickableExtension>()>;
    using OwnNumber = std::function<QString()>;

    // `extensions` gives the tenant's extensions as they are now (the list
    // keeps the users); the host calls refresh() when they change.
    // `ownNumber` gives this line's extension number, never listed.
    ExtensionPickerList(Extensions extensions, QString selectedNumber, OwnNumber ownNumber = {},
                        QWidget *parent = nullptr);

    void refresh();
    void setSelectedNumber(const QString &number);
    QString selectedNumber() const { return m_selected; }
    void setSearch(const QString &text);

    // What the list shows for these user extensions, own number and search.
    static QList<PickableExtension> visibleExtensions(const QList<PickableExtension> &users, const QString &ownNumber,
                                                      const QString &search);
    static PresenceState effectivePresence(const PickableExtension &extension);
    static int presenceRank(PresenceState presence);
    static QColor presenceColor(PresenceState presence);
    // "Ext. " and the last four characters of the number.
    static QString shortLabel(const QString &number);

    // Shown now: the rows' numbers in order, or the empty text.
    QStringList shownNumbers() const;
    QString emptyText() const;
    QList<QWidget *> rows() const { return m_rows; }
    SearchField *searchField() const { return m_search; }

Q_SIGNALS:
    void selected(const PickableExtension &extension);

private:
    QList<PickableExtension> userExtensions() const;

    Extensions m_extensions;
    QString m_selected;
    OwnNumber m_ownNumber;
    QString m_searchText;
    SearchField *m_search = nullptr;
    QScrollArea *m_scroll = nullptr;
    QWidget *m_list = nullptr;
    QVBoxLayout *m_listBox = nullptr;
    QLabel *m_empty = nullptr;
    QList<QWidget *> m_rows;
    QStringList m_shown;
};
