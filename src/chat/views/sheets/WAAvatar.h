#pragma once

#include "model/ConversationTypes.h"

#include <QString>
#include <QWidget>

class QPainter;
class QRectF;

// A contact's avatar: initials on a colour from the name, with the channel's mark.
class WAAvatar final : public QWidget {
    Q_OBJECT

public:
    WAAvatar(const QString &name, ConversationChannel channel, int size, QWidget *parent = nullptr);

    // The same drawing for painting delegates (rows, banners); the diameter
    // is the rectangle's width. The channel's mark reaches 2 px past the
    // bottom-right corner.
    static void paint(QPainter &painter, const QRectF &rect, const QString &name, ConversationChannel channel);
    // Up to two first letters of the words between spaces, upper-cased;
    // empty unless the first is a letter (a number, "+", an emoji).
    static QString initials(const QString &name);
    // Whether a disc of this diameter carries the channel's mark.
    static bool showsChannelMark(ConversationChannel channel, qreal size);

    QString name() const { return m_name; }
    ConversationChannel channel() const { return m_channel; }
    void setName(const QString &name);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_name;
    ConversationChannel m_channel;
    int m_size;
};
