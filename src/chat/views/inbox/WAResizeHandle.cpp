/*
 * Turns a left-button drag into calls of the width setter. The press records the pointer's
 * position, the first real movement records the width, later moves add the whole distance to that
 * width, and the release clears both. setRange has to come before a drag, as both limits start at
 * zero.
 */
#include "chat/views/inbox/WAResizeHandle.h"

#include "ui/Theme.h"

#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

WAResizeHandle::WAResizeHandle(std::function<double()> width, std::function<void(double)> setWidth, QWidget *parent)
    : QWidget(parent)
    , m_width(std::move(width))
    , m_setWidth(std::move(setWidth))
{
    setCursor(Qt::SplitHCursor);
    setToolTip(QStringLiteral("Arrastra para cambiar el ancho de la lista"));
}

void WAResizeHandle::setRange(double lowest, double highest)
{
    m_lowest = lowest;
    // std::clamp needs an upper bound no lower than the lower one, so a range of 300 to 250
    // becomes 300 to 300.
    m_highest = std::max(lowest, highest);
}

void WAResizeHandle::placeOver(int lineX, int height)
{
    // With a reach of 3 and the line at 300, the grip covers x 297 to 303, seven pixels.
    setGeometry(lineX - reach, 0, 2 * reach + 1, height);
    raise();
}

void WAResizeHandle::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(QRect(reach, 0, 1, height()), ui::WAPalette::divider());
}

void WAResizeHandle::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    m_pressX = event->globalPosition().x();
    event->accept();
}

void WAResizeHandle::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_pressX)
        return;
    // Global coordinates are used because the handle itself can move with the width during the
    // drag.
    const double dx = event->globalPosition().x() - *m_pressX;
    // Under a point of movement is not a drag yet.
    if (!m_start && std::abs(dx) < 1)
        return;
    if (!m_start)
        m_start = m_width();
    // A start of 320 with 50 px of movement and a highest of 350 gives 350, not 370.
    m_setWidth(std::clamp(*m_start + dx, m_lowest, m_highest));
    event->accept();
}

void WAResizeHandle::mouseReleaseEvent(QMouseEvent *event)
{
    m_pressX.reset();
    m_start.reset();
    event->accept();
}
