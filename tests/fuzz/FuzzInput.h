#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

// Feeds `decode` every JSON value worth trying from one fuzzer input: the
// parsed document, its members or elements one level down (records sit in
// envelopes and lists), and the raw bytes as one JSON string (invalid UTF-8
// included).
template <typename F>
void forEachJsonValue(const uint8_t *data, size_t size, F decode)
{
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &error);
    if (error.error == QJsonParseError::NoError) {
        if (doc.isArray()) {
            const QJsonArray array = doc.array();
            decode(QJsonValue(array));
            for (const QJsonValue &v : array)
                decode(v);
        } else if (doc.isObject()) {
            const QJsonObject object = doc.object();
            decode(QJsonValue(object));
            for (auto it = object.begin(); it != object.end(); ++it)
                decode(it.value());
        }
    }
    decode(QJsonValue(QString::fromUtf8(bytes)));
}

// Instants whose text form reads back unchanged (four-digit years).
inline bool writableInstant(const QDateTime &dt)
{
    const int year = dt.toUTC().date().year();
    return year >= 1000 && year <= 9000;
}

// A broken invariant is a crash the fuzzer reports with its input.
#define FUZZ_CHECK(cond)                                                                                               \
    do {                                                                                                               \
        if (!(cond))                                                                                                   \
            std::abort();                                                                                              \
    } while (false)
