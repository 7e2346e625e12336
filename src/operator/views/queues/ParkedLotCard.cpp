/*
 * Presents one parked call as a card with its lot, caller, time parked and, if a timeout is known,
 * a countdown, and offers ways to retrieve it. Everything that varies is written by refresh(),
 * which runs on construction, on new data and once a second through scheduleTick(). The static
 * functions derive times, urgency and texts from a call and a given moment, and refresh() stores
 * the urgency that paintEvent() uses for the border. Buttons, menu entries and drags all act on
 * the current m_parked. The service and the clock are held by reference and must outlive the card.
 */
#include "operator/views/queues/ParkedLotCard.h"

#include "operator/OperatorDisplay.h"
#include "operator/OperatorService.h"
#include "operator/views/OperatorChipButton.h"
#include "operator/views/OperatorViewKit.h"
#include "operator/views/OperatorViewText.h"
#include "ui/Metrics.h"
#include "ui/Theme.h"
#include "ui/views/SymbolView.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <numeric>

namespace {

// The lot number on a tile of the accent colour, "PLAZA" above it.
class LotBadge final : public QWidget {
public:
    explicit LotBadge(QWidget *parent) : QWidget(parent) { setFixedSize(58, 52); }
    void set(const QString &lot, const QColor &color)
    {
        m_lot = lot;
        m_color = color;
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()), ui::Radius::r12, ui::Radius::r12);
        p.fillPath(shape, m_color);
        QFont small = ui::systemFont(ui::FontSize::f8_5, QFont::Bold);
        QFont big = ui::systemFont(ui::FontSize::f19, QFont::Bold);
        const QFontMetrics fs(small), fb(big);
        const int total = fs.height() + fb.height();
        // Centres the two lines as one block: line heights of 11 and 25 make 36, so the small line
        // starts at (52 - 36) / 2 = 8 and the number at 19.
        const int top = (height() - total) / 2;
        p.setFont(small);
        p.setPen(ui::withOpacity(Qt::white, 0.85));
        p.drawText(QRect(0, top, width(), fs.height()), Qt::AlignCenter, QStringLiteral("PLAZA"));
        p.setFont(big);
        p.setPen(Qt::white);
        p.drawText(QRect(2, top + fs.height(), width() - 4, fb.height()), Qt::AlignCenter,
                   fb.elidedText(m_lot, Qt::ElideRight, width() - 4));
    }

private:
    QString m_lot;
    QColor m_color;
};


} // namespace

