#pragma once

#include <QColor>
#include <QWidget>

// A symbol on a faint tile of its colour: a rounded square (tile) or a
// circle, `size` logical pixels across.
class IconTile final : public QWidget {
    Q_OBJECT
public:
    enum class Shape { tile, circle };
    IconTile(const QString &icon, const QColor &color, int size, Shape shape = Shape::tile, QWidget *parent = nullptr);

    QString iconName() const { return m_icon; }
    Shape shape() const { return m_shape; }
    // 0.45 of the size for a tile, 0.42 for a circle.
    int glyphSize() const;

    QSize sizeHint() const override { return {m_size, m_size}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_icon;
    QColor m_color;
    int m_size;
    Shape m_shape;
};

// The circular variant under its own name.
inline IconTile *makeIconCircle(const QString &icon, const QColor &color, int size, QWidget *parent = nullptr)
{
    return new IconTile(icon, color, size, IconTile::Shape::circle, parent);
}
