#include "operator/views/tray/IncomingTray.h"

#include "operator/OperatorConsole.h"
#include "operator/OperatorLayoutStore.h"
#include "operator/OperatorService.h"
#include "operator/views/OperatorChipButton.h"
#include "operator/views/OperatorViewKit.h"
#include "operator/views/OperatorViewText.h"
#include "operator/views/cards/LiveClock.h"
#include "operator/views/cards/PulseLayer.h"
#include "platform/Required.h"
#include "ui/Metrics.h"
#include "ui/Theme.h"
#include "ui/views/KitSupport.h"
#include "ui/views/SymbolView.h"

#include <QAbstractButton>
#include <QApplication>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

constexpr int kSideInset = ui::Space::s16;
constexpr int kTileWidth = 86;
constexpr int kRowHeight = 104;

void setIcon(SymbolView *view, const QString &symbol, const QColor &color)
{
    view->setSymbol(symbol);
    view->setColor(color);
}

OperatorChipButton *makePill()
{
    auto *pill = new OperatorChipButton(QString(), OperatorChipButton::Look{});
    pill->setFocusPolicy(Qt::NoFocus);
    pill->setAttribute(Qt::WA_TransparentForMouseEvents);
    return pill;
}

void setPill(OperatorChipButton *pill, const QString &symbol, const QString &text, const QColor &fg, const QColor &fill)
{
    OperatorChipButton::Look look;
    look.symbol = symbol;
    look.font = ui::systemFont(ui::FontSize::f10_5, QFont::DemiBold);
    look.foreground = fg;
    look.fill = fill;
    look.padding = ui::margins(ui::Space::s7, ui::Space::s2);
    look.spacing = ui::Space::s4;
    pill->setLook(look);
    pill->setText(text);
    pill->updateGeometry();
}

// The tile after the row's cards: how many more calls, and how many of them ring.
class OverflowTile final : public QAbstractButton {
public:
    OverflowTile(int hidden, int hiddenRinging, QWidget *parent) : QAbstractButton(parent)
    {
        setObjectName(QStringLiteral("overflowTile"));
        setFixedSize(kTileWidth, kRowHeight);
        setCursor(Qt::PointingHandCursor);
        setToolTip(QStringLiteral("Ver todas las llamadas entrantes"));
        set(hidden, hiddenRinging);
        ui::FocusRing::install(this, ui::RingShape::roundedRect, ui::Radius::r12);
    }
    void set(int hidden, int hiddenRinging)
    {
        m_count = QStringLiteral("+") + QString::number(hidden);
        m_sub = hiddenRinging == 0 ? QStringLiteral("en curso") : QString::number(hiddenRinging) + QStringLiteral(" sonando");
        m_ringing = hiddenRinging > 0;
        setText(m_count + QLatin1Char(' ') + m_sub);
        setAccessibleName(QString::number(hidden) + QStringLiteral(" llamadas más. Ver todas"));
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(ui::Color::border(), 1));
        p.setBrush(underMouse() ? ui::Color::surfaceMuted() : ui::Color::surface());
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), ui::Radius::r12, ui::Radius::r12);
        const QColor ink = m_ringing ? ui::Color::alert() : ui::Color::textSecondary();
        const QFont big = ui::systemFont(ui::FontSize::f20, QFont::Bold);
        const QFont small = ui::poppinsFont(QFont::Normal, ui::FontSize::f10);
        const int bh = QFontMetrics(big).height(), sh = QFontMetrics(small).height();
        const int top = (height() - bh - 3 - sh) / 2;
        p.setPen(ink);
        p.setFont(big);
        p.drawText(QRect(0, top, width(), bh), Qt::AlignCenter, m_count);
        p.setFont(small);
        p.drawText(QRect(0, top + bh + 3, width(), sh), Qt::AlignCenter, m_sub);
    }
    void enterEvent(QEnterEvent *e) override { update(); QAbstractButton::enterEvent(e); }
    void leaveEvent(QEvent *e) override { update(); QAbstractButton::leaveEvent(e); }

private:
    QString m_count;
    QString m_sub;
    bool m_ringing = false;
};

