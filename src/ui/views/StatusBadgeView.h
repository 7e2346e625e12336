#pragma once

#include <QColor>
#include <QWidget>

// A coloured status word on a capsule of the same colour at 0.12.
class StatusBadgeView final : public QWidget {
    Q_OBJECT
public:
    StatusBadgeView(const QString &text, const QColor &color, QWidget *parent = nullptr);
    QString text() const { return m_text; }
    QColor color() const { return m_color; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_text;
    QColor m_color;
};
