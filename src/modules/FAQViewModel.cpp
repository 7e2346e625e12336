/*
 * Stores a new company or search query, then signals it; an equal value is dropped, so an observer
 * can write back what it read without a loop.
 */
#include "modules/FAQViewModel.h"

FAQViewModel::FAQViewModel(APIClient &api, QObject *parent) : QObject(parent), m_api(api)
{
}

void FAQViewModel::setSelectedCompany(const std::optional<FAQCompany> &company)
{
    if (company == m_selectedCompany)
        return;
    m_selectedCompany = company;
    Q_EMIT selectedCompanyChanged();
}

void FAQViewModel::setSearchQuery(const QString &query)
{
    if (query == m_searchQuery)
        return;
    m_searchQuery = query;
    Q_EMIT searchQueryChanged();
}
