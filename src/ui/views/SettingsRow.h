#pragma once

#include "ui/Theme.h"

#include <QColor>
#include <QWidget>

#include <optional>

class QLabel;

// A settings line: icon tile, title, optional wrapping subtitle and a
// trailing accessory (switch, picker, value, chevron).
class SettingsRow : public QWidget {
    Q_OBJECT
public:
    SettingsRow(const QString &icon, const QColor &color, const QString &title,
                const std::optional<QString> &subtitle = std::nullopt,
                const QColor &subtitleColor = ui::Color::textSecondary(), QWidget *trailing = nullptr,
                QWidget *parent = nullptr);

    QLabel *titleLabel() const { return m_title; }
    QLabel *subtitleLabel() const { return m_subtitle; }
    QWidget *trailing() const { return m_trailing; }

private:
    QLabel *m_title;
    QLabel *m_subtitle = nullptr;
    QWidget *m_trailing;
};
