#pragma once

#include <QWidget>

class OperatorConsole;
class PanelSearchModel;
class PlainButton;
class QLabel;
class QLineEdit;

// The panel's search box, bound to the console's search model: every
// keystroke goes to the model at once. Clear button while there is text,
// the Ctrl+F hint while there is none; Escape empties it and gives the
// focus up (to whoever takes keysLeft); the console's search-focus request
// puts the caret in it.
class PanelSearchField final : public QWidget {
    Q_OBJECT
public:
    static inline const QString placeholder = QStringLiteral("Buscar persona, extensión o nota");
    // In a field too narrow for the whole prompt.
    static inline const QString shortPlaceholder = QStringLiteral("Buscar…");

    PanelSearchField(PanelSearchModel &search, OperatorConsole *console, QWidget *parent = nullptr);

    QLineEdit *lineEdit() const { return m_edit; }
    PlainButton *clearButton() const { return m_clear; }
    QLabel *shortcutHint() const { return m_hint; }
    bool isFocused() const { return m_focused; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

Q_SIGNALS:
    // Escape gave the keys up.
    void keysLeft();

protected:
    void paintEvent(QPaintEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void follow();
    void setFocused(bool focused);

    PanelSearchModel &m_search;
    QLineEdit *m_edit;
    PlainButton *m_clear;
    QLabel *m_hint;
    bool m_focused = false;
};
