#pragma once

#include <QWidget>

// What the pane shows while no chat is selected: the emblem, a welcome, the
// main shortcuts and through which line messages go out. A fixed picture.
class WAEmptyConversation final : public QWidget {
    Q_OBJECT

public:
    explicit WAEmptyConversation(QWidget *parent = nullptr);

    // The legend's key caps and labels, in order.
    static QList<QPair<QString, QString>> legend();

    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
};
