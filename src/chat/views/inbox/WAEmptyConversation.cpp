/*
 * Paints the welcome picture as one centred block, with a footer and a coloured bar fixed to the
 * bottom edge. paintEvent() first adds up the block's height to find where it starts, then walks y
 * down through emblem, title, body and legend by the same amounts. The legend is split into lines
 * by legendLines(), and entryWidth() and lineWidth() measure it for wrapping and centring. These
 * helpers and the drawing loop have to use the same gaps, or lines wrap wrongly and sit off
 * centre.
 */
#include "chat/views/inbox/WAEmptyConversation.h"

#include "ui/Icons.h"
#include "ui/Metrics.h"
#include "ui/Theme.h"

#include <QKeySequence>
#include <QPainter>
#include <QPainterPath>

namespace {

// The circle's diameter; the symbol of 58 inside it leaves 46 on each side.
constexpr int kEmblem = 150;
constexpr int kEmblemSymbol = 58;
// Between two entries of a line. It is counted when wrapping, when centring and when drawing.
constexpr int kLegendSpacing = 18;
constexpr int kBottomBar = 5;
constexpr int kFooterGap = 26;

QString title()
{
    return QStringLiteral("Conversaciones de tu centralita");
}
QString body()
{
    // One line break, so two lines: paintEvent() reserves exactly that height, and a third line
    // would run into the legend.
    return QStringLiteral("Atiende los chats de WhatsApp, SMS y chat web de tu empresa\n"
                          "desde este equipo, junto al panel de llamadas.");
}
QString footer()
{
    return QStringLiteral("Los mensajes se envían por la línea de WhatsApp Business de tu empresa");
}
QFont capFont()
{
    return ui::systemFont(ui::FontSize::f11_5, QFont::DemiBold);
}
QFont labelFont()
{
    return ui::systemFont(ui::FontSize::f12);
}

int entryWidth(const QString &key, const QString &text)
{
    const QFontMetrics cap(capFont());
    const QFontMetrics label(labelFont());
    // The key with padding on both sides of its cap, the gap after the cap, then the label;
    // paintEvent() advances x by the same parts.
    return cap.horizontalAdvance(key) + 2 * ui::Space::s6 + ui::Space::s6 + label.horizontalAdvance(text);
}

// The legend's entries on as few lines as `width` allows, each whole.
QList<QList<QPair<QString, QString>>> legendLines(int width)
{
    // Starts with one empty line, so last() has something to return from the first entry on.
    QList<QList<QPair<QString, QString>>> lines{{}};
    int used = 0;
    for (const auto &entry : WAEmptyConversation::legend()) {
        const int w = entryWidth(entry.first, entry.second);
        // An entry that is too wide for any line still gets one to itself, as an empty line
        // doesn't wrap. With a width of 300 and entries of 100, the second brings used to 218; the
        // third would need 218 + 18 + 100 = 336 and opens a new line.
        if (!lines.last().isEmpty() && used + kLegendSpacing + w > width) {
            lines.append(QList<QPair<QString, QString>>());
            used = 0;
        }
        used += (lines.last().isEmpty() ? 0 : kLegendSpacing) + w;
        lines.last().append(entry);
    }
    return lines;
}

int lineWidth(const QList<QPair<QString, QString>> &line)
{
    int w = 0;
    for (const auto &[key, text] : line)
        w += entryWidth(key, text);
    // One gap fewer than entries. The line must hold at least one, or the width comes out
    // negative; legendLines() sees to that as long as the legend isn't empty.
    return w + kLegendSpacing * int(line.size() - 1);
}

} // namespace

WAEmptyConversation::WAEmptyConversation(QWidget *parent)
    : QWidget(parent)
{
    // Qt no longer clears the background before painting, so paintEvent() has to cover the whole
    // widget itself, which its first fill does.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::NoFocus);
}

QList<QPair<QString, QString>> WAEmptyConversation::legend()
{
    // Native text follows the platform: Ctrl+N on Windows, the Command symbol with N on macOS,
    // where Qt maps CTRL to that key.
    const auto hint = [](QKeySequence k) { return k.toString(QKeySequence::NativeText); };
    return {{hint(QKeySequence(Qt::CTRL | Qt::Key_N)), QStringLiteral("Nuevo chat")},
            {hint(QKeySequence(Qt::CTRL | Qt::Key_F)), QStringLiteral("Buscar")},
            {QStringLiteral("↑ ↓"), QStringLiteral("Moverse por la lista")},
            {hint(QKeySequence(Qt::CTRL | Qt::Key_Tab)), QStringLiteral("Chat siguiente")}};
}

QSize WAEmptyConversation::minimumSizeHint() const
{
    // The picture never holds the pane open: it may be squeezed to any size, and paintEvent()
    // copes with the lack of room.
    return {0, 0};
}

