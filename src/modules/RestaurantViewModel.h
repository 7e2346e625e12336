#pragma once

#include "modules/ModuleLoads.h"
#include "modules/RestaurantRecords.h"
#include "platform/Clock.h"

#include <QDate>
#include <QList>
#include <QObject>
#include <QString>

#include <QCoro/QCoroTask>

#include <chrono>
#include <optional>

class APIClient;
class ActivityLogManager;

// What a restaurant screen shows: the day's reservations, the dining room
// (tables, zones, floor map), availability for a party, clients, the menu and
// the dashboard. Made by its screen; reads the backend only when asked, or
// every 30 s while auto-refresh runs. A failed load keeps what was shown.
class RestaurantViewModel final : public QObject {
    Q_OBJECT
    Q_PROPERTY(QList<RestaurantReservation> reservations READ reservations NOTIFY reservationsChanged)
    Q_PROPERTY(QList<RestaurantTable> tables READ tables NOTIFY tablesChanged)
    Q_PROPERTY(QList<RestaurantZone> zones READ zones NOTIFY zonesChanged)
    Q_PROPERTY(QList<FloorMapZone> floorMap READ floorMap NOTIFY floorMapChanged)
    Q_PROPERTY(std::optional<RestaurantStats> stats READ stats NOTIFY statsChanged)
    Q_PROPERTY(QList<AvailabilitySlot> availability READ availability NOTIFY availabilityChanged)
    Q_PROPERTY(QList<RestaurantClient> clients READ clients NOTIFY clientsChanged)
    Q_PROPERTY(QList<RestaurantMenuCategory> menuCategories READ menuCategories NOTIFY menuCategoriesChanged)
    Q_PROPERTY(QList<RestaurantMenuItem> menuItems READ menuItems NOTIFY menuItemsChanged)
    Q_PROPERTY(QDate selectedDate READ selectedDate WRITE setSelectedDate NOTIFY selectedDateChanged)
    Q_PROPERTY(ReservationShift selectedShift READ selectedShift WRITE setSelectedShift NOTIFY selectedShiftChanged)
    Q_PROPERTY(bool isLoading READ isLoading NOTIFY isLoadingChanged)
    Q_PROPERTY(std::optional<QString> error READ error NOTIFY errorChanged)
    Q_PROPERTY(QString searchQuery READ searchQuery WRITE setSearchQuery NOTIFY searchQueryChanged)
    Q_PROPERTY(RestaurantSection activeSection READ activeSection WRITE setActiveSection NOTIFY activeSectionChanged)

public:
    enum class RestaurantSection { dashboard, floorMap, menu, reservations };
    Q_ENUM(RestaurantSection)

    static constexpr std::chrono::seconds refreshPeriod{30};

    // Starts on the clock's day, in the shift under way (lunch until 17:00).
    RestaurantViewModel(APIClient &api, Clock &clock, ActivityLogManager &log, QObject *parent = nullptr);
    ~RestaurantViewModel() override;

    const QList<RestaurantReservation> &reservations() const { return m_reservations; }
    const QList<RestaurantTable> &tables() const { return m_tables; }
    const QList<RestaurantZone> &zones() const { return m_zones; }
    const QList<FloorMapZone> &floorMap() const { return m_floorMap; }
    const std::optional<RestaurantStats> &stats() const { return m_stats; }
    const QList<AvailabilitySlot> &availability() const { return m_availability; }
    const QList<RestaurantClient> &clients() const { return m_clients; }
    const QList<RestaurantMenuCategory> &menuCategories() const { return m_menuCategories; }
    const QList<RestaurantMenuItem> &menuItems() const { return m_menuItems; }
    QDate selectedDate() const { return m_selectedDate; }
    void setSelectedDate(QDate date);
    ReservationShift selectedShift() const { return m_selectedShift; }
    void setSelectedShift(ReservationShift shift);
    bool isLoading() const { return m_state.isLoading(); }
    const std::optional<QString> &error() const { return m_state.error(); }
    const QString &searchQuery() const { return m_searchQuery; }
    void setSearchQuery(const QString &query);
    APIClient &api() const { return m_api; }
    RestaurantSection activeSection() const { return m_activeSection; }
    void setActiveSection(RestaurantSection section);

    // Everything but availability, all at once.
    QCoro::Task<> load();
    // The selected day's reservations.
    QCoro::Task<> loadReservations();
    QCoro::Task<> loadTables();
    QCoro::Task<> loadZones();
    QCoro::Task<> loadFloorMap();
    QCoro::Task<> loadStats();
    // Free tables for a party of `partySize` on the selected day and shift.
    QCoro::Task<> loadAvailability(qint64 partySize);
    // The clients matching the search text; all of them when it is empty.
    QCoro::Task<> loadClients();
    QCoro::Task<> loadMenuCategories();
    // The items of one category, or of the whole menu.
    QCoro::Task<> loadMenuItems(std::optional<qint64> categoryId = std::nullopt);

    // Every 30 s after the previous refresh ended: reservations, tables, floor
    // map and dashboard, what changes during a service.
    void startAutoRefresh();
    void stopAutoRefresh();
    bool isAutoRefreshing() const { return m_refreshTimer.has_value(); }

Q_SIGNALS:
    void reservationsChanged();
    void tablesChanged();
    void zonesChanged();
    void floorMapChanged();
    void statsChanged();
    void availabilityChanged();
    void clientsChanged();
    void menuCategoriesChanged();
    void menuItemsChanged();
    void selectedDateChanged();
    void selectedShiftChanged();
    void isLoadingChanged();
    void errorChanged();
    void searchQueryChanged();
    void activeSectionChanged();

private:
    QCoro::Task<> refreshLive();
    void scheduleRefresh();

    APIClient &m_api;
    Clock &m_clock;
    ModuleLoadState m_state;
    QList<RestaurantReservation> m_reservations;
    QList<RestaurantTable> m_tables;
    QList<RestaurantZone> m_zones;
    QList<FloorMapZone> m_floorMap;
    std::optional<RestaurantStats> m_stats;
    QList<AvailabilitySlot> m_availability;
    QList<RestaurantClient> m_clients;
    QList<RestaurantMenuCategory> m_menuCategories;
    QList<RestaurantMenuItem> m_menuItems;
    QDate m_selectedDate;
    ReservationShift m_selectedShift = ReservationShift::lunch;
    QString m_searchQuery;
    std::optional<TimerHandle> m_refreshTimer;
    RestaurantSection m_activeSection = RestaurantSection::dashboard;

    // A newer load of the same list wins over an older one still on its way.
    quint64 m_reservationsTurn = 0;
    quint64 m_tablesTurn = 0;
    quint64 m_zonesTurn = 0;
    quint64 m_floorMapTurn = 0;
    quint64 m_statsTurn = 0;
    quint64 m_availabilityTurn = 0;
    quint64 m_clientsTurn = 0;
    quint64 m_menuCategoriesTurn = 0;
    quint64 m_menuItemsTurn = 0;
    quint64 m_refreshRound = 0;
};
