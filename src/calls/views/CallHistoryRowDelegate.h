#pragma once

#include <QStyledItemDelegate>

// Paints the history list: day titles as section headers, calls as rows
// with the direction's disc, name, detail line, time and a round call
// button; hover highlight and keyboard focus ring. A click on the button
// asks for a call-back.
class CallHistoryRowDelegate final : public QStyledItemDelegate {
    Q_OBJECT

public:
    static constexpr int headerHeight = 32;
    static constexpr int rowHeight = 54;
    static constexpr int listInset = 8;
    static constexpr int rowInset = 12;
    static constexpr int buttonSize = 30;

    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    bool editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                     const QModelIndex &index) override;
    bool helpEvent(QHelpEvent *event, QAbstractItemView *view, const QStyleOptionViewItem &option,
                   const QModelIndex &index) override;

    // Where a row's call button is, in the row's coordinates.
    static QRect buttonRect(const QRect &rowRect);
    // A day title as the list pins it at the top.
    static void paintHeader(QPainter &painter, const QRect &rect, const QString &title);

Q_SIGNALS:
    void callButtonClicked(const QModelIndex &index);
};
