#pragma once

#include "model/Decoding.h"

#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

// One line of a copilot transcript. Strict: three required strings (a
// number stands for the decimal text the API client turned into one).
struct CopilotLine {
    QString id;
    QString speaker;  // "Cliente" marks the caller
    QString text;

    [[nodiscard]] static Decoded<CopilotLine> fromJson(const QJsonValue &value);
    QJsonObject toJson() const;
    bool operator==(const CopilotLine &) const = default;
};

// The AI copilot's reading of a live call. Decoded strictly: exact keys, one
// bad line fails the whole record. Its text fields also take a number, read
// back as text, because the API client turns decimal-looking text ("0.85")
// into numbers before any record decodes.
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
