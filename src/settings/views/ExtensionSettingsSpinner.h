#pragma once

#include <QColor>
#include <QVariantAnimation>
#include <QWidget>

// The small progress indicator of the extension screens: an arc turning
// while shown.
class ExtensionSettingsSpinner final : public QWidget {
    Q_OBJECT

public:
    explicit ExtensionSettingsSpinner(const QColor &color, int size = 16, QWidget *parent = nullptr);

    QSize sizeHint() const override { return {m_size, m_size}; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    QColor m_color;
    int m_size;
    QVariantAnimation m_spin;
    qreal m_angle = 0;
};
