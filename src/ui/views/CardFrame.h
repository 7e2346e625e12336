#pragma once

#include "ui/Metrics.h"

#include <QWidget>

class QVBoxLayout;

// The card look around a column of content: white rounded rectangle, soft
// shadow and hairline border. The widget keeps room for the shadow around
// the card (shadowMargins), so neighbours should allow for it.
class CardFrame final : public QWidget {
    Q_OBJECT
public:
    explicit CardFrame(qreal radius = ui::Radius::r16, QWidget *parent = nullptr);

    static QMargins shadowMargins();
    QRect cardRect() const;
    QVBoxLayout *contentLayout() const { return m_layout; }
    qreal radius() const { return m_radius; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    qreal m_radius;
    QVBoxLayout *m_layout;
};
