#pragma once

#include <QColor>
#include <QWidget>

// One symbol of the icon table at a fixed logical size, drawn at the pixel
// ratio of the screen the widget is on (sharp at scale 2, unlike a QLabel
// holding a pixmap made once).
class SymbolView final : public QWidget {
    Q_OBJECT
public:
    SymbolView(const QString &symbol, const QColor &color, int size, QWidget *parent = nullptr);

    QString symbol() const { return m_symbol; }
    QColor color() const { return m_color; }
    void setSymbol(const QString &symbol);
    void setColor(const QColor &color);

    QSize sizeHint() const override { return {m_size, m_size}; }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_symbol;
    QColor m_color;
    int m_size;
};
