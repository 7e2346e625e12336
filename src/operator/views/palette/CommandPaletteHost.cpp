#include "operator/views/palette/CommandPaletteHost.h"

#include "operator/OperatorConsole.h"
#include "operator/views/palette/CommandPaletteOverlay.h"

#include "ui/views/KitSupport.h"

#include <QAbstractButton>
#include <QApplication>
#include <QEvent>
#include <QWindow>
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
    // A sheet of the window (a new chat, say) comes over the palette and takes
    // the keys: the palette is done, and is not left behind it.
    connect(qApp, &QGuiApplication::focusWindowChanged, this, [this](QWindow *window) {
        QWindow *own = m_area ? m_area->window()->windowHandle() : nullptr;
        // A menu or a tooltip (the field's own context menu) is no sheet.
        if (!m_overlay || !window || !own || window == own || window->type() == Qt::Popup
            || window->type() == Qt::ToolTip)
            return;
        if (window->transientParent() == own)
            m_console.setPalette(std::nullopt);
    });
    follow();
}

void CommandPaletteHost::setActive(bool active)
{
    if (active == m_active)
        return;
    m_active = active;
    follow();
}

void CommandPaletteHost::follow()
{
    QString identity;
    std::optional<PaletteTransferSource> source;
    if (!m_active) {
        // Nothing to search or act on before the computer is linked.
    } else if (m_console.palette() == PaletteMode::general) {
        identity = QStringLiteral("general");
    } else if (m_console.palette() == PaletteMode::transfer) {
        source = m_console.paletteSource().value_or(PaletteTransferSource::own());
        identity = source->identity();
    }
    if (identity == m_identity && (m_overlay || identity.isEmpty()))
        return;
    m_identity = identity;
    QPointer<CommandPaletteOverlay> leaving = m_overlay;
    m_overlay = nullptr;
    if (!leaving)
        m_focusBefore = QApplication::focusWidget();
    if (identity.isEmpty() && leaving) {
        // The keys go back to the list, cards or field they came from; from a
        // button (the top bar's search), or from a control gone meanwhile
        // (the call bar's, with the call it handed on), to the screen's list:
        // a palette's action never leaves them on a button Space would press.
        if (m_focusBefore && m_focusBefore->isVisible() && !qobject_cast<QAbstractButton *>(m_focusBefore.data()))
            m_focusBefore->setFocus(Qt::OtherFocusReason);
        else
            Q_EMIT keysLeft();
    }
    if (leaving) {
        // Gone at once for keys and clicks; its picture fades out.
        leaving->leave();
        // Hidden as the fade ends: its deletion may wait for the event loop.
        ui::fadeOut(leaving, fadeMs, QEasingCurve::OutCubic, [leaving] {
            if (!leaving)
                return;
            leaving->hide();
            leaving->deleteLater();
        });
    }
    if (identity.isEmpty() || !m_area)
        return;
    auto *overlay = new CommandPaletteOverlay(source, m_paletteConsole, m_contacts, m_clock, &m_console, m_area);
    overlay->setGeometry(m_area->rect());
    overlay->show();
    overlay->raise();
    ui::fadeIn(overlay, fadeMs, QEasingCurve::OutCubic);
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
