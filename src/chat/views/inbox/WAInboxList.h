#pragma once

#include "chat/views/inbox/WAChatRow.h"

#include <QAbstractListModel>
#include <QListView>
#include <QPointer>

#include <functional>
#include <optional>

// The rows the inbox lists, in order. A new list reaches the view as the
// rows that left, moved, arrived and changed, so the current row and the
// scroll position stay with their conversations.
//
// Around the conversations there may be a head row above the first and a
// foot row under the last: places for widgets of the list's own (the
// archive entry or note, the empty state), which scroll with the rows.
class WAInboxListModel final : public QAbstractListModel {
    Q_OBJECT

public:
    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

    void setRows(QList<WAChatRowData> rows);
    const QList<WAChatRowData> &rows() const { return m_rows; }
    // The conversation of a model row; null for the head and the foot.
    const WAChatRowData *rowAt(int row) const;
    // The model row of a conversation; -1 when not listed.
    int rowOf(qint64 conversationId) const;

    void setHead(bool on);
    void setFoot(bool on);
    // Invalid while there is none.
    QModelIndex headIndex() const;
    QModelIndex footIndex() const;

private:
    int headRows() const { return m_head ? 1 : 0; }

    QList<WAChatRowData> m_rows;
    bool m_head = false;
    bool m_foot = false;
};

// The inbox's list: painted rows, the pointer's row, clicks, the row menu
// and the arrow and Return keys, each handed to the inbox screen.
class WAInboxList final : public QListView {
    Q_OBJECT

public:
    struct Handlers {
        std::function<void(qint64 id)> click;
        std::function<void(qint64 id, const QPoint &globalPos)> menu;
        std::function<void(int step)> step;
        // False: nothing selected, the key goes on.
        std::function<bool()> returnKey;
    };

    WAInboxList(WAInboxListModel *model, std::function<QDateTime()> now, Handlers handlers,
                       QWidget *parent = nullptr);

    WAInboxListModel *listModel() const { return m_model; }
    WAChatRow *rowDelegate() const { return m_delegate; }
    // The rectangle of a conversation's row, in the viewport; empty when not listed.
    QRect rowRect(qint64 conversationId) const;
    void scrollToConversation(qint64 conversationId);
    // The conversation under the pointer; a change repaints the two rows only.
    std::optional<qint64> hovered() const;
    void setHovered(std::optional<qint64> id);
    // A widget above the rows, scrolling with them; null for none. The list
    // shows it and hides the one it replaces, and sizes it to its width.
    void setHead(QWidget *head);
    QWidget *head() const { return m_head; }
    // A widget under the rows, scrolling with them (the empty state).
    void setFoot(QWidget *foot);
    QWidget *foot() const { return m_foot; }

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void updateGeometries() override;
    void scrollContentsBy(int dx, int dy) override;

private:
    std::optional<qint64> idAt(const QPoint &viewportPos) const;
    void setExtra(QPointer<QWidget> &slot, QWidget *widget, void (WAInboxListModel::*place)(bool));
    QSize extraSize(const QModelIndex &index) const;
    void placeExtras();

    WAInboxListModel *m_model;
    WAChatRow *m_delegate;
    Handlers m_handlers;
    QPointer<QWidget> m_head;
    QPointer<QWidget> m_foot;
};
