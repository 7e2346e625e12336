/*
 * Paints a capsule button whose width depends on two things, the compact flag and the unread
 * count. Both setters ignore an unchanged value, otherwise they ask for new geometry and a
 * repaint. widthFor() adds up the same parts that paintEvent() lays out, glyph, title and badge,
 * so a change to one has to be made in the other or the content no longer fits the padding. The
 * hover strength comes from a fader that the enter and leave events switch.
 */
#include "calls/views/CallHistoryTranscriptsButton.h"

#include "ui/Icons.h"
#include "ui/Metrics.h"
#include "ui/Theme.h"
#include "ui/views/KitSupport.h"

#include <QPainter>

namespace {

constexpr int kGap = ui::Space::s5;
constexpr int kGlyph = ui::Size::icon13;
constexpr int kPad = ui::Space::s12;
constexpr qreal kBadgeScale = 0.85;

const QString title = QStringLiteral("Transcripciones");

QFont labelFont()
{
    return ui::poppinsFont(QFont::DemiBold, ui::FontSize::f12);
}

QFont badgeFont()
{
    QFont f = ui::systemFont(ui::FontSize::f10_5 * kBadgeScale, QFont::Bold);
    return ui::withTabularDigits(f);
}

} // namespace

CallHistoryTranscriptsButton::CallHistoryTranscriptsButton(QWidget *parent)
    : QAbstractButton(parent), m_hover(new ui::Fader(this))
{
    setText(title);
    setToolTip(QStringLiteral("Transcripciones de llamadas"));
    setAccessibleName(title);
    // Tab reaches the button, while a click leaves the keyboard focus where it was.
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    ui::setPointerCursor(this);
    ui::FocusRing::install(this, ui::RingShape::capsule);
}

void CallHistoryTranscriptsButton::setCompact(bool compact)
{
    if (m_compact == compact)
        return;
    m_compact = compact;
    updateGeometry();
    update();
}

void CallHistoryTranscriptsButton::setUnread(int count)
{
    if (m_unread == count)
        return;
    m_unread = count;
    setAccessibleDescription(count > 0 ? QString::number(count) + QStringLiteral(" sin leer") : QString());
    updateGeometry();
    update();
}

QString CallHistoryTranscriptsButton::badgeText() const
{
    // Zero or a negative count gives no text, which badgeWidth() turns into width 0 and
    // paintEvent() into no badge.
    if (m_unread < 1)
        return {};
    return m_unread >= 100 ? QStringLiteral("99+") : QString::number(m_unread);
}

int CallHistoryTranscriptsButton::badgeWidth() const
{
    const QString text = badgeText();
    if (text.isEmpty())
        return 0;
    // From two digits on, side padding is added: 10 * 0.85 = 8.5, rounded to 9, so a 13 px text
    // gives 22. A narrow single digit gets the minimum, 18 * 0.85 = 15.3, rounded to 15, close to
    // the pill's height and so nearly a circle.
    const int inner = QFontMetrics(badgeFont()).horizontalAdvance(text) + (m_unread > 9 ? qRound(10 * kBadgeScale) : 0);
    return std::max(qRound(18 * kBadgeScale), inner);
}

// Takes the variant as an argument, so the container can measure the full width while the button
// is compact, without switching it.
int CallHistoryTranscriptsButton::widthFor(bool compact) const
{
    int w = kGlyph;
    if (!compact)
        w += kGap + QFontMetrics(labelFont()).horizontalAdvance(title);
    if (const int b = badgeWidth())
        w += kGap + b;
    return w + 2 * (compact ? ui::Space::s9 : kPad);
}

QSize CallHistoryTranscriptsButton::sizeHint() const
{
    return {widthFor(m_compact), ui::Size::buttonHeight};
}

void CallHistoryTranscriptsButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setOpacity(ui::enabledOpacity(this));
    const QRectF r(rect());
    if (isDown())
        ui::scaleAbout(p, r, 0.97);
    const QColor tint = ui::Color::brand();
    p.setPen(Qt::NoPen);
    p.setBrush(ui::withOpacity(tint, ui::mix(0.10, 0.16, m_hover->value())));
    p.drawPath(ui::capsulePath(r));

    const int textWidth = m_compact ? 0 : QFontMetrics(labelFont()).horizontalAdvance(title);
    const int badge = badgeWidth();
    // Gaps count only for parts that are present, which keeps the group centred with or without
    // title and badge.
    const qreal group = kGlyph + (textWidth ? kGap + textWidth : 0) + (badge ? kGap + badge : 0);
    qreal x = r.center().x() - group / 2;
    p.drawPixmap(QPointF(qRound(x), qRound(r.center().y() - kGlyph / 2.0)),
                 ui::icon(QStringLiteral("waveform"), tint, kGlyph, devicePixelRatioF()));
    x += kGlyph;
    if (textWidth) {
        x += kGap;
        p.setFont(labelFont());
        p.setPen(tint);
        p.drawText(QRectF(x, r.top(), textWidth + 1, r.height()), Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine,
                   title);
        x += textWidth;
    }
    if (badge) {
        x += kGap;
        const qreal h = 18 * kBadgeScale;
        const QRectF pill(x, r.center().y() - h / 2, badge, h);
        p.setPen(Qt::NoPen);
        p.setBrush(ui::Color::alert());
        p.drawPath(ui::capsulePath(pill));
        p.setFont(badgeFont());
        p.setPen(Qt::white);
        p.drawText(pill, Qt::AlignCenter | Qt::TextSingleLine, badgeText());
    }
}

void CallHistoryTranscriptsButton::enterEvent(QEnterEvent *event)
{
    // A disabled button does not light up under the pointer.
    m_hover->setOn(isEnabled());
    QAbstractButton::enterEvent(event);
}

void CallHistoryTranscriptsButton::leaveEvent(QEvent *event)
{
    m_hover->setOn(false);
    QAbstractButton::leaveEvent(event);
}
