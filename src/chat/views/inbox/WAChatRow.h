#pragma once

#include "model/Conversation.h"

#include <QDateTime>
#include <QStyledItemDelegate>

class QPainter;

// What one row of the inbox shows; the list decides every flag.
struct WAChatRowData {
    Conversation conversation;
    QString name;
    bool unread = false;
    bool pinned = false;
    bool muted = false;
    bool mine = false;
    bool showMenu = false;
    bool selected = false;
    bool hovered = false;
};

// One conversation of the inbox list, painted: avatar, name and time, the
// last message's preview, who handles it, and the marks with the menu button.
class WAChatRow final : public QStyledItemDelegate {
    Q_OBJECT

public:
    // Where the row's data comes from (the list's model) and what "today" is.
    WAChatRow(std::function<const WAChatRowData *(const QModelIndex &)> rowAt, std::function<QDateTime()> now,
              QObject *parent = nullptr);

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

    // The same drawing without a view (pictures, tests).
    static void paintRow(QPainter &painter, const QRect &rect, const WAChatRowData &row, const QDateTime &now,
                         bool focused = false);
    static int rowHeight();
    // The menu button's square within a row's rectangle.
    static QRect menuButtonRect(const QRect &rowRect);
    // The handler mark's text, and whether there is one.
    static std::optional<QString> handlerText(const WAChatRowData &row);
    // The unread badge's text: empty for a hand-marked dot, "99+" above 99.
    static QString badgeText(qint64 unreadCount);

private:
    std::function<const WAChatRowData *(const QModelIndex &)> m_rowAt;
    std::function<QDateTime()> m_now;
};