ParkedLotCard::ParkedLotCard(ParkedCall parked, OperatorService &service, ParkedCallsActions actions, Clock &clock,
                             QWidget *parent)
    : QWidget(parent), m_parked(std::move(parked)), m_service(service), m_actions(std::move(actions)), m_clock(clock)
{
    setAttribute(Qt::WA_Hover);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(ui::margins(ui::Space::s14));
    column->setSpacing(ui::Space::s12);

    // Lot, who, time parked.
    auto *first = new QHBoxLayout;
    first->setSpacing(ui::Space::s12);
    m_badge = new LotBadge(this);
    first->addWidget(m_badge);
    auto *who = new QVBoxLayout;
    who->setSpacing(ui::Space::s2);
    m_title = opview::makeElidedLabel({}, ui::poppinsFont(QFont::DemiBold, ui::FontSize::f14), ui::Color::textPrimary(),
                                      this);
    m_number = opview::makeElidedLabel({}, ui::poppinsFont(QFont::Normal, ui::FontSize::f11),
                                       ui::Color::textSecondary(), this);
    m_parkedBy = opview::makeElidedLabel({}, ui::poppinsFont(QFont::Normal, ui::FontSize::f10),
                                         ui::Color::textTertiary(), this);
    for (QLabel *l : {m_title, m_number, m_parkedBy}) {
        // With an ignored width hint, a long name is elided in the space available and does not
        // widen the card.
        l->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        who->addWidget(l);
    }
    first->addLayout(who, 1);
    first->addSpacing(ui::Space::s4);
    m_time = opview::makeLabel({}, ui::withTabularDigits(ui::systemFont(ui::FontSize::f20, QFont::DemiBold)),
                               ui::Color::textPrimary(),
                               this);
    first->addWidget(m_time);
    column->addLayout(first);

    // Countdown until the PBX sends the call back.
    m_countdownRow = new QWidget(this);
    auto *countdown = new QVBoxLayout(m_countdownRow);
    countdown->setContentsMargins({});
    countdown->setSpacing(ui::Space::s4);
    m_bar = new opview::CapsuleProgress(5, ui::Color::surfaceMuted(), m_countdownRow);
    countdown->addWidget(m_bar);
    auto *line = new QHBoxLayout;
    line->setSpacing(ui::Space::s4);
    m_countdownSymbol = new SymbolView(QStringLiteral("clock"), ui::Color::textSecondary(), ui::Size::icon11,
                                       m_countdownRow);
    m_countdown = opview::makeElidedLabel({}, ui::poppinsFont(QFont::Normal, ui::FontSize::f10),
                                          ui::Color::textSecondary(), m_countdownRow);
    m_countdown->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    line->addWidget(m_countdownSymbol);
    line->addWidget(m_countdown, 1);
    countdown->addLayout(line);
    column->addWidget(m_countdownRow);

    // Retrieve here, or onto a free extension.
    auto *actionsRow = new QHBoxLayout;
    actionsRow->setSpacing(ui::Space::s8);
    OperatorChipButton::Look recover;
    recover.symbol = QStringLiteral("arrow.down.left.circle.fill");
    recover.font = ui::poppinsFont(QFont::DemiBold, ui::FontSize::f11);
    recover.foreground = Qt::white;
    recover.fill = ui::Color::success();
    recover.radius = ui::Radius::r10;
    recover.padding = ui::margins(ui::Space::s10, ui::Space::s8);
    recover.centred = true;
    m_recover = new OperatorChipButton(QStringLiteral("Recuperar en mi extensión"), recover, this);
    m_recover->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    connect(m_recover, &QAbstractButton::clicked, this, &ParkedLotCard::recoverOnMyExtension);
    actionsRow->addWidget(m_recover, 1);
    OperatorChipButton::Look menu;
    menu.symbol = QStringLiteral("arrow.uturn.right");
    menu.trailingSymbol = QStringLiteral("chevron.down");
    menu.font = ui::poppinsFont(QFont::DemiBold, ui::FontSize::f11);
    menu.foreground = ui::Color::brand();
    menu.fill = ui::Color::brandTint();
    menu.radius = ui::Radius::r10;
    menu.padding = ui::margins(ui::Space::s10, ui::Space::s8);
    menu.spacing = ui::Space::s4;
    m_menuButton = new OperatorChipButton(QStringLiteral("En…"), menu, this);
    m_menuButton->setToolTip(QStringLiteral("Recuperarla en otra extensión libre"));
    connect(m_menuButton, &QAbstractButton::clicked, this, &ParkedLotCard::openMenu);
    actionsRow->addWidget(m_menuButton);
    column->addLayout(actionsRow);

    setMinimumWidth(300);
    // The labels above were created empty; this first call fills them, so it has to follow the
    // creation of every child widget.
    refresh();
    scheduleTick();
}

void ParkedLotCard::setParked(const ParkedCall &parked)
{
    // Unchanged data needs no work: the times move on with the tick anyway.
    if (parked == m_parked)
        return;
    m_parked = parked;
    refresh();
}

void ParkedLotCard::recoverOnMyExtension()
{
    // No target stands for the operator's own extension. The callback may be unset, in which case
    // the button does nothing.
    if (m_actions.retrieve)
        m_actions.retrieve(m_parked, std::nullopt);
}

DraggableParked ParkedLotCard::dragPayload() const
{
    return {m_parked.id, m_parked.lot, ParkedCallsActions::peerLabel(m_parked)};
}

qint64 ParkedLotCard::elapsedSeconds(const ParkedCall &parked, const QDateTime &now)
{
    if (!parked.since)
        return 0;
    // Whole seconds, rounded down: 59,999 ms give 59. A start time ahead of the local clock gives
    // 0 and not a negative duration.
    return std::max<qint64>(0, parked.since->msecsTo(now) / 1000);
}

std::optional<qint64> ParkedLotCard::remainingSeconds(const ParkedCall &parked, const QDateTime &now)
{
    if (!parked.timeoutSeconds)
        return std::nullopt;
    // Goes negative once the time is up: a timeout of 60 with 75 seconds elapsed gives -15.
    // Callers have to cope with that.
    return *parked.timeoutSeconds - elapsedSeconds(parked, now);
}

// Returns 0 for calm, 1 for the last third of the timeout and 2 for the last 30 seconds or later.
// With a timeout of 180, 61 seconds left give 0, 60 give 1, 31 still give 1 and 30 give 2.
// Timeouts under 93 seconds go straight from 0 to 2, because their last third starts no earlier
// than level 2 does.
int ParkedLotCard::urgency(const ParkedCall &parked, const QDateTime &now)
{
    if (!parked.timeoutSeconds || *parked.timeoutSeconds < 1)
        return 0;
    // Dereferencing is fine here: the check above has ruled out a missing timeout, the one case
    // that returns nullopt.
    const qint64 remaining = *remainingSeconds(parked, now);
    if (remaining < 31)
        return 2;
    // Divided as floating point, so the limit is not rounded down for timeouts that are not a
    // multiple of 3.
    return double(*parked.timeoutSeconds) / 3.0 >= double(remaining) ? 1 : 0;
}

