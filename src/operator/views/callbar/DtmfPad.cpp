/*
 * Draws the floating tone keypad and decides when it is on screen. A key click hands its character
 * to the SIP engine and appends it to the console's sent digits; the header is not written by the
 * click but follows the controller's change signal, so the console holds the digits and the pad
 * only mirrors them. The host shows or hides the pad from the navigation's open flag and the state
 * of the own softphone call, and keeps it placed against the anchor. The close button only clears
 * that flag; the hiding follows from the flag's signal.
 */
#include "operator/views/callbar/DtmfPad.h"

#include "operator/OperatorConsole.h"
#include "operator/OwnCallController.h"
#include "sip/SIPManager.h"
#include "ui/Icons.h"
#include "ui/Metrics.h"
#include "ui/ShellNavigation.h"
#include "ui/Theme.h"
#include "ui/views/CallButtonStyles.h"
#include "ui/views/KitSupport.h"

#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace {

constexpr int kInset = ui::Space::s12;
constexpr int kSpacing = ui::Space::s8;
constexpr int kHeaderWidth = 186;
constexpr int kHeaderHeight = 22;
constexpr QSize kKey{56, 38};
constexpr qreal kRadius = ui::Radius::r12;
// Room kept left and right of the card for the shadow; above it half as much, below it 4 more, as
// the shadow is drawn 4 lower. The host's place() repeats the resulting 18 and 22 as plain
// numbers, so a change here must be carried there.
constexpr int kShadowRoom = 18;

const QString hint = QStringLiteral("Pulsa o escribe las cifras");

// The sent digits, cut at the start when they no longer fit so the latest
// stay in view; the hint while there are none.
class SentDigits final : public QLabel {
public:
    using QLabel::QLabel;
    // Zero width lets the layout squeeze the label below the length of its text; with QLabel's own
    // hint a long run of digits would ask for more than the fixed header has.
    QSize minimumSizeHint() const override { return {0, kHeaderHeight}; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        const bool empty = text().isEmpty();
        const QFont f = empty ? ui::poppinsFont(QFont::Normal, ui::FontSize::f11)
                              : ui::systemFont(ui::FontSize::f17, QFont::Medium);
        p.setFont(f);
        p.setPen(empty ? ui::withOpacity(Qt::white, 0.7) : QColor(Qt::white));
        const QString shown = empty ? hint : QFontMetrics(f).elidedText(text(), Qt::ElideLeft, width());
        p.drawText(rect(), Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine, shown);
    }
};

} // namespace

QList<QStringList> DTMFPad::standardKeys()
{
    return {{QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3")},
            {QStringLiteral("4"), QStringLiteral("5"), QStringLiteral("6")},
            {QStringLiteral("7"), QStringLiteral("8"), QStringLiteral("9")},
            {QStringLiteral("*"), QStringLiteral("0"), QStringLiteral("#")}};
}

DTMFPad::DTMFPad(OperatorConsole &console, SIPManager *sip, QList<QStringList> keys, QWidget *parent)
    : QWidget(parent), m_console(console), m_sip(sip)
{
    setObjectName(QStringLiteral("dtmfPad"));
    setAccessibleName(QStringLiteral("Teclado de tonos"));
    auto *col = new QVBoxLayout(this);
    // Room around the card for its shadow.
    col->setContentsMargins(kInset + kShadowRoom, kInset + kShadowRoom / 2, kInset + kShadowRoom,
                            kInset + kShadowRoom + 4);
    col->setSpacing(kSpacing);

    auto *header = new QWidget(this);
    header->setFixedSize(kHeaderWidth, kHeaderHeight);
    auto *h = new QHBoxLayout(header);
    h->setContentsMargins({});
    h->setSpacing(ui::Space::s8);
    m_sent = new SentDigits(header);
    m_sent->setObjectName(QStringLiteral("dtmfSent"));
    h->addWidget(m_sent, 1);
    auto *close = new CallPanelButton(
        QSize(18, 18),
        [](QPainter &p, const QRectF &r, qreal lift) {
            const QColor c = CallPanelButton::lifted(ui::withOpacity(Qt::white, 0.6), lift);
            p.drawPixmap(r.topLeft(), ui::icon(QStringLiteral("xmark.circle.fill"), c, int(r.width()),
                                               p.device()->devicePixelRatioF()));
        },
        true, header);
    close->setObjectName(QStringLiteral("dtmfClose"));
    close->setToolTip(QStringLiteral("Cerrar el teclado de tonos (esc)"));
    close->setAccessibleName(QStringLiteral("Cerrar el teclado de tonos"));
    close->setFocusPolicy(Qt::TabFocus);
    ui::FocusRing::install(close, ui::RingShape::circle, ui::Radius::r9);
    OperatorConsole *c = &console;
    connect(close, &QAbstractButton::clicked, c, [c] { c->navigation().setDtmfPadOpen(false); });
    m_close = close;
    h->addWidget(close);
    col->addWidget(header, 0, Qt::AlignHCenter);

    for (const QStringList &row : keys) {
        auto *r = new QHBoxLayout;
        r->setSpacing(kSpacing);
        for (const QString &k : row) {
            auto *b = new CallPanelButton(
                kKey,
                [k](QPainter &p, const QRectF &rect, qreal lift) {
                    p.setRenderHint(QPainter::Antialiasing);
                    p.setPen(Qt::NoPen);
                    p.setBrush(CallPanelButton::lifted(ui::withOpacity(Qt::white, 0.12), lift));
                    p.drawRoundedRect(rect, ui::Radius::r8, ui::Radius::r8);
                    p.setFont(ui::systemFont(ui::FontSize::f18));
                    p.setPen(Qt::white);
                    p.drawText(rect, Qt::AlignCenter, k);
                },
                false, this);
            b->setObjectName(QStringLiteral("dtmfKey") + k);
            // The text is what key() looks up; the face is drawn from the captured k.
            b->setText(k);
            b->setAccessibleName(QStringLiteral("Tono ") + k);
            b->setFocusPolicy(Qt::TabFocus);
            ui::FocusRing::install(b, ui::RingShape::roundedRect, ui::Radius::r8);
            // Null without a softphone and cleared when the engine is destroyed, so a later click
            // can test it.
            QPointer<SIPManager> engine(sip);
            connect(b, &QAbstractButton::clicked, c, [c, engine, k] {
                // The engine logs a tone that could not go; the digit shows either way.
                if (engine)
                    engine->sendDTMF(k);
                c->ownCalls().appendDtmfSent(k);
            });
            m_keys.append(b);
            r->addWidget(b);
        }
        col->addLayout(r);
    }
    auto follow = [this] {
        m_sent->setText(m_console.ownCalls().dtmfSent());
        m_sent->update();
    };
    connect(&console.ownCalls(), &OwnCallController::dtmfSentChanged, this, follow);
    // Digits sent before this pad was built raise no new signal, so the header is filled once by
    // hand.
    follow();
    // Has to follow the last row, as the hint covers only what the layout holds; the host takes
    // its own fixed size from this one.
    setFixedSize(sizeHint());
}

// Gives the first button whose text matches exactly, or null for a text that is not among the
// constructor's keys, such as "A" with the standard ones.
QAbstractButton *DTMFPad::key(const QString &text) const
{
    for (QAbstractButton *b : m_keys) {
        if (b->text() == text)
            return b;
    }
    return nullptr;
}

// Reads the controller, not the label, so the digits come back whole even where the painted header
// has cut their start.
QString DTMFPad::headerText() const
{
    return m_console.ownCalls().dtmfSent().isEmpty() ? hint : m_console.ownCalls().dtmfSent();
}

void DTMFPad::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Takes the shadow room off again, which leaves the layout's content kInset inside the card on
    // all four sides.
    const QRectF card = QRectF(rect()).adjusted(kShadowRoom, kShadowRoom / 2, -kShadowRoom, -(kShadowRoom + 4));
    ui::paintSoftShadow(p, card, kRadius, ui::withOpacity(Qt::black, 0.3), 14, QPointF(0, 4));
    QLinearGradient g(card.topLeft(), card.bottomLeft());
    g.setColorAt(0, ui::Hue::graphite());
    g.setColorAt(1, ui::Hue::midnight());
    p.setPen(Qt::NoPen);
    p.setBrush(g);
    p.drawRoundedRect(card, kRadius, kRadius);
}

