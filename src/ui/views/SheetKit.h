#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QFont>
#include <QString>
#include <QWidget>

class QDialog;
class QLabel;
class QLineEdit;

// Pieces of sheets and panels built from ordinary widgets: plain labels,
// fields, a clickable row whose content is other widgets, a text cut after a
// number of lines and an emblem.
namespace ui {

// A label that shows its text as written, in `font` and `color`.
QLabel *plainLabel(const QString &text, const QFont &font, const QColor &color, QWidget *parent);
void setTextColor(QWidget *widget, const QColor &color);
void setFill(QWidget *widget, const QColor &color);
// A text field with a rounded hairline border in `border` that turns the
// brand colour while it has the focus; its text in `text`.
QLineEdit *textField(const QString &placeholder, const QColor &border, const QColor &text, QWidget *parent);
QString textFieldStyle(const QColor &border, const QColor &text);
// A sheet of the window: modal to it, white, without the window's own margins.
void makeSheet(QDialog *dialog, const QString &title);

} // namespace ui

// A button whose face is a layout of ordinary widgets (which take no
// clicks): the whole rectangle is clickable, Return and Space press it, the
// pointer highlights it, and the keyboard focus draws the kit's ring.
class RowButton final : public QAbstractButton {
    Q_OBJECT
public:
    struct Look {
        QColor fill = Qt::transparent;
        QColor border = Qt::transparent;
        QColor hover;
        qreal radius = 0;
    };
    explicit RowButton(Look look, QWidget *parent = nullptr);

    // Makes the children of the face transparent to the mouse; call after
    // filling the layout.
    void sealContent();

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    Look m_look;
    bool m_hover = false;
};

// A wrapped text shown in at most `lines` lines, the last one cut with "…".
class ClampedText final : public QWidget {
    Q_OBJECT
public:
    ClampedText(const QString &text, const QFont &font, const QColor &color, int lines, QWidget *parent = nullptr);

    QString text() const { return m_text; }
    void setText(const QString &text);
    // The lines as painted at the current width.
    QStringList shownLines() const { return linesFor(width()); }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QStringList linesFor(int width) const;

    QString m_text;
    QFont m_font;
    QColor m_color;
    int m_lines;
};

// A disc of one colour with a white symbol on it (a sheet's emblem).
class Emblem final : public QWidget {
    Q_OBJECT
public:
    Emblem(const QString &symbol, const QColor &fill, int size, int glyph, QWidget *parent = nullptr);

    QSize sizeHint() const override { return {m_size, m_size}; }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_symbol;
    QColor m_fill;
    int m_size;
    int m_glyph;
};
