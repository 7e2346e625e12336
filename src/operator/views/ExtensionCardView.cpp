#include "operator/views/ExtensionCardView.h"

#include "operator/OperatorConsole.h"
#include "operator/OperatorLayoutStore.h"
#include "operator/OperatorService.h"
#include "ui/Theme.h"

#include <QMouseEvent>
#include <QPainter>

ExtensionCardView::Services ExtensionCardView::Services::production()
{
    Services s;
    s.console = &OperatorConsole::shared();
    s.store = &OperatorLayoutStore::shared();
    s.service = &OperatorService::shared();
    return s;
}

ExtensionCardView::ExtensionCardView(Services services, QWidget *parent)
    : QWidget(parent)
    , m_s(services)
{
}

bool ExtensionCardView::setInputs(const ExtensionCardInputs &inputs)
{
    if (inputs == m_in)
        return false;
    m_in = inputs;
    update();
    return true;
}

int ExtensionCardView::preferredHeight(const ExtensionCardInputs &inputs, int width)
{
    Q_UNUSED(width);
    if (inputs.style == ExtensionCardInputs::Style::person)
        return 104;
    return inputs.density == PanelDensity::compact ? 52 : 76;
}

void ExtensionCardView::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xF1, 0xF2, 0xF6));
    p.drawRoundedRect(QRectF(rect()), 12, 12);
    p.setPen(QColor(0x2D, 0x34, 0x36));
    p.drawText(rect().adjusted(12, 8, -12, -8), Qt::AlignLeft | Qt::AlignTop,
               m_in.ext.displayName() + QLatin1Char('\n') + m_in.ext.number);
}

void ExtensionCardView::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && m_s.console) {
        m_s.console->setSelectedNumber(m_in.ext.number);
        Q_EMIT m_s.console->scrollRequest(m_in.ext.number);
    }
    QWidget::mouseReleaseEvent(event);
}
