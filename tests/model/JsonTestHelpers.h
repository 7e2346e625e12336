/*
 * Turns JSON snippets into Qt values for the model tests and gives QString and std::optional a
 * stream form for messages.
 */
#pragma once

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <gtest/gtest.h>

#include <optional>
#include <ostream>

// One JSON value written as text, e.g. jv("\" 42\"") or jv("7.9").
inline QJsonValue jv(const char *json)
{
    QJsonParseError err;
    // The added brackets let a bare number, string or null parse, as a document's root is an array
    // or an object.
    const QJsonDocument doc = QJsonDocument::fromJson(QByteArray("[") + json + "]", &err);
    EXPECT_EQ(err.error, QJsonParseError::NoError) << json;
    return doc.array().at(0);
}

inline QJsonObject jo(const char *json)
{
    return jv(json).toObject();
}

inline std::ostream &operator<<(std::ostream &os, const QString &s)
{
    return os << '"' << s.toStdString() << '"';
}

template <typename T>
std::ostream &operator<<(std::ostream &os, const std::optional<T> &v)
{
    if (!v)
        return os << "absent";
    return os << *v;
}
