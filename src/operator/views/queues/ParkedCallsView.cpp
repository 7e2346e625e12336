/*
 * Shows the parked calls as a grid of cards, or an empty-state page, and accepts live calls
 * dropped on it. The service's parkedChanged signal drives rebuild(), which reads the whole list
 * again, reuses cards by call id and updates the count line. Drops go through acceptDrop() to the
 * park action; the list does not change until the service reports it. The drag handlers share
 * m_dropTargeted, which also controls the dashed overlay. Showing and hiding the view tells the
 * service whether the screen is being followed.
 */
#include "operator/views/queues/ParkedCallsView.h"

#include "operator/OperatorService.h"
#include "operator/views/OperatorDragPayloads.h"
#include "operator/views/OperatorViewKit.h"
#include "operator/views/queues/ParkedLotCard.h"
#include "platform/Required.h"
#include "ui/Icons.h"
#include "ui/Metrics.h"
#include "ui/Notices.h"
#include "ui/Theme.h"
#include "ui/views/EmptyStateView.h"
#include "ui/views/SymbolView.h"

#include <QDragEnterEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMimeData>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {

// The dashed "drop here" frame over the content while a call hovers.
class DropOverlay final : public QWidget {
public:
    explicit DropOverlay(QWidget *parent) : QWidget(parent)
    {
        // The frame lies over the cards, so mouse events have to pass through to them.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        hide();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The 2-pixel pen is centred on this rectangle, so the stroke covers the band from 8 to 10
        // pixels inside the edge.
        const QRectF r = QRectF(rect()).adjusted(9, 9, -9, -9);
        QPen pen(ui::Color::sky(), 2);
        pen.setDashPattern({4, 4}); // in pen widths: 8 on, 8 off
        p.setPen(pen);
        p.setBrush(ui::withOpacity(ui::Color::sky(), 0.06));
        p.drawRoundedRect(r, ui::Radius::r16, ui::Radius::r16);
        const QFont font = ui::poppinsFont(QFont::DemiBold, ui::FontSize::f14);
        const QString text = QStringLiteral("Soltar para aparcar");
        const QFontMetrics fm(font);
        const int icon = 16, gap = 6;
        // Icon, gap and text are centred as one block: with text 120 wide, w is 142, the icon
        // starts 71 left of the centre and the text 22 after that.
        const int w = icon + gap + fm.horizontalAdvance(text);
        const QPoint c = rect().center();
        const int x = c.x() - w / 2;
        p.drawPixmap(QRect(x, c.y() - icon / 2, icon, icon),
                     ui::icon(QStringLiteral("parkingsign.circle.fill"), ui::Color::sky(), icon, devicePixelRatioF()));
        p.setFont(font);
        p.setPen(ui::Color::sky());
        p.drawText(QRect(x + icon + gap, c.y() - fm.height() / 2, w, fm.height()), Qt::AlignLeft | Qt::AlignVCenter,
                   text);
    }
};

} // namespace

ParkedCallsView::Services ParkedCallsView::Services::of(OperatorService &service, Notices &notices, Clock &clock)
{
    Services s;
    s.service = &service;
    s.clock = &clock;
    s.actions = ParkedCallsActions::viaService(service, notices);
    return s;
}

