#pragma once

#include <QColor>
#include <QWidget>

class QLineEdit;
class PlainButton;
namespace ui {
class Fader;
}

// A search box: magnifier, a plain text field with a prompt, and a clear
// button while there is text. White with a brand border while focused.
class SearchField final : public QWidget {
    Q_OBJECT
public:
    // The box, the text and the symbols; the defaults are the kit's.
    struct Look {
        QColor fill;
        QColor text;
        QColor symbol;
        Look();
    };
    explicit SearchField(const QString &prompt, QWidget *parent = nullptr);
    SearchField(const QString &prompt, const Look &look, QWidget *parent = nullptr);

    QString text() const;
    void setText(const QString &text);
    QString prompt() const;
    bool isFocused() const { return m_focused; }
    // Gives the keyboard focus to the text field, or takes it away.
    void setFocused(bool focused);

    QLineEdit *lineEdit() const { return m_edit; }
    PlainButton *clearButton() const { return m_clear; }

    QSize sizeHint() const override;

Q_SIGNALS:
    void textChanged(const QString &text);
    void focusedChanged(bool focused);

protected:
    void paintEvent(QPaintEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void updateFocus();

    Look m_look;
    QLineEdit *m_edit;
    PlainButton *m_clear;
    ui::Fader *m_focusFade;
    bool m_focused = false;
};
