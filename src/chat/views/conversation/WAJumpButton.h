#pragma once

#include <QAbstractButton>

// The round button in the message area's bottom-trailing corner that jumps
// to the last message, with the count of messages that arrived meanwhile.
class WAJumpButton final : public QAbstractButton {
    Q_OBJECT

public:
    explicit WAJumpButton(QWidget *parent = nullptr);

    int count() const { return m_count; }
    void setCount(int count);
    // The badge's text; empty without a badge.
    QString badgeText() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    int m_count = 0;
};