ParkedCallsView::ParkedCallsView(Services services, QWidget *parent)
    : QWidget(parent), m_s(std::move(services)), m_clock(required(m_s.clock, "ParkedCallsView: clock"))
{
    setAcceptDrops(true);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, ui::Color::appBackground());
    setPalette(pal);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins({});
    column->setSpacing(ui::Space::none);

    auto *header = new QHBoxLayout;
    header->setContentsMargins(ui::Space::s24, ui::Space::s16, ui::Space::s24, ui::Space::s4);
    auto *titles = new QVBoxLayout;
    titles->setSpacing(ui::Space::s2);
    titles->addWidget(opview::makeLabel(QStringLiteral("Llamadas aparcadas"),
                                        ui::poppinsFont(QFont::DemiBold, ui::FontSize::f18),
                                        ui::Color::textPrimary(), this));
    m_count = opview::makeLabel({}, ui::poppinsFont(QFont::Normal, ui::FontSize::f11), ui::Color::textSecondary(),
                                this);
    titles->addWidget(m_count);
    header->addLayout(titles);
    header->addStretch(1);
    auto *hint = new QHBoxLayout;
    hint->setSpacing(ui::Space::s5);
    hint->addWidget(new SymbolView(QStringLiteral("parkingsign.circle"), ui::Color::textTertiary(), ui::Size::icon12,
                                   this));
    auto *hintText = opview::makeLabel(
        QStringLiteral("Para aparcar: «Aparcar» en la barra de tu llamada, o ⋯ › «Aparcar su llamada» en una tarjeta"),
        ui::poppinsFont(QFont::Normal, ui::FontSize::f11), ui::Color::textTertiary(), this);
    hintText->setWordWrap(true);
    // The hint wraps within this width, which leaves room for the titles beside it.
    hintText->setMaximumWidth(520);
    hint->addWidget(hintText);
    header->addLayout(hint);
    column->addLayout(header);

    m_content = new QStackedWidget(this);
    m_scroll = new QScrollArea(m_content);
    // Tab goes to the cards' buttons in it, not to the scroller around them.
    m_scroll->setFocusPolicy(Qt::NoFocus);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->viewport()->setAutoFillBackground(false);
    // Created without a parent; setWidget() below hands it to the scroll area, which then owns it.
    auto *page = new QWidget;
    page->setAutoFillBackground(false);
    auto *pageLayout = new QVBoxLayout(page);
    pageLayout->setContentsMargins(ui::margins(ui::Space::s24, ui::Space::s12));
    // Wider than the 280 a narrower face would need: at 280 Poppins cuts the
    // retrieve button's label.
    m_grid = new opview::AdaptiveGrid(320, 14, page);
    pageLayout->addWidget(m_grid);
    pageLayout->addStretch(1);
    m_scroll->setWidget(page);
    m_empty = new EmptyStateView(
        QStringLiteral("parkingsign"), QStringLiteral("No hay llamadas aparcadas"),
        QStringLiteral("Aparca una llamada desde el Panel (en su ficha, en la bandeja de entrantes o con clic derecho › "
                       "«Aparcar su llamada») y aparecerá aquí para recogerla."),
        m_content);
    m_content->addWidget(m_scroll);
    m_content->addWidget(m_empty);
    column->addWidget(m_content, 1);

    // A child of the view and not of the stacked widget, so it can cover whichever page is current
    // without becoming a page itself.
    m_overlay = new DropOverlay(this);

    connect(m_s.service, &OperatorService::parkedChanged, this, &ParkedCallsView::rebuild);
    // The signal reports later changes only, so the calls already parked are loaded here. It comes
    // last because it needs the count label, the grid and both pages.
    rebuild();
}

QString ParkedCallsView::countLine(qsizetype count)
{
    if (count == 0)
        return QStringLiteral("Ninguna en espera");
    if (count == 1)
        return QStringLiteral("1 esperando a que alguien la recoja");
    return QString::number(count) + QStringLiteral(" esperando a que alguien las recoja");
}

QString ParkedCallsView::countText() const
{
    return m_count->text();
}

bool ParkedCallsView::showsEmptyState() const
{
    return m_content->currentWidget() == m_empty;
}

QList<ParkedLotCard *> ParkedCallsView::cards() const
{
    QList<ParkedLotCard *> out;
    for (QWidget *w : m_grid->items())
        out.append(static_cast<ParkedLotCard *>(w));
    return out;
}

