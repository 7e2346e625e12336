#pragma once

#include <QColor>
#include <QVariantAnimation>
#include <QWidget>

#include <optional>

// The kit's indeterminate busy ring: an arc turning over an optional faint
// track. It turns only while shown (and when animations are on), so a hidden
// spinner costs nothing.
class Spinner final : public QWidget {
    Q_OBJECT
public:
    struct Look {
        QColor arc;
        // Drawn under the arc as a full faint ring; none leaves the arc alone.
        std::optional<QColor> track;
        qreal penWidth = 2;
        // Degrees of the turning arc.
        int span = 100;
    };

    Spinner(int size, Look look, QWidget *parent = nullptr);

    // The usual look: the tint's arc over the tint at 20 %.
    static Look tinted(const QColor &tint, qreal penWidth = 2);

    QSize sizeHint() const override { return {m_size, m_size}; }
    QSize minimumSizeHint() const override { return sizeHint(); }
    bool isTurning() const { return m_spin.state() == QAbstractAnimation::Running; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    int m_size;
    Look m_look;
    QVariantAnimation m_spin;
    qreal m_angle = 0;
};
