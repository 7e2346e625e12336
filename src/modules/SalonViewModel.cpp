#include "modules/SalonViewModel.h"

#include "api/APIClient.h"
#include "platform/Clock.h"

using namespace Qt::Literals::StringLiterals;

SalonViewModel::SalonViewModel(APIClient &api, Clock &clock, ActivityLogManager &log, QObject *parent)
    : QObject(parent)
    , m_api(api)
    , m_state(log, [this] { Q_EMIT isLoadingChanged(); }, [this] { Q_EMIT errorChanged(); })
    , m_selectedDate(clock.now().toLocalTime().date())
{
}

void SalonViewModel::setSelectedDate(QDate date)
{
    if (modules::replace(m_selectedDate, date))
        Q_EMIT selectedDateChanged();
}

void SalonViewModel::setSearchQuery(const QString &query)
{
    if (modules::replace(m_searchQuery, query))
        Q_EMIT searchQueryChanged();
}

QCoro::Task<> SalonViewModel::load()
{
    auto appointments = loadAppointments();
    auto services = loadServices();
    auto categories = loadCategories();
    auto workers = loadWorkers();
    auto clients = loadClients();
    auto stats = loadStats();
    co_await appointments;
    co_await services;
    co_await categories;
    co_await workers;
    co_await clients;
    co_await stats;
}

QCoro::Task<> SalonViewModel::loadAppointments()
{
    const quint64 turn = ++m_appointmentsTurn;
    const QDate day = m_selectedDate;
    return modules::loadInto(this, &m_state, &m_api, APIEndpoint::salonAppointments(modules::dayText(day)),
                             u"No se pudieron cargar las citas"_s, &SalonViewModel::m_appointments,
                             &SalonViewModel::appointmentsChanged,
                             [this, turn, day] { return turn == m_appointmentsTurn && day == m_selectedDate; });
}

QCoro::Task<> SalonViewModel::loadServices()
{
    const quint64 turn = ++m_servicesTurn;
    return modules::loadInto(this, &m_state, &m_api, APIEndpoint::salonServices(),
                             u"No se pudieron cargar los servicios"_s, &SalonViewModel::m_services,
                             &SalonViewModel::servicesChanged, [this, turn] { return turn == m_servicesTurn; });
}

QCoro::Task<> SalonViewModel::loadCategories()
{
    const quint64 turn = ++m_categoriesTurn;
    return modules::loadInto(this, &m_state, &m_api, APIEndpoint::salonServiceCategories(),
                             u"No se pudieron cargar las categorías de servicios"_s, &SalonViewModel::m_categories,
                             &SalonViewModel::categoriesChanged, [this, turn] { return turn == m_categoriesTurn; });
}

QCoro::Task<> SalonViewModel::loadWorkers()
{
    const quint64 turn = ++m_workersTurn;
    return modules::loadInto(this, &m_state, &m_api, APIEndpoint::salonWorkers(), u"No se pudo cargar el equipo"_s,
                             &SalonViewModel::m_workers, &SalonViewModel::workersChanged,
                             [this, turn] { return turn == m_workersTurn; });
}

QCoro::Task<> SalonViewModel::loadClients()
{
    const quint64 turn = ++m_clientsTurn;
    const QString query = m_searchQuery.trimmed();
    return modules::loadInto(this, &m_state, &m_api,
                             query.isEmpty() ? APIEndpoint::salonClients() : APIEndpoint::salonClientSearch(query),
                             u"No se pudieron cargar los clientes"_s, &SalonViewModel::m_clients,
                             &SalonViewModel::clientsChanged, [this, turn] { return turn == m_clientsTurn; });
}

QCoro::Task<> SalonViewModel::loadStats()
{
    const quint64 turn = ++m_statsTurn;
    return modules::loadInto(this, &m_state, &m_api, APIEndpoint::salonStats(),
                             u"No se pudieron cargar las cifras del salón"_s, &SalonViewModel::m_stats,
                             &SalonViewModel::statsChanged, [this, turn] { return turn == m_statsTurn; });
}

QCoro::Task<> SalonViewModel::loadAvailability(qint64 workerId, qint64 serviceId)
{
    const quint64 turn = ++m_availabilityTurn;
    const QDate day = m_selectedDate;
    return modules::loadInto(this, &m_state, &m_api,
                             APIEndpoint::salonAvailability(workerId, serviceId, modules::dayText(day)),
                             u"No se pudieron cargar los huecos libres"_s, &SalonViewModel::m_availability,
                             &SalonViewModel::availabilityChanged,
                             [this, turn, day] { return turn == m_availabilityTurn && day == m_selectedDate; });
}
