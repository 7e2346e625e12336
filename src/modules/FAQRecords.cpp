/*
 * Maps the knowledge-base records to and from JSON. One field list per record pairs each key with
 * its member, and `decode` and `encode` both walk it, so a key is spelled in one place for both
 * directions. The reader stores nothing more after its first error, so the list's order settles
 * which fault is reported.
 */
#include "modules/FAQRecords.h"

using namespace Qt::Literals::StringLiterals;

namespace {

// Each record's keys in the order it reads and writes them.

constexpr auto companyFields = [](auto &visit, auto &c) {
    visit("id"_L1, c.id);
    visit("slug"_L1, c.slug);
    visit("name"_L1, c.name);
    visit("description"_L1, c.description);
    visit("logo_url"_L1, c.logoUrl);
    visit("total_articles"_L1, c.totalArticles);
    visit("total_categories"_L1, c.totalCategories);
};

// Unlike in the company's list, `slug` meets an optional member here, so a category without one
// decodes; a company without one does not.
constexpr auto categoryFields = [](auto &visit, auto &c) {
    visit("id"_L1, c.id);
    visit("slug"_L1, c.slug);
    visit("name"_L1, c.name);
    visit("description"_L1, c.description);
    visit("icon"_L1, c.icon);
    visit("company_id"_L1, c.companyId);
    visit("article_count"_L1, c.articleCount);
};

constexpr auto articleFields = [](auto &visit, auto &a) {
    visit("id"_L1, a.id);
    visit("question"_L1, a.question);
    visit("answer"_L1, a.answer);
    // `keywords` is one text, while `tags` is an array of texts; an array in the first or a text
    // in the second is a decoding error.
    visit("keywords"_L1, a.keywords);
    visit("views"_L1, a.views);
    visit("tags"_L1, a.tags);
    visit("company_id"_L1, a.companyId);
    visit("category_id"_L1, a.categoryId);
    visit("category_name"_L1, a.categoryName);
    visit("helpful_yes"_L1, a.helpfulYes);
    visit("helpful_no"_L1, a.helpfulNo);
};

} // namespace

Decoded<FAQCompany> FAQCompany::fromJson(const QJsonValue &value)
{
    return modulejson::decode<FAQCompany>(value, companyFields);
}

QJsonObject FAQCompany::toJson() const
{
    return modulejson::encode(*this, companyFields);
}

Decoded<FAQCategory> FAQCategory::fromJson(const QJsonValue &value)
{
    return modulejson::decode<FAQCategory>(value, categoryFields);
}

QJsonObject FAQCategory::toJson() const
{
    return modulejson::encode(*this, categoryFields);
}

Decoded<FAQArticle> FAQArticle::fromJson(const QJsonValue &value)
{
    return modulejson::decode<FAQArticle>(value, articleFields);
}

QJsonObject FAQArticle::toJson() const
{
    return modulejson::encode(*this, articleFields);
}
