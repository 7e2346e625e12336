#pragma once

#include "modules/FAQRecords.h"
#include "modules/ModuleLoads.h"

#include <QList>
#include <QObject>
#include <QString>

#include <QCoro/QCoroTask>

#include <optional>

class APIClient;
class ActivityLogManager;

// What an FAQ screen shows: the companies with a knowledge base, the selected
// company's categories and articles, and the articles a search finds. Made by
// its screen; reads the backend only when asked. A failed load keeps what was
// shown.
class FAQViewModel final : public QObject {
    Q_OBJECT
    Q_PROPERTY(QList<FAQCompany> companies READ companies NOTIFY companiesChanged)
    Q_PROPERTY(QList<FAQCategory> categories READ categories NOTIFY categoriesChanged)
    Q_PROPERTY(QList<FAQArticle> articles READ articles NOTIFY articlesChanged)
    Q_PROPERTY(QList<FAQArticle> searchResults READ searchResults NOTIFY searchResultsChanged)
    Q_PROPERTY(std::optional<FAQCompany> selectedCompany READ selectedCompany WRITE setSelectedCompany
                   NOTIFY selectedCompanyChanged)
    Q_PROPERTY(bool isLoading READ isLoading NOTIFY isLoadingChanged)
    Q_PROPERTY(std::optional<QString> error READ error NOTIFY errorChanged)
    Q_PROPERTY(QString searchQuery READ searchQuery WRITE setSearchQuery NOTIFY searchQueryChanged)

public:
    FAQViewModel(APIClient &api, ActivityLogManager &log, QObject *parent = nullptr);

    const QList<FAQCompany> &companies() const { return m_companies; }
    const QList<FAQCategory> &categories() const { return m_categories; }
    const QList<FAQArticle> &articles() const { return m_articles; }
    const QList<FAQArticle> &searchResults() const { return m_searchResults; }
    const std::optional<FAQCompany> &selectedCompany() const { return m_selectedCompany; }
    // Another company's categories, articles and results are cleared at once.
    void setSelectedCompany(const std::optional<FAQCompany> &company);
    bool isLoading() const { return m_state.isLoading(); }
    const std::optional<QString> &error() const { return m_state.error(); }
    const QString &searchQuery() const { return m_searchQuery; }
    void setSearchQuery(const QString &query);
    APIClient &api() const { return m_api; }

    QCoro::Task<> loadCompanies();
    // The selected company's categories and articles (by its slug); nothing
    // without a selection.
    QCoro::Task<> loadCategories();
    QCoro::Task<> loadArticles();
    // The articles matching the search text, within the selected company when
    // there is one; an empty text clears the results without asking.
    QCoro::Task<> search();

Q_SIGNALS:
    void companiesChanged();
    void categoriesChanged();
    void articlesChanged();
    void searchResultsChanged();
    void selectedCompanyChanged();
    void isLoadingChanged();
    void errorChanged();
    void searchQueryChanged();

private:
    std::optional<QString> selectedSlug() const;

    APIClient &m_api;
    ModuleLoadState m_state;
    QList<FAQCompany> m_companies;
    QList<FAQCategory> m_categories;
    QList<FAQArticle> m_articles;
    QList<FAQArticle> m_searchResults;
    std::optional<FAQCompany> m_selectedCompany;
    QString m_searchQuery;

    // A newer load of the same list wins over an older one still on its way.
    quint64 m_companiesTurn = 0;
    quint64 m_categoriesTurn = 0;
    quint64 m_articlesTurn = 0;
    quint64 m_searchTurn = 0;
};
