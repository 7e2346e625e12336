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

    // The same drawing for painting delegates (rows, banners).
    static void paint(QPainter &painter, const QRectF &rect, const QString &name, ConversationChannel channel);
    static QString initials(const QString &name);

private:
    QString m_name;
    ConversationChannel m_channel;
    int m_size;
};