// Brings the cards in line with the service's list. Example: with cards for A and B and a list of
// C, B, the card of B is updated and kept, C gets a new one, A is scheduled for deletion, and the
// grid shows C, B.
void ParkedCallsView::rebuild()
{
    const QList<ParkedCall> &parked = m_s.service->parked();
    m_count->setText(countLine(parked.size()));
    // Cards follow their lot by id; the order is the snapshot's.
    QHash<QString, QPointer<ParkedLotCard>> kept;
    QList<QWidget *> order;
    for (const ParkedCall &p : parked) {
        // An id that occurs twice gets one card, at its first position; a second entry would put
        // the same widget into the grid again.
        if (kept.contains(p.id))
            continue;
        // Null for an unknown id and also for a card that has been destroyed meanwhile, since the
        // map holds QPointers. Both cases lead to a new card.
        ParkedLotCard *card = m_cards.value(p.id);
        if (card)
            card->setParked(p);
        else
            card = new ParkedLotCard(p, *m_s.service, m_s.actions, m_clock, m_grid);
        kept.insert(p.id, card);
        order.append(card);
    }
    for (auto it = m_cards.cbegin(); it != m_cards.cend(); ++it) {
        if (!kept.contains(it.key()) && it.value())
            it.value()->deleteLater();
    }
    // Replaced only after the loop above, which needs the old map to find the cards that are no
    // longer wanted.
    m_cards = kept;
    m_grid->setItems(order);
    // The cast gives both branches a common pointer type.
    m_content->setCurrentWidget(parked.isEmpty() ? static_cast<QWidget *>(m_empty) : m_scroll);
}

// The result says whether the data was a call this screen takes. It does not wait for the park
// request, whose outcome comes later.
bool ParkedCallsView::acceptDrop(const QMimeData &mime)
{
    const auto call = DraggableCall::fromMimeData(mime);
    // The own softphone call is parked from its bar, never by a drop.
    if (!call || call->callId == ownSipCallId)
        return false;
    if (m_s.actions.park)
        m_s.actions.park(call->callId, call->peerName);
    return true;
}

void ParkedCallsView::setDropTargeted(bool on)
{
    m_dropTargeted = on;
    // Positioned before it is shown, so the frame appears in the right place at once.
    placeOverlay();
    m_overlay->setVisible(on);
    if (on)
        m_overlay->raise();
}

void ParkedCallsView::placeOverlay()
{
    // Both widgets are direct children of the view, so the geometry can be copied without mapping
    // coordinates.
    m_overlay->setGeometry(m_content->geometry());
}

void ParkedCallsView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Also done while the overlay is hidden, which keeps its geometry current for the next drag.
    placeOverlay();
}

void ParkedCallsView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Paired with the call in hideEvent(); a change to one needs the same change in the other.
    m_s.service->followScreen(true);
}

void ParkedCallsView::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    m_s.service->followScreen(false);
}

void ParkedCallsView::dragEnterEvent(QDragEnterEvent *event)
{
    // Calls dragged from this application only.
    if (DraggableCall::fromMimeData(*event->mimeData())) {
        event->acceptProposedAction();
        // The flag set here stands for "this drag carries a usable call", and dragMoveEvent()
        // relies on it instead of decoding the data on each move.
        setDropTargeted(true);
    }
}

void ParkedCallsView::dragMoveEvent(QDragMoveEvent *event)
{
    if (m_dropTargeted)
        event->acceptProposedAction();
}

void ParkedCallsView::dragLeaveEvent(QDragLeaveEvent *event)
{
    setDropTargeted(false);
    QWidget::dragLeaveEvent(event);
}

void ParkedCallsView::dropEvent(QDropEvent *event)
{
    // Qt sends no leave event after a drop, so the frame is taken down here, whether or not the
    // drop is accepted.
    setDropTargeted(false);
    // source() is null for a drag from another application. It is tested first so that
    // acceptDrop(), which starts the parking, does not run for one.
    if (event->source() && acceptDrop(*event->mimeData()))
        event->acceptProposedAction();
    else
        event->ignore();
}
