#pragma once

#include <QHash>
#include <QImage>
#include <QStyledItemDelegate>

class RemoteImages;

// Paints the rows of a contacts list: a letter header, or the avatar, name,
// company and number with the round call button at the end.
class ContactRowDelegate final : public QStyledItemDelegate {
    Q_OBJECT

public:
    // The rows' pictures come from `images`.
    explicit ContactRowDelegate(RemoteImages &images, QObject *parent = nullptr);

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

    // The header look, also used for the pinned header.
    static void paintHeader(QPainter &painter, const QRect &rect, const QString &key);
    static QRect buttonRectIn(const QRect &rowRect);

    // Set by the view before painting: which row is under the pointer, and
    // whether the pointer is on its button; whether the list has focus.
    int hoverRow = -1;
    bool hoverButton = false;
    bool listFocused = false;

private:
    // The row's picture when its address gave one; asks for it once.
    QImage picture(const QString &address, QWidget *viewport) const;

    RemoteImages &m_images;
    mutable QHash<QString, QImage> m_pictures;
};
