#pragma once

#include "chat/views/inbox/WAChatRow.h"

#include <QAbstractListModel>
#include <QListView>

#include <functional>
#include <optional>

// The rows the inbox lists, in order. A new list reaches the view as the
// rows that left, moved, arrived and changed, so the current row and the
// scroll position stay with their conversations.
class WAInboxListModel final : public QAbstractListModel {
    Q_OBJECT

public:
    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;

    void setRows(QList<WAChatRowData> rows);
    const QList<WAChatRowData> &rows() const { return m_rows; }
    const WAChatRowData *rowAt(int row) const;
    // -1 when not listed.
    int rowOf(qint64 conversationId) const;

private:
    QList<WAChatRowData> m_rows;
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

private:
    std::optional<qint64> idAt(const QPoint &viewportPos) const;

    WAInboxListModel *m_model;
    WAChatRow *m_delegate;
    Handlers m_handlers;
};
