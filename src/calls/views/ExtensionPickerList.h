#pragma once

#include "model/OperatorEnums.h"
#include "operator/OperatorExtensionDTO.h"

#include <QList>
#include <QWidget>

#include <functional>

class OperatorService;
class QLabel;
class QScrollArea;
class QVBoxLayout;
class SearchField;

// The searchable list of the tenant's users inside the transfer sheet: busy
// people first, then the free, then the unreachable; a click picks a row.
class ExtensionPickerList final : public QWidget {
    Q_OBJECT

public:
    using OwnNumber = std::function<QString()>;

    // `ownNumber` gives this line's extension number (never listed); empty:
    // the keychain's.
    ExtensionPickerList(OperatorService &service, QString selectedNumber, OwnNumber ownNumber = {},
                        QWidget *parent = nullptr);

    void setSelectedNumber(const QString &number);
    QString selectedNumber() const { return m_selected; }
    void setSearch(const QString &text);

    // What the list shows for these user extensions, own number and search.
    static QList<OperatorExtensionDTO> visibleExtensions(const QList<OperatorExtensionDTO> &users,
                                                         const QString &ownNumber, const QString &search);
    static PresenceState effectivePresence(const OperatorExtensionDTO &extension);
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
    void selected(const OperatorExtensionDTO &extension);

private:
    QList<OperatorExtensionDTO> userExtensions() const;
    void rebuild();

    OperatorService &m_service;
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
