#pragma once

#include <QPixmap>
#include <QPointF>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>

// The chat's background: faint symbols over the wallpaper colour, the same
// pattern for the same size. Clicks go through to what lies under it.
class WAWallpaper final : public QWidget {
    Q_OBJECT

public:
    explicit WAWallpaper(QWidget *parent = nullptr);

    // The 14 symbols, in the order the tiles take them.
    static const QStringList &symbols();

    // One tile: where its symbol's centre goes, which symbol, turned how far (degrees).
    struct Tile {
        QPointF centre;
        QString symbol;
        int degrees = 0;
    };
    // Every tile of a `size` canvas, row by row.
    static void forEachTile(QSizeF size, const std::function<void(const Tile &)> &visit);
    static void paint(QPainter &painter, QSizeF size, qreal devicePixelRatio);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    QPixmap m_cache;
};
