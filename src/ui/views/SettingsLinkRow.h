#pragma once

#include <QAbstractButton>
#include <QColor>

#include <optional>

class SettingsRow;

// A clickable settings row ending in a chevron; the whole row is the click
// area and is highlighted (square corners) under the pointer.
class SettingsLinkRow final : public QAbstractButton {
    Q_OBJECT
public:
    SettingsLinkRow(const QString &icon, const QColor &color, const QString &title,
                    const std::optional<QString> &subtitle = std::nullopt, QWidget *parent = nullptr);

    SettingsRow *row() const { return m_row; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    SettingsRow *m_row;
};