QColor ParkedLotCard::accentColor(int urgency)
{
    switch (urgency) {
    case 2:
        return ui::Color::alert();
    case 1:
        return ui::Color::warning();
    default:
        return ui::Hue::steelBlue();
    }
}

QString ParkedLotCard::urgencySymbol(int urgency)
{
    switch (urgency) {
    case 2:
        return QStringLiteral("exclamationmark.triangle.fill");
    case 1:
        return QStringLiteral("clock.badge.exclamationmark");
    default:
        return QStringLiteral("clock");
    }
}

QList<OperatorExtensionDTO> ParkedLotCard::freeExtensions(const QList<OperatorExtensionDTO> &userExtensions)
{
    QList<OperatorExtensionDTO> free;
    for (const OperatorExtensionDTO &e : userExtensions) {
        // An extension can be reported as available while a call is ringing on it, so the calls
        // are examined as well as the presence.
        const bool ringing = std::any_of(e.calls.cbegin(), e.calls.cend(),
                                         [](const LiveCall &c) { return c.state == LiveCallState::ringing; });
        if (!e.dnd && e.presence == PresenceState::available && !ringing)
            free.append(e);
    }
    // Code-point order of the composed forms: canonically equal names tie
    // and keep their list order.
    QList<QList<uint>> keys;
    keys.reserve(free.size());
    for (const OperatorExtensionDTO &e : free)
        keys.append(e.name.normalized(QString::NormalizationForm_C).toUcs4());
    QList<qsizetype> order(free.size());
    std::iota(order.begin(), order.end(), 0);
    // Comparison is by code point and not by locale: "Zoe" comes before "ana", and "Álvaro" after
    // both.
    std::stable_sort(order.begin(), order.end(), [&](qsizetype a, qsizetype b) { return keys[a] < keys[b]; });
    QList<OperatorExtensionDTO> sorted;
    for (qsizetype i : order) {
        // The limit is applied after sorting, so the names that come first in the order are kept,
        // not the first ones in the panel's list.
        if (sorted.size() == freeMenuLimit)
            break;
        sorted.append(free[i]);
    }
    return sorted;
}

QString ParkedLotCard::countdownLine(const ParkedCall &parked, qint64 remaining)
{
    const QString who = parked.parkedByName.value_or(QStringLiteral("quien la aparcó"));
    // Exactly 0 already counts as expired, as do the negative values from remainingSeconds().
    if (remaining > 0)
        return QStringLiteral("Vuelve a ") + who + QStringLiteral(" en ") + opview::formatCallDuration(remaining);
    return QStringLiteral("Tiempo agotado: volviendo a ") + who;
}

QString ParkedLotCard::timeText() const
{
    return m_time->text();
}

QString ParkedLotCard::countdownText() const
{
    // isHidden() reflects the explicit setVisible(false) from refresh(). isVisible() would also be
    // false while the card itself is not on screen, and the text would wrongly come back empty.
    return m_countdownRow->isHidden() ? QString() : m_countdown->text();
}

QString ParkedLotCard::parkedByText() const
{
    return m_parkedBy->text();
}

