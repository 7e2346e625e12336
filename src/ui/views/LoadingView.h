/*
 * A widget with a message set once and a spinner whose looping animation updates the angle that
 * painting reads.
 */
#pragma once

#include <QVariantAnimation>
#include <QWidget>

// A brand-tinted spinner above a message.
class LoadingView final : public QWidget {
    Q_OBJECT
public:
    explicit LoadingView(const QString &message, QWidget *parent = nullptr);
    QString message() const { return m_message; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    QString m_message;
    QVariantAnimation m_spin;
    // Degrees into the current turn, 0 to 360, written by m_spin.
    qreal m_angle = 0;
};