// The header's icon in an 18-point box; behind the bell of a ringing tray a
// red disc fades in and out, on the shared pulse frames (one timer for every
// pulse on screen) and only while shown.
class PulseBox final : public QWidget {
public:
    // Without a driver the box keeps frames of its own.
    PulseBox(QWidget *icon, PulseDriver *driver, Clock &clock, QWidget *parent = nullptr)
        : QWidget(parent), m_driver(driver ? *driver : *new PulseDriver(clock, this))
    {
        setFixedSize(ui::Size::icon18, ui::Size::icon18);
        icon->setParent(this);
        auto *l = new QHBoxLayout(this);
        l->setContentsMargins({});
        l->addWidget(icon, 0, Qt::AlignCenter);
    }
    ~PulseBox() override { m_driver.unsubscribe(this); }
    void setPulsing(bool on)
    {
        if (on == m_wanted)
            return;
        m_wanted = on;
        if (on) {
            m_startMs = m_driver.elapsedMs();
            // Out to 0.3 in 0.45 s and back, over and over.
            m_layer.apply(ui::Color::alert(), ui::Radius::r9, 0.3f, 0.45);
        } else {
            m_layer.stop();
        }
        sync();
    }
    bool pulsing() const { return m_driver.isSubscribed(this); }

protected:
    void showEvent(QShowEvent *e) override
    {
        QWidget::showEvent(e);
        sync();
    }
    void hideEvent(QHideEvent *e) override
    {
        QWidget::hideEvent(e);
        m_driver.unsubscribe(this);
    }
    void paintEvent(QPaintEvent *) override
    {
        if (!m_wanted)
            return;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        m_layer.paint(p, QRectF(rect()), m_driver.elapsedMs() - m_startMs);
        // Back in view after the pulse's frames had passed it by.
        if (pulsing())
            m_driver.subscribe(this, m_layer, m_startMs);
    }

private:
    void sync()
    {
        if (m_wanted && isVisible())
            m_driver.subscribe(this, m_layer, m_startMs);
        else
            m_driver.unsubscribe(this);
        update();
    }

    PulseDriver &m_driver;
    PulseLayer m_layer;
    qint64 m_startMs = 0;
    bool m_wanted = false;
};

// The ringing band's faint red already laid over the panel's background
// beneath it, the same pixel the two made: the band is opaque, so what
// repaints inside it (the bell's pulse, the times) paints nothing under it.
QColor ringingBand()
{
    static const QColor band = [] {
        QImage pixel(1, 1, QImage::Format_ARGB32_Premultiplied);
        pixel.fill(ui::Color::appBackground());
        QPainter p(&pixel);
        p.fillRect(0, 0, 1, 1, ui::withOpacity(ui::Color::alert(), 0.045));
        p.end();
        return pixel.pixelColor(0, 0);
    }();
    return band;
}

} // namespace

IncomingTrayView::Services IncomingTrayView::Services::of(OperatorConsole &console)
{
    Services s;
    s.service = &console.service();
    s.store = &console.layoutStore();
    s.console = &console;
    s.clock = &console.clock();
    return s;
}

int IncomingTrayView::perRow(qreal rowWidth)
{
    return std::max(1, int(std::floor((rowWidth - 2 * kSideInset + spacing) / (cardWidth + spacing))));
}

int IncomingTrayView::visibleCount(qreal rowWidth, int total)
{
    if (total <= perRow(rowWidth))
        return total;
    return std::max(1, int(std::floor((rowWidth - 2 * kSideInset - (kTileWidth + spacing) + spacing) /
                                      (cardWidth + spacing))));
}

