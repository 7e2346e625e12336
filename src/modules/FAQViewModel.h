/*
 * Holds the knowledge-base screen's state as notifying properties, read through const getters. The
 * selected company and the search query are the two that can be written from outside, and their
 * setters store first and then signal, skipping equal values. Setting either one leaves the lists
 * as they are. The client is a reference the caller owns and must keep alive longer than this
 * object.
 */
#pragma once

#include "modules/FAQRecords.h"

#include <QList>
#include <QObject>
#include <QString>

#include <optional>

class APIClient;

// The state a knowledge-base screen would show: the companies, categories
// and articles, the articles a search found and the selected company,
// published to its observers. Nothing makes one yet, and it has no
// operation of its own: it asks the backend for nothing.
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
    explicit FAQViewModel(APIClient &api, QObject *parent = nullptr);

    const QList<FAQCompany> &companies() const { return m_companies; }
    const QList<FAQCategory> &categories() const { return m_categories; }
    const QList<FAQArticle> &articles() const { return m_articles; }
    const QList<FAQArticle> &searchResults() const { return m_searchResults; }
    // A copy of the record, not a pointer into `companies`, so it does not follow later changes to
    // that list.
    const std::optional<FAQCompany> &selectedCompany() const { return m_selectedCompany; }
    // Pass `std::nullopt` to clear the selection; clearing it twice signals at most once, since
    // two unset optionals are equal.
    void setSelectedCompany(const std::optional<FAQCompany> &company);
    bool isLoading() const { return m_isLoading; }
    const std::optional<QString> &error() const { return m_error; }
    const QString &searchQuery() const { return m_searchQuery; }
    void setSearchQuery(const QString &query);
    // Gives a non-const client even from a const view model, as the method's constness stops at
    // the reference.
    APIClient &api() const { return m_api; }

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
    QList<FAQCompany> m_companies;
    QList<FAQCategory> m_categories;
    QList<FAQArticle> m_articles;
    QList<FAQArticle> m_searchResults;
    std::optional<FAQCompany> m_selectedCompany;
    bool m_isLoading = false;
    std::optional<QString> m_error;
    QString m_searchQuery;
    APIClient &m_api;
};
