#pragma once

#include <QJsonValue>
#include <QString>

#include <expected>

// Why a backend value could not be read as a record. `path` locates the
// member ("data.items[3].start_time"); `detail` says what was wrong.
struct [[nodiscard]] DecodingError {
    QString path;
    QString detail;

    QString description() const
    {
        return path.isEmpty() ? detail : path + QStringLiteral(": ") + detail;
    }
};

template <typename T>
using Decoded = std::expected<T, DecodingError>;

// Every backend record T offers:
//   static Decoded<T> fromJson(const QJsonValue &value);
// and, where the application writes it back, QJsonObject toJson() const.