IncomingTrayView::IncomingTrayView(Services services, QWidget *parent)
    : QWidget(parent)
    , m_s(std::move(services))
    , m_clock(required(m_s.clock, "IncomingTrayView: clock"))
    , m_icon(new SymbolView(QStringLiteral("phone.arrow.down.left"), ui::Color::textTertiary(), ui::Size::icon12))
    , m_iconBox(new PulseBox(m_icon, m_s.pulse, m_clock))
    , m_word(new QLabel(QStringLiteral("ENTRANTE")))
    , m_empty(new QLabel(QStringLiteral("Sin llamadas entrantes ahora mismo")))
    , m_ringingPill(makePill())
    , m_inProgressPill(makePill())
    , m_wait(new QWidget)
    , m_waitIcon(new SymbolView(IncomingCallCard::levelSymbol(0), IncomingCallCard::levelColor(0), ui::Size::icon11))
    , m_waitTime(new QLabel)
    , m_waitWord(new QLabel(QStringLiteral("Mayor espera")))
    , m_hint(new QLabel(QStringLiteral("Espacio atiende la más antigua")))
    , m_toggle(new OperatorChipButton(QString(), OperatorChipButton::Look{}))
    , m_header(new QWidget(this))
    , m_row(new QWidget(this))
    , m_rowLayout(new QHBoxLayout(m_row))
    , m_gridScroll(new QScrollArea(this))
    , m_grid(new opview::AdaptiveGrid(280, spacing))
{
    setObjectName(QStringLiteral("incomingTray"));
    setAttribute(Qt::WA_OpaquePaintEvent);
    if (!m_s.actions.pickup && m_s.console)
        m_s.actions = IncomingCallActions::of(*m_s.console);

    auto *v = new QVBoxLayout(this);
    v->setContentsMargins({});
    v->setSpacing(ui::Space::s8);

    auto *h = new QHBoxLayout(m_header);
    h->setSpacing(ui::Space::s8);
    QFont wordFont = ui::systemFont(ui::FontSize::f11, QFont::Bold);
    wordFont.setLetterSpacing(QFont::AbsoluteSpacing, 0.5);
    m_word->setFont(wordFont);
    m_empty->setFont(ui::poppinsFont(QFont::Normal, ui::FontSize::f11));
    opview::setTextColor(m_empty, ui::Color::textTertiary());
    auto *w = new QHBoxLayout(m_wait);
    w->setContentsMargins({});
    w->setSpacing(ui::Space::s4);
    const QFont waitFont = ui::withTabularDigits(ui::poppinsFont(QFont::DemiBold, ui::FontSize::f11));
    m_waitWord->setFont(waitFont);
    m_waitTime->setFont(waitFont);
    w->addWidget(m_waitIcon);
    w->addWidget(m_waitWord);
    w->addWidget(m_waitTime);
    m_hint->setFont(ui::poppinsFont(QFont::Normal, ui::FontSize::f10));
    opview::setTextColor(m_hint, ui::Color::textTertiary());
    OperatorChipButton::Look toggle;
    toggle.font = ui::poppinsFont(QFont::Medium, ui::FontSize::f11);
    toggle.foreground = ui::Color::brand();
    toggle.fill = Qt::NoBrush;
    toggle.padding = ui::margins(ui::Space::s4, ui::Space::s2);
    toggle.spacing = ui::Space::s4;
    m_toggle->setLook(toggle);
    m_toggle->setObjectName(QStringLiteral("trayToggle"));
    m_toggle->setCursor(Qt::PointingHandCursor);
    for (QWidget *item : {m_iconBox, static_cast<QWidget *>(m_word), static_cast<QWidget *>(m_empty),
                          static_cast<QWidget *>(m_ringingPill), static_cast<QWidget *>(m_inProgressPill), m_wait,
                          static_cast<QWidget *>(m_hint)})
        h->addWidget(item);
    h->addStretch(1);
    h->addWidget(m_toggle);
    // Counts and the toggle keep their whole text; the hint, then the longest
    // wait, give way (see fitHeader) rather than widen the panel.
    for (QWidget *item : {static_cast<QWidget *>(m_ringingPill), static_cast<QWidget *>(m_inProgressPill),
                          static_cast<QWidget *>(m_toggle), static_cast<QWidget *>(m_word)})
        item->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Fixed);
    for (QWidget *item : {m_wait, static_cast<QWidget *>(m_hint)})
        item->setMinimumWidth(1);
    v->addWidget(m_header);

    m_rowLayout->setContentsMargins(kSideInset, ui::Space::none, kSideInset, ui::Space::s10);
    m_rowLayout->setSpacing(spacing);
    m_rowLayout->addStretch(1);
    m_row->setFixedHeight(kRowHeight + 10);
    v->addWidget(m_row);

    auto *gridHolder = new QWidget;
    auto *gh = new QVBoxLayout(gridHolder);
    gh->setContentsMargins(kSideInset, ui::Space::none, kSideInset, ui::Space::s12);
    gh->addWidget(m_grid);
    m_gridScroll->setWidget(gridHolder);
    m_gridScroll->setWidgetResizable(true);
    m_gridScroll->setFrameShape(QFrame::NoFrame);
    // Tab goes to the cards' buttons in it, not to the scroller around them.
    m_gridScroll->setFocusPolicy(Qt::NoFocus);
    m_gridScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    ui::makeThinScrollBar(m_gridScroll->verticalScrollBar());
    m_gridScroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    m_gridScroll->viewport()->setAutoFillBackground(false);
    gridHolder->setAutoFillBackground(false);
    v->addWidget(m_gridScroll);
    v->addStretch(1);

    connect(m_toggle, &QAbstractButton::clicked, this,
            [this] { m_s.console->setTrayExpanded(!m_s.console->trayExpanded()); });
    for (auto signal : {&OperatorService::liveCallsChanged, &OperatorService::extensionsChanged,
                        &OperatorService::queuesChanged})
        connect(m_s.service, signal, this, &IncomingTrayView::scheduleCalls);
    connect(m_s.store, &OperatorLayoutStore::layoutChanged, this, &IncomingTrayView::rebuild);
    connect(m_s.console, &OperatorConsole::trayExpandedChanged, this, &IncomingTrayView::rebuild);
    rebuild();
}

