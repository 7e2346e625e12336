#pragma once

#include "model/Decoding.h"

#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

// One line of a copilot transcript. Strict: three required strings.
struct CopilotLine {
    QString id;
    QString speaker;  // "Cliente" marks the caller
    QString text;

    [[nodiscard]] static Decoded<CopilotLine> fromJson(const QJsonValue &value);
    QJsonObject toJson() const;
    bool operator==(const CopilotLine &) const = default;
};

// The AI copilot's reading of a live call. Decoded strictly: exact keys, no
// coercion, one bad line fails the whole record.
struct CopilotSuggestion {
    QString intent;
    std::optional<QString> suggestedExtension;
    std::optional<QString> suggestedName;
    QString reason;
    QString sentiment;
    std::optional<QString> summary;
    QList<CopilotLine> transcript;

    [[nodiscard]] static Decoded<CopilotSuggestion> fromJson(const QJsonValue &value);
    QJsonObject toJson() const;
    bool operator==(const CopilotSuggestion &) const = default;
};
