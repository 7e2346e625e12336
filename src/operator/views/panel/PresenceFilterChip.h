#pragma once

#include "operator/OperatorConsoleSettings.h"

#include <QAbstractButton>

namespace ui {
class Fader;
}

// One presence chip of the panel's filter bar: the filter's symbol, its word
// and how many extensions it would show. Brand-filled while selected; an
// empty filter is drawn faded but stays clickable.
class PresenceFilterChip final : public QAbstractButton {
    Q_OBJECT
public:
    explicit PresenceFilterChip(PresenceFilter filter, QWidget *parent = nullptr);

    PresenceFilter filter() const { return m_filter; }
    bool isSelected() const { return m_selected; }
    int count() const { return m_count; }
    void setState(bool selected, int count);
    // 1, or 0.55 for an unselected chip with nothing to show (never "Todos").
    qreal contentOpacity() const;

    static QString symbolFor(PresenceFilter filter);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    QColor symbolColor(const QColor &text) const;

    PresenceFilter m_filter;
    bool m_selected = false;
    int m_count = -1; // none yet: the first state is always taken
    ui::Fader *m_hover;
};
