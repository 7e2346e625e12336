#pragma once

#include "model/CallRecord.h"

#include <QAbstractListModel>
#include <QList>

class CallViewModel;

// The history list as the screen shows it: a title row per day followed by
// that day's calls. Follows the view model; an unchanged list changes
// nothing (hover and scroll stay), a single deletion removes one row.
class CallHistoryListModel final : public QAbstractListModel {
    Q_OBJECT

public:
    enum Role {
        IsHeaderRole = Qt::UserRole + 1,
        DetailRole,
        TimeRole,
        MissedRole,
        SymbolRole,
        NumberRole,
        RecordIdRole,
    };

    struct Item {
        bool header = false;
        QString title;      // the day, or the row's name
        QString detail;
        QString time;
        CallRecord record;  // calls only

        bool operator==(const Item &) const = default;
    };

    explicit CallHistoryListModel(CallViewModel &model, QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

    const QList<Item> &items() const { return m_items; }
    // The call of a row; nothing for a day title.
    std::optional<Item> callAt(int row) const;
    // The day title above `row` (its own when it is one).
    int headerRowFor(int row) const;

    // Rebuilds from the view model (also on every change it announces).
    void rebuild();

private:
    CallViewModel &m_model;
    QList<Item> m_items;
};
