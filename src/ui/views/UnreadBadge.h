#pragma once

#include <QColor>
#include <QWidget>

// The unread counter: nothing below 1, the number up to 99, "99+" above.
class UnreadBadge final : public QWidget {
    Q_OBJECT
public:
    UnreadBadge(int count, const QColor &color, QWidget *parent = nullptr);

    void setCount(int count);
    int count() const { return m_count; }
    const QColor &color() const { return m_color; }
    // "" when nothing is shown.
    QString text() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    int m_count;
    QColor m_color;
};
