/*
 * Holds what a restaurant screen shows as Qt properties: observers read a value and learn from its
 * signal when to read it again. Day, shift, search text and section can be written through setters
 * that signal only on a real change, while the record lists, the figures, the loading flag and the
 * error are read-only from outside. The clock is used only during construction, but the API client
 * is kept by reference and must outlive this object.
 */
#pragma once

#include "modules/RestaurantRecords.h"
#include "platform/Clock.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>

#include <optional>

// A declaration is enough, since the class only keeps and returns a reference to it.
class APIClient;

// The state a restaurant screen would show: the reservations, the dining
// room (tables, zones, floor map), availability, clients, the menu and the
// dashboard, published to its observers. Nothing makes one yet, and it has
// no operation of its own: it asks the backend for nothing.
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
    Q_PROPERTY(QDateTime selectedDate READ selectedDate WRITE setSelectedDate NOTIFY selectedDateChanged)
    Q_PROPERTY(ReservationShift selectedShift READ selectedShift WRITE setSelectedShift NOTIFY selectedShiftChanged)
    Q_PROPERTY(bool isLoading READ isLoading NOTIFY isLoadingChanged)
    Q_PROPERTY(std::optional<QString> error READ error NOTIFY errorChanged)
    Q_PROPERTY(QString searchQuery READ searchQuery WRITE setSearchQuery NOTIFY searchQueryChanged)
    Q_PROPERTY(RestaurantSection activeSection READ activeSection WRITE setActiveSection NOTIFY activeSectionChanged)

public:
    // Nested in the class because Q_ENUM registers it with this class's meta-object, which makes
    // the names available at run time.
    enum class RestaurantSection { dashboard, floorMap, menu, reservations };
    Q_ENUM(RestaurantSection)

    // Starts at the clock's moment, in the shift under way (lunch until 17:00).
    RestaurantViewModel(APIClient &api, Clock &clock, QObject *parent = nullptr);

    // The list getters return references into this object: cheap to read, but a caller that needs
    // a list that stays put has to copy it.
    const QList<RestaurantReservation> &reservations() const { return m_reservations; }
    const QList<RestaurantTable> &tables() const { return m_tables; }
    const QList<RestaurantZone> &zones() const { return m_zones; }
    const QList<FloorMapZone> &floorMap() const { return m_floorMap; }
    // Absent means no figures at all; a present record may still lack single figures, as its
    // members are optional too.
    const std::optional<RestaurantStats> &stats() const { return m_stats; }
    const QList<AvailabilitySlot> &availability() const { return m_availability; }
    const QList<RestaurantClient> &clients() const { return m_clients; }
    const QList<RestaurantMenuCategory> &menuCategories() const { return m_menuCategories; }
    const QList<RestaurantMenuItem> &menuItems() const { return m_menuItems; }
    QDateTime selectedDate() const { return m_selectedDate; }
    void setSelectedDate(const QDateTime &date);
    ReservationShift selectedShift() const { return m_selectedShift; }
    void setSelectedShift(ReservationShift shift);
    bool isLoading() const { return m_isLoading; }
    const std::optional<QString> &error() const { return m_error; }
    // Only stored: clients(), menuItems() and the other lists come back whole whatever the query
    // says.
    const QString &searchQuery() const { return m_searchQuery; }
    void setSearchQuery(const QString &query);
    // Hands out a mutable client from a const method, which a reference member allows; the caller
    // does not own it.
    APIClient &api() const { return m_api; }
    // The timer of a periodic refresh: absent, as none runs.
    const std::optional<TimerHandle> &refreshTimer() const { return m_refreshTimer; }
    RestaurantSection activeSection() const { return m_activeSection; }
    void setActiveSection(RestaurantSection section);

Q_SIGNALS:
    // The signals carry no value, so a slot calls the matching getter. The setters assign before
    // they emit, so it already returns the new value.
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
    QList<RestaurantReservation> m_reservations;
    QList<RestaurantTable> m_tables;
    QList<RestaurantZone> m_zones;
    QList<FloorMapZone> m_floorMap;
    std::optional<RestaurantStats> m_stats;
    QList<AvailabilitySlot> m_availability;
    QList<RestaurantClient> m_clients;
    QList<RestaurantMenuCategory> m_menuCategories;
    QList<RestaurantMenuItem> m_menuItems;
    // Declared before m_api, the order the constructor's initialisers follow.
    QDateTime m_selectedDate;
    // Overwritten in the constructor body with the shift for the clock's hour.
    ReservationShift m_selectedShift = ReservationShift::lunch;
    bool m_isLoading = false;
    std::optional<QString> m_error;
    QString m_searchQuery;
    APIClient &m_api;
    std::optional<TimerHandle> m_refreshTimer;
    RestaurantSection m_activeSection = RestaurantSection::dashboard;
};
