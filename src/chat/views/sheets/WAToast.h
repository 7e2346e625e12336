#pragma once

#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

// A short message over the screen; it clears its text 2.8 s after showing it.
class WAToast final : public QWidget {
    Q_OBJECT

public:
    explicit WAToast(QWidget *parent = nullptr);

    const std::optional<QString> &text() const { return m_text; }
    // The host sets the text; the toast only ever clears it.
    void setText(const std::optional<QString> &text);

Q_SIGNALS:
    void textChanged(const std::optional<QString> &text);

private:
    std::optional<QString> m_text;
};
