#pragma once

#include <QColor>
#include <QVariantAnimation>
#include <QWidget>

// A small turning arc in the tint: "working on it" inside a row.
class SmallSpinner final : public QWidget {
    Q_OBJECT
public:
    explicit SmallSpinner(const QColor &tint, int size = 16, QWidget *parent = nullptr);
    QSize sizeHint() const override { return {m_size, m_size}; }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    QColor m_tint;
    int m_size;
    QVariantAnimation m_spin;
    qreal m_angle = 0;
};
