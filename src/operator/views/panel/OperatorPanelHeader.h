#pragma once

#include "operator/views/tray/IncomingTray.h"
#include "operator/views/tray/OperatorParkedStrip.h"

#include <QWidget>

// The head of the operator panel screen: the incoming-call tray above the
// parked strip. The panel screen places it under its connection banner.
class OperatorPanelHeader final : public QWidget {
    Q_OBJECT
public:
    OperatorPanelHeader(IncomingTrayView::Services tray, ParkedStrip::Services strip, QWidget *parent = nullptr);

    IncomingTrayView *tray() const { return m_tray; }
    ParkedStrip *strip() const { return m_strip; }

private:
    IncomingTrayView *m_tray;
    ParkedStrip *m_strip;
};
