#pragma once

#include <QDateTime>
#include <QString>

#include <optional>

// Decides, for each press of a destructive control, whether it arms the
// control, confirms the action or is an accidental double click.
struct TwoStepConfirm {
    enum class Outcome { armed, ignored, confirmed };

    static constexpr qint64 windowMs = 4000;
    static constexpr qint64 doubleClickMs = 500;

    std::optional<QString> armedKey;
    QDateTime armedAt = distantPast();

    Outcome press(const QString &key, const QDateTime &now);

    static QDateTime distantPast();
    friend bool operator==(const TwoStepConfirm &, const TwoStepConfirm &) = default;
};
