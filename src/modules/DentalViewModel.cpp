/*
 * Starts the selected date at the clock's present moment and signals a later one only when it
 * differs.
 */
#include "modules/DentalViewModel.h"

#include "platform/Clock.h"

DentalViewModel::DentalViewModel(APIClient &api, Clock &clock, QObject *parent)
    : QObject(parent), m_selectedDate(clock.now()), m_api(api)
{
}

void DentalViewModel::setSelectedDate(const QDateTime &date)
{
    if (date == m_selectedDate)
        return;
    m_selectedDate = date;
    Q_EMIT selectedDateChanged();
}
