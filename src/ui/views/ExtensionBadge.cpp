/*
 * Paints a capsule with a white dot and the extension, its fill fading between two colours when
 * registration changes. m_registered is the state asked for, while m_greenness is what is
 * currently shown; setRegistered() animates the second towards the first. The dot and padding
 * choices appear in both sizeHint() and paintEvent(), so they have to change together.
 */
#include "ui/views/ExtensionBadge.h"

#include "ui/Metrics.h"
#include "ui/Theme.h"
#include "ui/views/KitSupport.h"

#include <QPainter>

ExtensionBadge::ExtensionBadge(const QString &ext, bool isRegistered, bool compact, QWidget *parent)
    : QWidget(parent)
    , m_ext(ext)
    , m_registered(isRegistered)
    , m_compact(compact)
    , m_greenness(isRegistered ? 1.0 : 0.0)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    m_fade.setDuration(200);
    m_fade.setEasingCurve(QEasingCurve::InOutQuad);
    connect(&m_fade, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        m_greenness = v.toReal();
        update();
    });
}

void ExtensionBadge::setRegistered(bool registered)
{
    if (registered == m_registered)
        return;
    m_registered = registered;
    const qreal end = registered ? 1.0 : 0.0;
    // A fade still running would overwrite the value set directly below.
    m_fade.stop();
    if (!ui::animationsEnabled() || !isVisible()) {
        m_greenness = end;
        update();
        return;
    }
    // Starting from the shown value avoids a jump: a reversal at 0.4 fades from 0.4 to 0, again
    // over the full 200 ms.
    m_fade.setStartValue(m_greenness);
    m_fade.setEndValue(end);
    m_fade.start();
}

void ExtensionBadge::setExt(const QString &ext)
{
    m_ext = ext;
    // The size policy is fixed, so the layout must ask for the new hint before the badge can fit a
    // longer text.
    updateGeometry();
    update();
}

QColor ExtensionBadge::fillColor() const
{
    return ui::mix(ui::Color::alert(), ui::Color::success(), m_greenness);
}

QFont ExtensionBadge::numberFont() const
{
    // Digits of equal width keep badges with equally many digits the same size.
    return ui::withTabularDigits(ui::systemFont(m_compact ? ui::FontSize::f11 : ui::FontSize::f12_5, QFont::Bold));
}

QSize ExtensionBadge::sizeHint() const
{
    const int dot = m_compact ? 5 : 6;
    const QFontMetrics fm(numberFont());
    const int padX = m_compact ? ui::Space::s8 : ui::Space::s10;
    const int padY = m_compact ? ui::Space::s3 : ui::Space::s4;
    return {padX * 2 + dot + ui::Space::s5 + fm.horizontalAdvance(m_ext), padY * 2 + fm.height()};
}

void ExtensionBadge::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r(rect());
    p.setPen(Qt::NoPen);
    p.setBrush(fillColor());
    p.drawPath(ui::capsulePath(r));
    const qreal dot = m_compact ? 5 : 6;
    const qreal padX = m_compact ? ui::Space::s8 : ui::Space::s10;
    p.setBrush(Qt::white);
    p.drawEllipse(QRectF(padX, (height() - dot) / 2.0, dot, dot));
    p.setPen(Qt::white);
    p.setFont(numberFont());
    // The rectangle runs past the right edge, but with left alignment only its left side places
    // the text.
    p.drawText(QRectF(padX + dot + ui::Space::s5, 0, width(), height()),
               Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine,
               m_ext);
}
