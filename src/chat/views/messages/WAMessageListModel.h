#pragma once

#include "chat/views/messages/WAMessageRows.h"

#include <QAbstractListModel>
#include <QHash>
#include <QList>

// The rows of one chat for the list view. A new set of rows is applied as
// the smallest run of changes around what both share at the start and the
// end (an appended message is one insert, a confirmed local echo one
// change), never as a reset.
class WAMessageListModel final : public QAbstractListModel {
    Q_OBJECT

public:
    enum Role { RowIdRole = Qt::UserRole + 1, KindRole };

    explicit WAMessageListModel(QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;

    const QList<WAMessageRow> &rows() const { return m_rows; }
    const WAMessageRow &row(int at) const { return m_rows.at(at); }
    // The row with that id; -1 when there is none.
    int indexOf(const QString &id) const;

    void setRows(QList<WAMessageRow> rows);

Q_SIGNALS:
    // A row's content changed in place (its drawing must be worked out again).
    void rowChanged(const QString &id);

private:
    QList<WAMessageRow> m_rows;
    // Row by id, built again on the first look-up after a change.
    mutable QHash<QString, int> m_index;
    mutable bool m_indexed = false;
};