// -------------------------------------------------------------- DTMFPadHost

DTMFPadHost::DTMFPadHost(OperatorConsole &console, SIPManager *sip, QWidget *anchor, QWidget *parent)
    : QWidget(parent), m_console(console), m_sip(sip), m_anchor(anchor)
{
    setObjectName(QStringLiteral("dtmfPadHost"));
    setAttribute(Qt::WA_TranslucentBackground);
    connect(&console.navigation(), &ShellNavigation::dtmfPadOpenChanged, this, &DTMFPadHost::sync);
    if (sip)
        connect(sip, &SIPManager::activeCallChanged, this, &DTMFPadHost::sync);
    if (anchor)
        anchor->installEventFilter(this);
    // An explicit hide keeps Qt from showing this child along with its parent; sync() then shows
    // it if it is already wanted.
    hide();
    sync();
}

// Works from the current state, not from the signal that called it, so repeated calls do no harm.
// It leaves the open flag alone: a set flag without a call merely hides the host.
void DTMFPadHost::sync()
{
    const bool wanted = m_console.navigation().dtmfPadOpen() && m_console.ownCalls().ownSIPCallInProgress();
    if (!wanted) {
        hide();
        return;
    }
    // Built on first need and kept through later hides. One sizing is enough because the pad's
    // size is fixed.
    if (!m_pad) {
        m_pad = new DTMFPad(m_console, m_sip, DTMFPad::standardKeys(), this);
        setFixedSize(m_pad->size());
    }
    place();
    // Only a host that was out of sight fades in; a further signal while it is up just places it
    // again.
    if (!isVisible()) {
        show();
        raise();
        ui::fadeIn(this, 150);
    }
}

void DTMFPadHost::place()
{
    if (!m_anchor || !parentWidget())
        return;
    const QRect a(m_anchor->mapTo(parentWidget(), QPoint(0, 0)), m_anchor->size());
    // The card sits 20 from the edge and 8 above the bottom; the pad's
    // shadow room reaches past it.
    const int right = a.right() + 1 - 20 + 18;
    const int bottom = a.bottom() + 1 - 8 + 22;
    // The host may not reach below its parent, or its lower part would be clipped. If the parent
    // is also 600 high, 614 becomes 600 and the card ends at 578, 22 above the bottom instead of
    // 8.
    move(right - width(), std::min(bottom, parentWidget()->height()) - height());
    raise();
}

bool DTMFPadHost::eventFilter(QObject *watched, QEvent *event)
{
    // The corner is computed in the parent's coordinates, so a move of the anchor matters as much
    // as a resize. The event is passed on, not consumed.
    if (watched == m_anchor && (event->type() == QEvent::Resize || event->type() == QEvent::Move))
        place();
    return QWidget::eventFilter(watched, event);
}
