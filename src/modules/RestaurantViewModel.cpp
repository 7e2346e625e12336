/*
 * Takes the starting day and shift from the clock; after that each setter stores and announces a
 * value only when it differs, so writing back the same value ends there.
 */
#include "modules/RestaurantViewModel.h"

RestaurantViewModel::RestaurantViewModel(APIClient &api, Clock &clock, QObject *parent)
    : QObject(parent), m_selectedDate(clock.now()), m_api(api)
{
    // Decided once, by the local hour: 16:59 gives lunch, 17:00 dinner. A later setSelectedDate()
    // leaves the shift alone.
    m_selectedShift = m_selectedDate.toLocalTime().time().hour() < 17 ? ReservationShift::lunch
                                                                       : ReservationShift::dinner;
}

void RestaurantViewModel::setSelectedDate(const QDateTime &date)
{
    // QDateTime compares moments, so the same instant in another time zone counts as unchanged.
    if (date == m_selectedDate)
        return;
    m_selectedDate = date;
    Q_EMIT selectedDateChanged();
}

void RestaurantViewModel::setSelectedShift(ReservationShift shift)
{
    if (shift == m_selectedShift)
        return;
    m_selectedShift = shift;
    Q_EMIT selectedShiftChanged();
}

void RestaurantViewModel::setSearchQuery(const QString &query)
{
    if (query == m_searchQuery)
        return;
    m_searchQuery = query;
    Q_EMIT searchQueryChanged();
}

void RestaurantViewModel::setActiveSection(RestaurantSection section)
{
    if (section == m_activeSection)
        return;
    m_activeSection = section;
    Q_EMIT activeSectionChanged();
}
