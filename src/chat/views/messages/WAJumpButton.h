#pragma once

#include <QAbstractButton>

// The round button that jumps to the last message, with the count of what
// arrived while the agent read older messages.
class WAJumpButton final : public QAbstractButton {
    Q_OBJECT

public:
    static constexpr int diameter = 36;

    explicit WAJumpButton(QWidget *parent = nullptr);

    int count() const { return m_count; }
    void setCount(int count);
    // Comes in growing from its centre and fading in, and leaves the same way back.
    void setShown(bool shown);
    bool isShown() const { return m_shown; }
    // How large it is drawn: next to 0 hidden … 1 fully in.
    qreal scale() const;

    static constexpr int transitionMs = 200;

protected:
    void paintEvent(QPaintEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    int m_count = 0;
    bool m_keyboardFocus = false;
    bool m_shown = false;
};
