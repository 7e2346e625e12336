#pragma once

#include "platform/Clock.h"

#include <QString>
#include <QWidget>

#include <chrono>
#include <functional>
#include <optional>

class Clock;

// A short message over the screen; it clears its text 2.8 s after showing it.
class WAToast final : public QWidget {
    Q_OBJECT

public:
    static constexpr std::chrono::milliseconds lifetime{2800};

    explicit WAToast(QWidget *parent = nullptr);

    const std::optional<QString> &text() const { return m_text; }
    // The host sets the text; the toast only ever clears it.
    void setText(const std::optional<QString> &text);
    // The clock of the 2.8 s; needed once a text is shown.
    void setClock(Clock *clock);
    // A wait for the text shown is running.
    bool isCounting() const { return !m_wait.isNull(); }

    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

Q_SIGNALS:
    void textChanged(const std::optional<QString> &text);

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void startWait();
    void stopWait();
    QRectF textRect(int width) const;
    int textWidthFor(int width) const;

    std::optional<QString> m_text;
    // What is painted: the last text, kept while it fades out.
    QString m_painted;
    Clock *m_clock = nullptr;
    TimerHandle m_wait;
};
