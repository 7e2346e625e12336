/*
 * Measures and paints a column of disc, title and wrapped subtitle, centred in the widget. The
 * height reported to the layout and the painting both use subtitleWidth() and subtitleHeight(), so
 * the text wraps as it was measured. Text measurements are kept in mutable members filled on first
 * use, and setContent() has to drop them when the content changes.
 */
#include "ui/views/EmptyStateView.h"

#include "ui/Icons.h"
#include "ui/Metrics.h"
#include "ui/Theme.h"

#include <QPainter>

namespace {
constexpr int kPad = ui::Space::s40;
constexpr int kDisc = 64;
constexpr int kGlyph = ui::Size::icon26;
constexpr int kGap = ui::Space::s14;
constexpr int kTextGap = ui::Space::s6;
constexpr int kMinText = 160;
constexpr int kMaxText = 340;
constexpr int kTextFlags = Qt::AlignHCenter | Qt::TextWordWrap;

const QFont &titleFont()
{
    return ui::Font::semibold16();
}
const QFont &subtitleFont()
{
    return ui::Font::regular13();
}
} // namespace

EmptyStateView::EmptyStateView(const QString &icon, const QString &title, const QString &subtitle, QWidget *parent)
    : QWidget(parent)
    , m_icon(icon)
    , m_title(title)
    , m_subtitle(subtitle)
{
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
}

void EmptyStateView::setContent(const QString &icon, const QString &title, const QString &subtitle)
{
    if (icon == m_icon && title == m_title && subtitle == m_subtitle)
        return;
    m_icon = icon;
    m_title = title;
    m_subtitle = subtitle;
    // -1 means not measured yet; 0 is a valid width for an empty text.
    m_titleWidth = -1;
    m_subtitleNatural = -1;
    m_subtitleHeights.clear();
    updateGeometry();
    update();
}

qreal EmptyStateView::subtitleWidth(int available) const
{
    if (m_subtitleNatural < 0)
        m_subtitleNatural = QFontMetrics(subtitleFont()).horizontalAdvance(m_subtitle);
    // With ample room, a natural width of 200 gives 201, 500 gives 340 and 50 gives 160. The lower
    // bound holds even when less room is available.
    return std::clamp(std::min(m_subtitleNatural + 1, available - 2 * kPad), kMinText, kMaxText);
}

QRectF EmptyStateView::subtitleRect(qreal width) const
{
    // The height of 10000 leaves the wrapping to be decided by the width alone.
    return QFontMetricsF(subtitleFont()).boundingRect(QRectF(0, 0, width, 10000), kTextFlags, m_subtitle);
}

qreal EmptyStateView::subtitleHeight(qreal width) const
{
    // The widths are whole points between kMinText and kMaxText.
    const int key = qRound(width);
    auto it = m_subtitleHeights.constFind(key);
    if (it == m_subtitleHeights.constEnd())
        it = m_subtitleHeights.insert(key, subtitleRect(width).height());
    return *it;
}

int EmptyStateView::heightForWidth(int width) const
{
    const qreal sub = subtitleHeight(subtitleWidth(width));
    // Rounded up so that a fractional font height is not cut off.
    return qCeil(2 * kPad + kDisc + kGap + QFontMetricsF(titleFont()).height() + kTextGap + sub);
}

QSize EmptyStateView::sizeHint() const
{
    if (m_titleWidth < 0)
        m_titleWidth = QFontMetrics(titleFont()).horizontalAdvance(m_title);
    // The title is drawn on a single line, so one wider than kMaxText widens the hint.
    const int w = std::max<int>(kMaxText, m_titleWidth) + 2 * kPad;
    return {w, heightForWidth(w)};
}

void EmptyStateView::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal total = heightForWidth(width()) - 2 * kPad;
    // Spare height is split evenly: 500 with 200 of content starts at 150, as long as that is at
    // least kPad.
    qreal y = std::max<qreal>(kPad, (height() - total) / 2.0);
    const qreal cx = width() / 2.0;

    p.setPen(Qt::NoPen);
    p.setBrush(ui::withOpacity(ui::Color::brand(), 0.08));
    p.drawEllipse(QRectF(cx - kDisc / 2.0, y, kDisc, kDisc));
    const QPixmap glyph = ui::icon(m_icon, ui::withOpacity(ui::Color::brand(), 0.75), kGlyph, devicePixelRatioF());
    p.drawPixmap(QPointF(cx - kGlyph / 2.0, y + (kDisc - kGlyph) / 2.0), glyph);
    // From here y advances by the same parts heightForWidth() adds up; a changed gap has to change
    // in both.
    y += kDisc + kGap;

    p.setFont(titleFont());
    p.setPen(ui::Color::textPrimary());
    const qreal th = QFontMetricsF(titleFont()).height();
    p.drawText(QRectF(0, y, width(), th), Qt::AlignHCenter | Qt::TextSingleLine, m_title);
    y += th + kTextGap;

    const qreal sw = subtitleWidth(width());
    p.setFont(subtitleFont());
    p.setPen(ui::Color::textSecondary());
    p.drawText(QRectF(cx - sw / 2.0, y, sw, subtitleHeight(sw) + 1), kTextFlags, m_subtitle);
}
