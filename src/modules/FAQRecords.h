/*
 * Declares the knowledge-base records as plain values with JSON conversion and member-by-member
 * equality. A plain number or text must be present and not null in the JSON, while an optional one
 * may be missing; articles and categories point to their owners by optional ids.
 */
#pragma once

#include "modules/ModuleJson.h"

#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

// The FAQ knowledge bases ("/faq.php"): the companies that own one, their
// categories and their articles. A company is named in requests by its slug.

struct FAQCompany {
    qint64 id = 0;
    QString slug;
    QString name;
    std::optional<QString> description;
    std::optional<QString> logoUrl;
    std::optional<qint64> totalArticles;
    std::optional<qint64> totalCategories;

    [[nodiscard]] static Decoded<FAQCompany> fromJson(const QJsonValue &value);
    QJsonObject toJson() const;
    // Takes in the counters too: the same company with 11 articles instead of 10 is unequal, which
    // `FAQViewModel::setSelectedCompany` treats as a change.
    bool operator==(const FAQCompany &) const = default;
};

struct FAQCategory {
    qint64 id = 0;
    std::optional<qint64> companyId;
    std::optional<QString> slug;
    QString name;
    std::optional<QString> description;
    std::optional<QString> icon;
    std::optional<qint64> articleCount;

    [[nodiscard]] static Decoded<FAQCategory> fromJson(const QJsonValue &value);
    QJsonObject toJson() const;
    bool operator==(const FAQCategory &) const = default;
};

struct FAQArticle {
    qint64 id = 0;
    std::optional<qint64> companyId;
    std::optional<qint64> categoryId;
    std::optional<QString> categoryName;
    QString question;
    QString answer;
    std::optional<QString> keywords; // one text, not a list
    std::optional<qint64> views;
    std::optional<qint64> helpfulYes;
    std::optional<qint64> helpfulNo;
    // Unset and empty are different: an empty JSON array gives a set but empty list, a missing key
    // leaves it unset.
    std::optional<QList<QString>> tags;

    [[nodiscard]] static Decoded<FAQArticle> fromJson(const QJsonValue &value);
    QJsonObject toJson() const;
    bool operator==(const FAQArticle &) const = default;
};