IncomingTrayView::~IncomingTrayView()
{
    if (m_s.ticker)
        m_s.ticker->unsubscribe(this);
}

bool IncomingTrayView::bellPulses() const
{
    return static_cast<PulseBox *>(m_iconBox)->pulsing();
}

QList<IncomingCallCard *> IncomingTrayView::cards() const
{
    QList<IncomingCallCard *> out;
    for (const TrayItem &item : m_order) {
        IncomingCallCard *card = m_cards.value(item.id());
        if (card && !card->isHidden())
            out.append(card);
    }
    return out;
}

IncomingCallCard *IncomingTrayView::cardFor(const TrayItem &item, bool oldest, QWidget *parent)
{
    const OperatorAlertSettings &alerts = m_s.store->layout().alerts;
    IncomingCallCard *card = m_cards.value(item.id());
    if (card) {
        card->setInputs(item, oldest, alerts);
        if (card->parentWidget() != parent)
            card->setParent(parent);
    } else {
        card = new IncomingCallCard(item, oldest, alerts, m_s.actions, m_clock, parent);
        card->setTicker(m_s.ticker);
        m_cards.insert(item.id(), card);
    }
    return card;
}

// A poll tells of its calls, its lines and its queues one after another:
// the tray follows them once, and not at all while it is off screen.
void IncomingTrayView::scheduleCalls()
{
    if (m_callsQueued)
        return;
    m_callsQueued = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_callsQueued = false;
            if (isVisible())
                liveCallsChanged();
            else
                m_stale = true;
        },
        Qt::QueuedConnection);
}

void IncomingTrayView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (m_stale)
        rebuild();
    else
        tickWait();
}

void IncomingTrayView::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    m_waitTick.cancel();
    if (m_s.ticker)
        m_s.ticker->unsubscribe(this);
}

void IncomingTrayView::liveCallsChanged()
{
    // A poll that moved nothing the tray shows changes nothing in it.
    const QList<TrayItem> list = TrayItem::list(*m_s.service);
    if (!m_held && list == m_list)
        return;
    rebuild();
}

void IncomingTrayView::enterEvent(QEnterEvent *event)
{
    m_hovered = true;
    QWidget::enterEvent(event);
}

void IncomingTrayView::leaveEvent(QEvent *event)
{
    m_hovered = false;
    QWidget::leaveEvent(event);
    if (m_held)
        rebuild();
}