void ParkedLotCard::refresh()
{
    // Read once, so that the urgency, the elapsed time and the countdown of one refresh describe
    // the same moment.
    const QDateTime now = m_clock.now();
    m_urgency = urgency(m_parked, now);
    const QColor accent = accentColor(m_urgency);
    static_cast<LotBadge *>(m_badge)->set(m_parked.lot, accent);

    const QString peer = ParkedCallsActions::peerLabel(m_parked);
    m_title->setText(peer);
    m_number->setText(m_parked.peerNumber);
    // Without a name the title already shows the number, so a second line would repeat it.
    m_number->setVisible(m_parked.peerName.has_value());
    m_parkedBy->setText(QStringLiteral("Aparcada por ")
                        + m_parked.parkedByName.value_or(m_parked.parkedBy.value_or(QStringLiteral("—"))));
    m_time->setText(opview::formatCallDuration(elapsedSeconds(m_parked, now)));
    opview::setTextColor(m_time, m_urgency ? accent : ui::Color::textPrimary());

    // The same condition under which urgency() looks at the timeout. It also keeps the division
    // below from having a zero divisor.
    const bool timed = m_parked.timeoutSeconds && *m_parked.timeoutSeconds >= 1;
    m_countdownRow->setVisible(timed);
    if (timed) {
        const qint64 remaining = remainingSeconds(m_parked, now).value_or(0);
        // The fraction still left: 45 of 180 seconds give 0.25. It starts at 1 at most and drops
        // below 0 after the timeout.
        static_cast<opview::CapsuleProgress *>(m_bar)->setValue(double(remaining) / double(*m_parked.timeoutSeconds),
                                                                accent);
        const QColor text = m_urgency ? accent : ui::Color::textSecondary();
        m_countdownSymbol->setSymbol(urgencySymbol(m_urgency));
        m_countdownSymbol->setColor(text);
        m_countdown->setText(countdownLine(m_parked, remaining));
        m_countdown->setFont(ui::poppinsFont(m_urgency ? QFont::DemiBold : QFont::Normal, ui::FontSize::f10));
        opview::setTextColor(m_countdown, text);
    }
    setAccessibleName(QStringLiteral("Aparcada en ") + m_parked.lot + QStringLiteral(": ") + peer);
    // The border is painted from m_urgency, which no child widget repaints on its own.
    update();
}

// Each callback arms the next one after refreshing. This lets the colours and the countdown
// advance by time alone, without new data from the panel.
void ParkedLotCard::scheduleTick()
{
    m_tick = m_clock.after(std::chrono::milliseconds(1000), this, [this] {
        refresh();
        scheduleTick();
    });
}

QMenu *ParkedLotCard::buildFreeMenu()
{
    auto *menu = new QMenu(this);
    // The menu frees itself on closing. Otherwise each opening would leave another one behind as a
    // child of the card.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    const QList<OperatorExtensionDTO> free = freeExtensions(m_service.userExtensions());
    if (free.isEmpty()) {
        // A disabled entry explains why there is nothing to choose, where an empty menu would show
        // nothing.
        menu->addAction(QStringLiteral("No hay extensiones libres"))->setEnabled(false);
        return menu;
    }
    for (const OperatorExtensionDTO &e : free) {
        QString label = e.displayLabel();
        // Qt reads a single ampersand in an action's text as a shortcut marker; doubled, "R&D" is
        // displayed as written.
        label.replace(QLatin1Char('&'), QStringLiteral("&&"));
        const QString number = e.number;
        // The number is copied into the lambda because the local list is gone when the entry is
        // chosen. m_parked is read at that later moment, so an update received while the menu is
        // open is respected.
        connect(menu->addAction(label), &QAction::triggered, this, [this, number] {
            if (m_actions.retrieve)
                m_actions.retrieve(m_parked, number);
        });
    }
    return menu;
}

void ParkedLotCard::openMenu()
{
    QMenu *menu = buildFreeMenu();
    // popup() returns at once, unlike exec(), so the card keeps ticking behind the open menu. The
    // position is the button's lower left corner plus 2 pixels.
    menu->popup(m_menuButton->mapToGlobal(QPoint(0, m_menuButton->height() + 2)));
}

void ParkedLotCard::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal line = m_urgency ? 2 : 1;
    // The pen is centred on the outline, so insetting by half its width keeps the stroke inside
    // the widget: 1 pixel for the urgent border, 0.5 for the normal one.
    const QRectF r = QRectF(rect()).adjusted(line / 2, line / 2, -line / 2, -line / 2);
    p.setBrush(ui::Color::surface());
    p.setPen(QPen(m_urgency ? ui::withOpacity(accentColor(m_urgency), 0.8) : ui::Color::border(), line));
    p.drawRoundedRect(r, ui::Radius::r16, ui::Radius::r16);
}

void ParkedLotCard::mousePressEvent(QMouseEvent *event)
{
    // A press with another button clears the flag, so only the left one can lead to a drag.
    m_pressed = event->button() == Qt::LeftButton;
    m_pressPos = event->position().toPoint();
    QWidget::mousePressEvent(event);
}

void ParkedLotCard::mouseMoveEvent(QMouseEvent *event)
{
    // Short movements count as a shaky click. The distance is the sum of both axes: 6 right and 5
    // down make 11.
    if (!m_pressed || (event->position().toPoint() - m_pressPos).manhattanLength() < QApplication::startDragDistance())
        return QWidget::mouseMoveEvent(event);
    // Cleared before the drag starts, so that further move events from the same press do not start
    // a second one.
    m_pressed = false;
    operatordrag::exec(this, dragPayload().toMimeData(), m_pressPos);
}
