#include "modules/RestaurantViewModel.h"

#include "api/APIClient.h"

using namespace Qt::Literals::StringLiterals;

RestaurantViewModel::RestaurantViewModel(APIClient &api, Clock &clock, ActivityLogManager &log, QObject *parent)
    : QObject(parent)
    , m_api(api)
    , m_clock(clock)
    , m_state(log, [this] { Q_EMIT isLoadingChanged(); }, [this] { Q_EMIT errorChanged(); })
{
    const QDateTime now = clock.now().toLocalTime();
    m_selectedDate = now.date();
    m_selectedShift = now.time().hour() < 17 ? ReservationShift::lunch : ReservationShift::dinner;
}

RestaurantViewModel::~RestaurantViewModel()
{
    stopAutoRefresh();
}

void RestaurantViewModel::setSelectedDate(QDate date)
{
    if (modules::replace(m_selectedDate, date))
        Q_EMIT selectedDateChanged();
}

void RestaurantViewModel::setSelectedShift(ReservationShift shift)
{
    if (modules::replace(m_selectedShift, shift))
        Q_EMIT selectedShiftChanged();
}

void RestaurantViewModel::setSearchQuery(const QString &query)
{
    if (modules::replace(m_searchQuery, query))
        Q_EMIT searchQueryChanged();
}

void RestaurantViewModel::setActiveSection(RestaurantSection section)
{
    if (modules::replace(m_activeSection, section))
        Q_EMIT activeSectionChanged();
}

QCoro::Task<> RestaurantViewModel::load()
{
    auto reservations = loadReservations();
    auto tables = loadTables();
    auto zones = loadZones();
    auto floorMap = loadFloorMap();
    auto stats = loadStats();
    auto clients = loadClients();
    auto categories = loadMenuCategories();
    auto items = loadMenuItems();
    co_await reservations;
    co_await tables;
    co_await zones;
    co_await floorMap;
    co_await stats;
    co_await clients;
    co_await categories;
    co_await items;
}

QCoro::Task<> RestaurantViewModel::loadReservations()
{
    const quint64 turn = ++m_reservationsTurn;
    const QDate day = m_selectedDate;
    return modules::loadInto(this, &m_state, &m_api, APIEndpoint::restaurantReservations(modules::dayText(day)),
                             u"No se pudieron cargar las reservas"_s, &RestaurantViewModel::m_reservations,
                             &RestaurantViewModel::reservationsChanged,
                             [this, turn, day] { return turn == m_reservationsTurn && day == m_selectedDate; });
}

QCoro::Task<> RestaurantViewModel::loadTables()
{
    const quint64 turn = ++m_tablesTurn;
    return modules::loadInto(this, &m_state, &m_api, APIEndpoint::restaurantTables(),
                             u"No se pudieron cargar las mesas"_s, &RestaurantViewModel::m_tables,
                             &RestaurantViewModel::tablesChanged, [this, turn] { return turn == m_tablesTurn; });
}

QCoro::Task<> RestaurantViewModel::loadZones()
{
    const quint64 turn = ++m_zonesTurn;
    return modules::loadInto(this, &m_state, &m_api, APIEndpoint::restaurantZones(),
                             u"No se pudieron cargar las zonas"_s, &RestaurantViewModel::m_zones,
                             &RestaurantViewModel::zonesChanged, [this, turn] { return turn == m_zonesTurn; });
}

QCoro::Task<> RestaurantViewModel::loadFloorMap()
{
    const quint64 turn = ++m_floorMapTurn;
    return modules::loadInto(this, &m_state, &m_api, APIEndpoint::restaurantFloorMap(),
                             u"No se pudo cargar el plano de sala"_s, &RestaurantViewModel::m_floorMap,
                             &RestaurantViewModel::floorMapChanged, [this, turn] { return turn == m_floorMapTurn; });
}