// Expanded, the cards fill the tray's width in as many columns as fit, and
// the grid is as tall as its rows, up to the whole rows that fit in half the
// window; past that it scrolls, its bar in the right inset, so the columns
// never change with it.
void IncomingTrayView::fitGrid()
{
    if (!m_s.console->trayExpanded())
        return;
    const int inner = std::max(1, width() - 2 * kSideInset);
    const int rows = m_grid->rowCount(inner);
    const int room = std::max(kRowHeight, window()->height() / 2 - ui::Space::s12);
    int shown = 1;
    while (shown < rows && m_grid->heightOfRows(inner, shown + 1) <= room)
        ++shown;
    const bool scrolls = shown < rows;
    const int bar = scrolls ? m_gridScroll->verticalScrollBar()->sizeHint().width() : 0;
    m_gridScroll->widget()->layout()->setContentsMargins(kSideInset, ui::Space::none, std::max(0, kSideInset - bar),
                                                         ui::Space::s12);
    m_gridScroll->setVerticalScrollBarPolicy(scrolls ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
    // Scrolling, the box ends with a row: no sliver of the next one shows.
    m_gridScroll->setFixedHeight(m_grid->heightOfRows(inner, shown) + (scrolls ? 0 : ui::Space::s12));
}

IncomingTrayView::KeysBefore IncomingTrayView::keysBefore() const
{
    KeysBefore before;
    QWidget *focus = QApplication::focusWidget();
    if (!focus || !isAncestorOf(focus))
        return before;
    before.tile = m_tile && m_tile->isAncestorOf(focus);
    const QList<IncomingCallCard *> shown = cards();
    for (int i = 0; i < shown.size(); ++i) {
        if (shown.at(i)->isAncestorOf(focus)) {
            before.card = i;
            before.callId = shown.at(i)->item().id();
            before.control = focus->objectName();
        }
    }
    return before;
}

// A card that goes hands the keys to its neighbour (the one that takes its
// place, else the one before it), then to the tray's own toggle; the keys
// never vanish with the card. A card that stays keeps them.
void IncomingTrayView::handOnKeys(const KeysBefore &before)
{
    if (before.card < 0 && !before.tile)
        return;
    const QList<IncomingCallCard *> shown = cards();
    if (before.card >= 0) {
        for (IncomingCallCard *card : shown) {
            if (card->item().id() == before.callId)
                return;
        }
    }
    if (before.tile && m_tile) {
        m_tile->setFocus(Qt::OtherFocusReason);
        return;
    }
    if (!shown.isEmpty()) {
        IncomingCallCard *next = shown.at(std::clamp(before.card, 0, int(shown.size()) - 1));
        QWidget *control = next->findChild<QWidget *>(before.control);
        if (!control || !control->isVisibleTo(next) || !(control->focusPolicy() & Qt::TabFocus)) {
            control = nullptr;
            for (QWidget *w : next->findChildren<QWidget *>()) {
                if ((w->focusPolicy() & Qt::TabFocus) && w->isVisibleTo(next) && w->isEnabled()) {
                    control = w;
                    break;
                }
            }
        }
        if (control) {
            control->setFocus(Qt::OtherFocusReason);
            return;
        }
    }
    if (m_tile) {
        m_tile->setFocus(Qt::OtherFocusReason);
        return;
    }
    if (m_toggle->isVisibleTo(this)) {
        m_toggle->setFocus(Qt::OtherFocusReason);
        return;
    }
    Q_EMIT keysLeft();
}

void IncomingTrayView::rebuild()
{
    const KeysBefore before = keysBefore();
    const bool tinted = m_ringing > 0;
    m_held = false;
    m_stale = false;
    m_list = TrayItem::list(*m_s.service);
    const int n = int(m_list.size());
    m_ringing = 0;
    std::optional<QString> oldest;
    std::optional<QDateTime> oldestStart;
    for (const TrayItem &item : std::as_const(m_list)) {
        if (!item.isRinging())
            continue;
        if (m_ringing++ == 0) {
            oldest = item.id();
            oldestStart = item.call.startedAt;
        }
    }
    const int r = m_ringing;
    const bool expanded = m_s.console->trayExpanded();

    // Cards never move under the pointer: a click meant for one call must not
    // land on another's button. Until the pointer leaves, the row's cards keep
    // their places (one whose call went keeps its last look), calls that came
    // take the places after them, and only the cards' contents follow.
    m_order = m_list;
    if (m_hovered && !expanded && !m_inRow.isEmpty()) {
        QHash<QString, TrayItem> now;
        for (const TrayItem &item : std::as_const(m_list))
            now.insert(item.id(), item);
        QList<TrayItem> kept;
        QSet<QString> keptIds;
        for (const TrayItem &was : std::as_const(m_inRow)) {
            kept.append(now.value(was.id(), was));
            keptIds.insert(was.id());
        }
        for (const TrayItem &item : std::as_const(m_list)) {
            if (!keptIds.contains(item.id()))
                kept.append(item);
        }
        const auto ids = [](const QList<TrayItem> &items) {
            QStringList out;
            for (const TrayItem &item : items)
                out.append(item.id());
            return out;
        };
        m_held = ids(kept) != ids(m_list);
        m_order = kept;
    }
    const int cardsN = int(m_order.size());

    // Header.
    setIcon(m_icon, r > 0 ? QStringLiteral("bell.fill") : QStringLiteral("phone.arrow.down.left"),
            r > 0 ? ui::Color::alert() : n > 0 ? ui::Color::success() : ui::Color::textTertiary());
    static_cast<PulseBox *>(m_iconBox)->setPulsing(r > 0);
    opview::setTextColor(m_word,
                         n == 0 ? ui::Color::textTertiary() : r > 0 ? ui::Color::alert() : ui::Color::success());
    m_empty->setVisible(n == 0);
    m_ringingPill->setVisible(n > 0);
    m_inProgressPill->setVisible(n > 0);
    if (n > 0) {
        setPill(m_ringingPill, QStringLiteral("bell.fill"), QString::number(r) + QStringLiteral(" sonando"),
                r > 0 ? QColor(Qt::white) : ui::Color::textTertiary(),
                r > 0 ? ui::Color::alert() : ui::withOpacity(ui::Color::textTertiary(), 0.12));
        setPill(m_inProgressPill, QStringLiteral("phone.fill"), QString::number(n - r) + QStringLiteral(" en curso"),
                ui::Color::success(), ui::withOpacity(ui::Color::success(), 0.12));
    }
    m_waitStart = r > 0 ? oldestStart : std::nullopt;
    m_toggle->setVisible(n >= 4);
    m_toggle->setLook([&] {
        OperatorChipButton::Look l = m_toggle->look();
        l.trailingSymbol = expanded ? QStringLiteral("chevron.up") : QStringLiteral("chevron.down");
        return l;
    }());
    m_toggle->setText(expanded ? QStringLiteral("Contraer") : QStringLiteral("Ver todas (") + QString::number(n) + QLatin1Char(')'));
    m_toggle->updateGeometry();
    fitHeader();
    m_header->layout()->setContentsMargins(kSideInset, ui::Space::s9, kSideInset,
                                           n == 0 ? ui::Space::s9 : ui::Space::none);
    tickWait();

    // Body: cards keep their identity by call id wherever they are shown.
    QSet<QString> live;
    for (const TrayItem &item : std::as_const(m_order))
        live.insert(item.id());
    for (auto it = m_cards.begin(); it != m_cards.end();) {
        if (!live.contains(it.key())) {
            // Out of sight at once, not when the event loop gets to it.
            it.value()->hide();
            it.value()->deleteLater();
            it = m_cards.erase(it);
        } else {
            ++it;
        }
    }
    if (m_tile) {
        m_tile->hide();
        m_tile->deleteLater();
        m_tile = nullptr;
    }
    while (m_rowLayout->count() > 0)
        delete m_rowLayout->takeAt(0);

    m_row->setVisible(n > 0 && !expanded);
    m_gridScroll->setVisible(n > 0 && expanded);
    // Shown only once the row is laid out whole: showing a widget lays out
    // its parents at once, and a half-built row would move every card twice.
    QList<QWidget *> toShow;
    m_inRow.clear();
    if (expanded) {
        QList<QWidget *> items;
        for (const TrayItem &item : std::as_const(m_order)) {
            IncomingCallCard *card = cardFor(item, oldest == item.id(), m_grid);
            card->setMinimumWidth(0);
            card->setMaximumWidth(QWIDGETSIZE_MAX);
            toShow.append(card);
            items.append(card);
        }
        m_grid->setItems(items);
        fitGrid();
    } else {
        m_grid->setItems({});
        const int shown = visibleCount(m_rowWidth, cardsN);
        for (int i = 0; i < cardsN; ++i) {
            const TrayItem &item = m_order.at(i);
            if (i < shown) {
                IncomingCallCard *card = cardFor(item, oldest == item.id(), m_row);
                card->setFixedWidth(cardWidth);
                card->setFixedHeight(kRowHeight);
                m_rowLayout->addWidget(card);
                toShow.append(card);
                m_inRow.append(item);
            } else if (IncomingCallCard *card = m_cards.value(item.id())) {
                // The tile stands for the rest: no card is made for them.
                card->hide();
            }
        }
        if (shown < cardsN) {
            int hiddenRinging = 0;
            for (int i = shown; i < cardsN; ++i)
                hiddenRinging += m_order.at(i).isRinging() ? 1 : 0;
            auto *tile = new OverflowTile(cardsN - shown, hiddenRinging, m_row);
            connect(tile, &QAbstractButton::clicked, this, [this] { m_s.console->setTrayExpanded(true); });
            m_rowLayout->addWidget(tile);
            m_tile = tile;
            toShow.append(tile);
        }
        m_rowLayout->addStretch(1);
    }
    for (QWidget *w : std::as_const(toShow)) {
        if (w->isHidden())
            w->show();
    }
    // Expanded cards lose their fixed size: each is as wide as its column.
    if (expanded) {
        for (IncomingCallCard *card : std::as_const(m_cards)) {
            card->setMinimumSize(0, kRowHeight);
            card->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
        }
    }
    handOnKeys(before);
    // Cards and counts repaint themselves as they change or move; the band
    // itself only when its tint does.
    if ((m_ringing > 0) != tinted)
        update();
}

// The longest wait: level colour and symbol, and its running time, turned
// on the shared ticker with the cards' times (one repaint a second for all
// of them) while shown, else on its own on the wait's whole seconds.
void IncomingTrayView::tickWait()
{
    m_waitTick.cancel();
    const QDateTime now = m_clock.now();
    if (m_waitStart)
        showWait(now);
    if (m_s.ticker) {
        if (m_waitStart && isVisible())
            m_s.ticker->subscribe(this);
        else
            m_s.ticker->unsubscribe(this);
        return;
    }
    if (!m_waitStart)
        return;
    const qint64 ms = m_waitStart->msecsTo(now);
    const qint64 toNext = ms < 0 ? -ms : 1000 - (ms % 1000);
    m_waitTick = m_clock.after(std::chrono::milliseconds(toNext), this, [this] { tickWait(); });
}

void IncomingTrayView::liveTick(const QDateTime &now)
{
    if (m_waitStart)
        showWait(now);
}

void IncomingTrayView::showWait(const QDateTime &now)
{
    const OperatorAlertSettings &alerts = m_s.store->layout().alerts;
    const qint64 elapsed = std::max<qint64>(0, m_waitStart->secsTo(now));
    m_waitLevel = elapsed >= alerts.ringCriticalSeconds ? 2 : elapsed >= alerts.ringWarnSeconds ? 1 : 0;
    const QColor color = IncomingCallCard::levelColor(m_waitLevel);
    setIcon(m_waitIcon, IncomingCallCard::levelSymbol(m_waitLevel), color);
    opview::setTextColor(m_waitWord, color);
    opview::setTextColor(m_waitTime, color);
    opview::setClockText(m_waitTime, opview::formatCallDuration(elapsed));
}

// The longest wait and the keyboard hint show while a call rings and the
// header has room for them (the hint gives way first). Neither counts in the
// header's minimum width, so the tray never widens for them.
void IncomingTrayView::fitHeader()
{
    QLayout *row = m_header->layout();
    row->invalidate();
    const int wait = m_wait->sizeHint().width() + row->spacing();
    const int hint = m_hint->sizeHint().width() + row->spacing();
    const int base = row->sizeHint().width() - (m_wait->isVisibleTo(m_header) ? wait : 0)
                     - (m_hint->isVisibleTo(m_header) ? hint : 0);
    const bool showWait = m_waitStart.has_value() && base + wait <= width();
    m_wait->setVisible(showWait);
    m_hint->setVisible(m_ringing > 0 && base + (showWait ? wait : 0) + hint <= width());
}

void IncomingTrayView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    fitGrid();
    fitHeader();
    // Sub-point changes would only feed the layout back into itself.
    if (std::abs(width() - m_rowWidth) > 1) {
        const bool refit = visibleCount(width(), int(m_order.size())) != visibleCount(m_rowWidth, int(m_order.size()));
        m_rowWidth = width();
        if (refit)
            rebuild();
    }
}

void IncomingTrayView::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), m_ringing > 0 ? ringingBand() : ui::Color::surface());
}
