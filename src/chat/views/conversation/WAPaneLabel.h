#pragma once

#include <QColor>
#include <QFont>
#include <QString>
#include <QWidget>

// One line of text that shortens itself with "…" when its space is short
// (names and subtitles from data), painted in its own font and colour.
class WAPaneLabel final : public QWidget {
    Q_OBJECT

public:
    WAPaneLabel(const QFont &font, const QColor &color, QWidget *parent = nullptr);

    QString text() const { return m_text; }
    void setText(const QString &text);
    void setColor(const QColor &color);
    QColor color() const { return m_color; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_text;
    QFont m_font;
    QColor m_color;
};