QCoro::Task<> RestaurantViewModel::loadStats()
{
    const quint64 turn = ++m_statsTurn;
    return modules::loadInto(this, &m_state, &m_api, APIEndpoint::restaurantStats(),
                             u"No se pudieron cargar las cifras del día"_s, &RestaurantViewModel::m_stats,
                             &RestaurantViewModel::statsChanged, [this, turn] { return turn == m_statsTurn; });
}

QCoro::Task<> RestaurantViewModel::loadAvailability(qint64 partySize)
{
    const quint64 turn = ++m_availabilityTurn;
    const QDate day = m_selectedDate;
    const ReservationShift shift = m_selectedShift;
    auto endpoint = APIEndpoint::restaurantAvailability(modules::dayText(day), partySize, modulejson::word(shift));
    return modules::loadInto(this, &m_state, &m_api, std::move(endpoint), u"No se pudo cargar la disponibilidad"_s,
                             &RestaurantViewModel::m_availability, &RestaurantViewModel::availabilityChanged,
                             [this, turn, day, shift] {
                                 return turn == m_availabilityTurn && day == m_selectedDate && shift == m_selectedShift;
                             });
}

QCoro::Task<> RestaurantViewModel::loadClients()
{
    const quint64 turn = ++m_clientsTurn;
    const QString query = m_searchQuery.trimmed();
    auto endpoint = query.isEmpty() ? APIEndpoint::restaurantClients() : APIEndpoint::restaurantClientSearch(query);
    return modules::loadInto(this, &m_state, &m_api, std::move(endpoint), u"No se pudieron cargar los clientes"_s,
                             &RestaurantViewModel::m_clients, &RestaurantViewModel::clientsChanged,
                             [this, turn] { return turn == m_clientsTurn; });
}

QCoro::Task<> RestaurantViewModel::loadMenuCategories()
{
    const quint64 turn = ++m_menuCategoriesTurn;
    return modules::loadInto(this, &m_state, &m_api, APIEndpoint::restaurantMenuCategories(),
                             u"No se pudieron cargar las categorías de la carta"_s,
                             &RestaurantViewModel::m_menuCategories, &RestaurantViewModel::menuCategoriesChanged,
                             [this, turn] { return turn == m_menuCategoriesTurn; });
}

QCoro::Task<> RestaurantViewModel::loadMenuItems(std::optional<qint64> categoryId)
{
    const quint64 turn = ++m_menuItemsTurn;
    return modules::loadInto(this, &m_state, &m_api, APIEndpoint::restaurantMenuItems(categoryId),
                             u"No se pudieron cargar los platos de la carta"_s, &RestaurantViewModel::m_menuItems,
                             &RestaurantViewModel::menuItemsChanged, [this, turn] { return turn == m_menuItemsTurn; });
}

QCoro::Task<> RestaurantViewModel::refreshLive()
{
    auto reservations = loadReservations();
    auto tables = loadTables();
    auto floorMap = loadFloorMap();
    auto stats = loadStats();
    co_await reservations;
    co_await tables;
    co_await floorMap;
    co_await stats;
}

void RestaurantViewModel::startAutoRefresh()
{
    stopAutoRefresh();
    scheduleRefresh();
}

void RestaurantViewModel::stopAutoRefresh()
{
    ++m_refreshRound;
    if (m_refreshTimer) {
        m_refreshTimer->cancel();
        m_refreshTimer.reset();
    }
}

void RestaurantViewModel::scheduleRefresh()
{
    const quint64 round = m_refreshRound;
    m_refreshTimer = m_clock.after(refreshPeriod, this, [this, round] {
        if (round != m_refreshRound)
            return;
        // The next wait starts when this refresh has ended.
        [](QPointer<RestaurantViewModel> self, quint64 turn) -> QCoro::Task<> {
            co_await self->refreshLive();
            if (self && turn == self->m_refreshRound)
                self->scheduleRefresh();
        }(this, round);
    });
}
