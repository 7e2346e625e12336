/*
 * Paints a translucent sheet with a dashed frame and, centred in it, a symbol, the title and a
 * fixed note on the limits. The title is the only state; changing it asks for a repaint, and each
 * paint lays everything out afresh from the widget's present size.
 */
#include "chat/views/messages/WADropOverlay.h"

#include "ui/Icons.h"
#include "ui/Metrics.h"
#include "ui/Theme.h"

#include <QFontMetricsF>
#include <QPainter>

WADropOverlay::WADropOverlay(QWidget *parent)
    : QWidget(parent)
{
    // Without this the overlay would take the mouse events meant for what lies beneath it.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void WADropOverlay::setTitle(const QString &title)
{
    if (title == m_title)
        return;
    m_title = title;
    update();
}

void WADropOverlay::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(ui::Space::s16, ui::Space::s16, -ui::Space::s16,
                                               -ui::Space::s16);
    QPen dash(ui::WAPalette::teal(), 2.5);
    // Qt measures dashes in pen widths, hence the division: 9 px drawn, 6 px open.
    dash.setDashPattern({9 / 2.5, 6 / 2.5});
    dash.setMiterLimit(10);
    p.setPen(dash);
    p.setBrush(ui::withOpacity(Qt::white, 0.82));
    // Half the pen's width inwards, so the whole stroke stays within the box.
    p.drawRoundedRect(box.adjusted(1.25, 1.25, -1.25, -1.25), ui::Radius::r14, ui::Radius::r14);

    const QFont titleFont = ui::systemFont(ui::FontSize::f15, QFont::DemiBold);
    const QFont noteFont = ui::systemFont(ui::FontSize::f12);
    const QString note = QStringLiteral("Fotos, vídeos y documentos (máx. 16 MB)");
    const qreal titleH = QFontMetricsF(titleFont).height();
    const qreal noteH = QFontMetricsF(noteFont).height();
    const int symbol = ui::Size::icon40;
    // The stack's full height, gaps included; it must match the steps that move y below, or the
    // group leaves the centre.
    const qreal total = symbol + ui::Space::s8 + titleH + ui::Space::s8 + noteH;
    qreal y = box.center().y() - total / 2;
    p.drawPixmap(QPointF(box.center().x() - symbol / 2.0, y),
                 ui::icon(QStringLiteral("paperclip.circle.fill"), ui::WAPalette::teal(), symbol,
                          devicePixelRatioF()));
    y += symbol + ui::Space::s8;
    p.setFont(titleFont);
    p.setPen(ui::WAPalette::textPrimary());
    p.drawText(QRectF(box.left(), y, box.width(), titleH), Qt::AlignCenter, m_title);
    y += titleH + ui::Space::s8;
    p.setFont(noteFont);
    p.setPen(ui::WAPalette::textSecondary());
    p.drawText(QRectF(box.left(), y, box.width(), noteH), Qt::AlignCenter, note);
}
