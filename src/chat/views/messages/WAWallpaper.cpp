/*
 * Draws a staggered pattern of small turned symbols behind the chat. forEachTile works out place,
 * symbol and turn from the size alone, paint draws them over the background colour, and paintEvent
 * keeps the result in m_cache, from which it copies the exposed part.
 */
#include "chat/views/messages/WAWallpaper.h"

#include "ui/Icons.h"
#include "ui/Metrics.h"
#include "ui/Theme.h"

#include <QPainter>
#include <QPaintEvent>

namespace {

constexpr qreal kStep = 52;
constexpr int kSymbolSize = ui::Size::icon16;

} // namespace

WAWallpaper::WAWallpaper(QWidget *parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // Qt no longer clears the area before a paint event, so paint must fill all of it before
    // drawing symbols.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

const QStringList &WAWallpaper::symbols()
{
    static const QStringList names{
        QStringLiteral("phone"),       QStringLiteral("message"),      QStringLiteral("heart"),
        QStringLiteral("camera"),      QStringLiteral("music.note"),   QStringLiteral("star"),
        QStringLiteral("bubble.left"), QStringLiteral("paperplane"),   QStringLiteral("face.smiling"),
        QStringLiteral("gift"),        QStringLiteral("cup.and.saucer"), QStringLiteral("leaf"),
        QStringLiteral("moon"),        QStringLiteral("bell"),
    };
    return names;
}

void WAWallpaper::forEachTile(QSizeF size, const std::function<void(const Tile &)> &visit)
{
    const QStringList &names = symbols();
    int d = 0;
    int row = 0;
    // Runs one step past the edges so that symbols cut by them are drawn too: a height of 100
    // gives rows at 10, 62 and 114.
    for (qreal y = 10; y < size.height() + kStep; y += kStep, ++row) {
        // Odd rows start half a step (26) further right. `d` runs on across rows, and the turn
        // stays within -25 to 24 degrees: tile 0 gets -25, tile 1 gets 12, tile 3 gets -14.
        for (qreal x = row % 2 == 0 ? 10 : 36; x < size.width() + kStep; x += kStep, ++d)
            visit(Tile{QPointF(x, y), names.at(d % names.size()), (d * 37) % 50 - 25});
    }
}

void WAWallpaper::paint(QPainter &painter, QSizeF size, qreal devicePixelRatio)
{
    painter.fillRect(QRectF(QPointF(0, 0), size), ui::WAPalette::wallpaper());
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QColor tint = ui::WAPalette::wallpaperSymbol();
    forEachTile(size, [&](const Tile &tile) {
        const QPixmap symbol = ui::icon(tile.symbol, tint, kSymbolSize, devicePixelRatio);
        // Skips this tile only; the others are still drawn.
        if (symbol.isNull())
            return;
        painter.save();
        painter.translate(tile.centre);
        painter.rotate(tile.degrees);
        // The origin now lies at the tile's centre, so the symbol turns about its own middle.
        painter.drawPixmap(QPointF(-kSymbolSize / 2.0, -kSymbolSize / 2.0), symbol);
        painter.restore();
    });
}

void WAWallpaper::resizeEvent(QResizeEvent *event)
{
    m_cache = {};
    QWidget::resizeEvent(event);
}

void WAWallpaper::paintEvent(QPaintEvent *event)
{
    // The pattern is fixed for a size: drawn once, then copied.
    const qreal ratio = devicePixelRatioF();
    // The size test also catches a new pixel ratio, as when the window moves to another screen
    // without a resize.
    if (m_cache.isNull() || m_cache.size() != size() * ratio) {
        m_cache = QPixmap(size() * ratio);
        m_cache.setDevicePixelRatio(ratio);
        QPainter p(&m_cache);
        paint(p, QSizeF(size()), ratio);
    }
    QPainter p(this);
    // The source rectangle counts the pixmap's own pixels, hence the ratio: at 2, an exposed 100 x
    // 50 at (10, 20) is read as 200 x 100 at (20, 40).
    p.drawPixmap(event->rect(), m_cache, QRectF(QPointF(event->rect().topLeft()) * ratio,
                                                QSizeF(event->rect().size()) * ratio));
}
