#include "operator/views/palette/CommandPaletteHost.h"

#include "operator/OperatorConsole.h"
#include "operator/views/palette/CommandPaletteOverlay.h"

#include "ui/views/KitSupport.h"

#include <QApplication>
#include <QEvent>
#include <QWidget>

CommandPaletteHost::CommandPaletteHost(OperatorConsole &console, PaletteConsole &paletteConsole,
                                       PaletteContacts &contacts, Clock &clock, QWidget *area)
    : QObject(area)
    , m_console(console)
    , m_paletteConsole(paletteConsole)
    , m_contacts(contacts)
    , m_clock(clock)
    , m_area(area)
{
    area->installEventFilter(this);
    connect(&console, &OperatorConsole::paletteChanged, this, &CommandPaletteHost::follow);
    follow();
}

void CommandPaletteHost::follow()
{
    QString identity;
    std::optional<PaletteTransferSource> source;
    if (m_console.palette() == PaletteMode::general) {
        identity = QStringLiteral("general");
    } else if (m_console.palette() == PaletteMode::transfer) {
        source = m_console.paletteSource().value_or(PaletteTransferSource::own());
        identity = source->identity();
    }
    if (identity == m_identity && (m_overlay || identity.isEmpty()))
        return;
    m_identity = identity;
    const bool wasOpen = m_overlay;
    if (m_overlay) {
        // Gone at once: a closed palette must not take keys or clicks.
        m_overlay->hide();
        m_overlay->deleteLater();
        m_overlay = nullptr;
    } else {
        m_focusBefore = QApplication::focusWidget();
    }
    if (identity.isEmpty() && wasOpen) {
        // The keys go back where they came from; that control may have gone
        // meanwhile (the call bar's, with the call it handed on).
        if (m_focusBefore && m_focusBefore->isVisible())
            m_focusBefore->setFocus(Qt::OtherFocusReason);
        else
            Q_EMIT keysLeft();
    }
    if (identity.isEmpty() || !m_area)
        return;
    auto *overlay = new CommandPaletteOverlay(source, m_paletteConsole, m_contacts, m_clock, &m_console, m_area);
    overlay->setGeometry(m_area->rect());
    overlay->show();
    overlay->raise();
    ui::fadeIn(overlay, 120);
    m_overlay = overlay;
}

bool CommandPaletteHost::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_area && m_overlay) {
        if (event->type() == QEvent::Resize)
            m_overlay->setGeometry(m_area->rect());
        else if (event->type() == QEvent::ChildAdded || event->type() == QEvent::LayoutRequest)
            m_overlay->raise();
    }
    return QObject::eventFilter(watched, event);
}