void WAEmptyConversation::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(rect(), ui::WAPalette::panelFill());

    const QFont titleFont = ui::systemFont(ui::FontSize::f26, QFont::Light);
    const QFont bodyFont = ui::systemFont(ui::FontSize::f13_5);
    const QFontMetrics tm(titleFont);
    const QFontMetrics bm(bodyFont);
    const QFontMetrics cm(capFont());
    const QFontMetrics lm(labelFont());
    const int bodyHeight = 2 * bm.height();
    const int capHeight = cm.height() + 2 * ui::Space::s2;
    // Caps and labels are both centred in the taller of the two heights.
    const int legendHeight = std::max(capHeight, lm.height());
    // The legend wraps rather than running past the pane's sides.
    const auto lines = legendLines(width() - 2 * ui::Space::s24);
    const int legendBlock = int(lines.size()) * legendHeight + int(lines.size() - 1) * ui::Space::s8;
    const int gap = ui::Space::s18;
    // Has to match the steps y takes below, the extra s6 before the legend included; otherwise the
    // block is no longer centred.
    const int block = kEmblem + gap + tm.height() + gap + bodyHeight + gap + ui::Space::s6 + legendBlock;
    const int footerHeight = lm.height();
    // The two flexible spaces share what is left above the footer.
    const int free = std::max(0, height() - kBottomBar - kFooterGap - footerHeight - gap - block);
    // In a pane that is too short free is 0 and the block starts at the top edge, so the emblem
    // and title are the last to be lost.
    int y = free / 2;
    const qreal cx = width() / 2.0;

    // cx is fractional, so in a pane of odd width the circle is centred on the half pixel.
    const QRectF circle(cx - kEmblem / 2.0, y, kEmblem, kEmblem);
    ui::paintSoftShadow(p, circle, kEmblem / 2.0, QColor(0, 0, 0, 13), ui::Space::s10, QPointF(0, 3));
    p.setPen(Qt::NoPen);
    p.setBrush(ui::Color::surface());
    p.drawEllipse(circle);
    const qreal dpr = devicePixelRatioF();
    const QPixmap emblem =
        ui::icon(QStringLiteral("bubble.left.and.text.bubble.right.fill"), ui::WAPalette::green(), kEmblemSymbol, dpr);
    p.drawPixmap(QPointF(cx - kEmblemSymbol / 2.0, y + (kEmblem - kEmblemSymbol) / 2.0), emblem);
    y += kEmblem + gap;

    p.setFont(titleFont);
    p.setPen(ui::WAPalette::textPrimary());
    p.drawText(QRectF(0, y, width(), tm.height()), Qt::AlignHCenter | Qt::AlignTop, title());
    y += tm.height() + gap;

    p.setFont(bodyFont);
    p.setPen(ui::WAPalette::textSecondary());
    p.drawText(QRectF(0, y, width(), bodyHeight), Qt::AlignHCenter | Qt::AlignTop, body());
    y += bodyHeight + gap + ui::Space::s6;

    for (const auto &line : lines) {
        // Every line is centred by its own width, so a shorter last line stays in the middle.
        qreal x = cx - lineWidth(line) / 2.0;
        for (const auto &[key, label] : line) {
            const int capWidth = cm.horizontalAdvance(key) + 2 * ui::Space::s6;
            const QRectF cap(x, y + (legendHeight - capHeight) / 2.0, capWidth, capHeight);
            p.setBrush(ui::Color::surface());
            p.setPen(QPen(ui::WAPalette::keyCapStroke(), 0.6));
            p.drawRoundedRect(cap, ui::Radius::r5, ui::Radius::r5);
            p.setFont(capFont());
            p.setPen(ui::WAPalette::textPrimary());
            p.drawText(cap, Qt::AlignCenter, key);
            x += capWidth + ui::Space::s6;
            p.setFont(labelFont());
            p.setPen(ui::WAPalette::textSecondary());
            const int labelWidth = lm.horizontalAdvance(label);
            // The spare pixel only widens the box the label is drawn in; x moves on by labelWidth
            // alone, so the spacing still agrees with entryWidth().
            p.drawText(QRectF(x, y, labelWidth + 1, legendHeight), Qt::AlignLeft | Qt::AlignVCenter, label);
            x += labelWidth + kLegendSpacing;
        }
        y += legendHeight + ui::Space::s8;
    }

    // The footer near the bottom, over the green bar.
    const int footerY = height() - kBottomBar - kFooterGap - footerHeight;
    // Lock, gap and text are centred together as one piece. The footer is placed from the bottom
    // edge and doesn't depend on where y ended.
    const int footerWidth = ui::Size::icon10 + ui::Space::s5 + lm.horizontalAdvance(footer());
    const qreal fx = cx - footerWidth / 2.0;
    p.drawPixmap(QPointF(fx, footerY + (footerHeight - ui::Size::icon10) / 2.0),
                 ui::icon(QStringLiteral("lock.fill"), ui::WAPalette::textTertiary(), ui::Size::icon10, dpr));
    p.setFont(labelFont());
    p.setPen(ui::WAPalette::textTertiary());
    p.drawText(QPointF(fx + ui::Size::icon10 + ui::Space::s5, footerY + lm.ascent()), footer());
    // Painted last, so the bar covers whatever reaches the bottom edge in a low pane.
    p.fillRect(QRect(0, height() - kBottomBar, width(), kBottomBar), ui::WAPalette::green());
}
