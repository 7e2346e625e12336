/*
 * Takes the first selected date from the clock, and lets each setter store and announce a value
 * only when it differs from the current one.
 */
#include "modules/SalonViewModel.h"

#include "platform/Clock.h"

SalonViewModel::SalonViewModel(APIClient &api, Clock &clock, QObject *parent)
    : QObject(parent), m_selectedDate(clock.now()), m_api(api)
{
}

void SalonViewModel::setSelectedDate(const QDateTime &date)
{
    if (date == m_selectedDate)
        return;
    m_selectedDate = date;
    Q_EMIT selectedDateChanged();
}

void SalonViewModel::setSearchQuery(const QString &query)
{
    if (query == m_searchQuery)
        return;
    m_searchQuery = query;
    Q_EMIT searchQueryChanged();
}
