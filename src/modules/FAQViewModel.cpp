#include "modules/FAQViewModel.h"

#include "api/APIClient.h"

using namespace Qt::Literals::StringLiterals;

FAQViewModel::FAQViewModel(APIClient &api, ActivityLogManager &log, QObject *parent)
    : QObject(parent)
    , m_api(api)
    , m_state(log, [this] { Q_EMIT isLoadingChanged(); }, [this] { Q_EMIT errorChanged(); })
{
}

void FAQViewModel::setSelectedCompany(const std::optional<FAQCompany> &company)
{
    const bool otherCompany = selectedSlug() != (company ? std::optional<QString>(company->slug) : std::nullopt);
    if (!modules::replace(m_selectedCompany, company))
        return;
    Q_EMIT selectedCompanyChanged();
    if (!otherCompany)
        return;
    // Late answers for the company left behind are not wanted either.
    ++m_categoriesTurn;
    ++m_articlesTurn;
    ++m_searchTurn;
    if (modules::replace(m_categories, {}))
        Q_EMIT categoriesChanged();
    if (modules::replace(m_articles, {}))
        Q_EMIT articlesChanged();
    if (modules::replace(m_searchResults, {}))
        Q_EMIT searchResultsChanged();
}

void FAQViewModel::setSearchQuery(const QString &query)
{
    if (modules::replace(m_searchQuery, query))
        Q_EMIT searchQueryChanged();
}

std::optional<QString> FAQViewModel::selectedSlug() const
{
    if (!m_selectedCompany)
        return std::nullopt;
    return m_selectedCompany->slug;
}

QCoro::Task<> FAQViewModel::loadCompanies()
{
    const quint64 turn = ++m_companiesTurn;
    return modules::loadInto(this, &m_state, &m_api, APIEndpoint::faqCompanies(),
                             u"No se pudieron cargar las empresas"_s, &FAQViewModel::m_companies,
                             &FAQViewModel::companiesChanged, [this, turn] { return turn == m_companiesTurn; });
}

QCoro::Task<> FAQViewModel::loadCategories()
{
    const auto slug = selectedSlug();
    if (!slug)
        return []() -> QCoro::Task<> { co_return; }();
    const quint64 turn = ++m_categoriesTurn;
    return modules::loadInto(this, &m_state, &m_api, APIEndpoint::faqCategories(*slug),
                             u"No se pudieron cargar las categorías"_s, &FAQViewModel::m_categories,
                             &FAQViewModel::categoriesChanged, [this, turn] { return turn == m_categoriesTurn; });
}

QCoro::Task<> FAQViewModel::loadArticles()
{
    const auto slug = selectedSlug();
    if (!slug)
        return []() -> QCoro::Task<> { co_return; }();
    const quint64 turn = ++m_articlesTurn;
    return modules::loadInto(this, &m_state, &m_api, APIEndpoint::faqArticles(*slug),
                             u"No se pudieron cargar los artículos"_s, &FAQViewModel::m_articles,
                             &FAQViewModel::articlesChanged, [this, turn] { return turn == m_articlesTurn; });
}

QCoro::Task<> FAQViewModel::search()
{
    const quint64 turn = ++m_searchTurn;
    const QString query = m_searchQuery.trimmed();
    if (query.isEmpty()) {
        if (modules::replace(m_searchResults, {}))
            Q_EMIT searchResultsChanged();
        return []() -> QCoro::Task<> { co_return; }();
    }
    return modules::loadInto(this, &m_state, &m_api, APIEndpoint::faqSearch(query, selectedSlug()),
                             u"No se pudo completar la búsqueda"_s, &FAQViewModel::m_searchResults,
                             &FAQViewModel::searchResultsChanged, [this, turn] { return turn == m_searchTurn; });
}
