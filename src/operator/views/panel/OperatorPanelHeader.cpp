/*
 * Stacks the incoming-call tray over the parked strip with no margins or gap, moving each part's
 * services into it and owning both as child widgets.
 */
#include "operator/views/panel/OperatorPanelHeader.h"

#include "ui/Metrics.h"

#include <QVBoxLayout>

OperatorPanelHeader::OperatorPanelHeader(IncomingTrayView::Services tray, ParkedStrip::Services strip,
                                         QWidget *parent)
    : QWidget(parent), m_tray(new IncomingTrayView(std::move(tray), this)), m_strip(new ParkedStrip(std::move(strip), this))
{
    setObjectName(QStringLiteral("operatorPanelHeader"));
    auto *v = new QVBoxLayout(this);
    v->setContentsMargins({});
    v->setSpacing(ui::Space::none);
    v->addWidget(m_tray);
    v->addWidget(m_strip);
}

