/*
 * Maps enum cases to text and back by scanning a small fixed table, where the first matching row
 * wins.
 */
#pragma once

#include <QLatin1StringView>
#include <QString>

#include <array>
#include <optional>
#include <utility>

// A fixed table of (case, text) pairs: raw values or the backend's synonyms.
template <typename E, size_t N>
using EnumTable = std::array<std::pair<E, const char *>, N>;

template <typename E, size_t N>
std::optional<E> enumFromText(const EnumTable<E, N> &table, const QString &text)
{
    // The comparison is case-sensitive, so callers that want leniency lowercase the text first.
    for (const auto &[value, name] : table) {
        if (text == QLatin1StringView(name))
            return value;
    }
    return std::nullopt;
}

template <typename E, size_t N>
QString enumToText(const EnumTable<E, N> &table, E value)
{
    for (const auto &[v, name] : table) {
        if (v == value)
            return QLatin1StringView(name);
    }
    // A case without a row gives a null string.
    return {};
}
