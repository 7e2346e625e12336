/*
 * Holds one screen's salon data as Qt properties. The lists, the statistics, the loading flag and
 * the error can be read but not set from outside; only the selected date and the search query have
 * setters, each of which compares, stores and then emits its signal. The signals carry no value,
 * so an observer reads the getter again when one arrives. The API client is held by reference and
 * must outlive the object, while the clock is needed only during construction.
 */
#pragma once

#include "modules/SalonRecords.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>

#include <optional>

class APIClient;
class Clock;

// The state a salon screen would show: the appointments, the service
// catalogue, the staff, the clients, free times and the dashboard, published
// to its observers. Nothing makes one yet, and it has no operation of its
// own: it asks the backend for nothing.
class SalonViewModel final : public QObject {
    Q_OBJECT
    Q_PROPERTY(QList<SalonAppointment> appointments READ appointments NOTIFY appointmentsChanged)
    Q_PROPERTY(QList<SalonService> services READ services NOTIFY servicesChanged)
    Q_PROPERTY(QList<SalonServiceCategory> categories READ categories NOTIFY categoriesChanged)
    Q_PROPERTY(QList<SalonWorker> workers READ workers NOTIFY workersChanged)
    Q_PROPERTY(QList<SalonClient> clients READ clients NOTIFY clientsChanged)
    Q_PROPERTY(std::optional<SalonStats> stats READ stats NOTIFY statsChanged)
    Q_PROPERTY(QList<QString> availability READ availability NOTIFY availabilityChanged)
    Q_PROPERTY(QDateTime selectedDate READ selectedDate WRITE setSelectedDate NOTIFY selectedDateChanged)
    Q_PROPERTY(bool isLoading READ isLoading NOTIFY isLoadingChanged)
    Q_PROPERTY(std::optional<QString> error READ error NOTIFY errorChanged)
    Q_PROPERTY(QString searchQuery READ searchQuery WRITE setSearchQuery NOTIFY searchQueryChanged)

public:
    // Starts at the clock's moment.
    SalonViewModel(APIClient &api, Clock &clock, QObject *parent = nullptr);

    // The list getters return references to the members, valid only while this object lives. To
    // keep a list, take a copy, which is cheap because QList shares its data until one side
    // changes.
    const QList<SalonAppointment> &appointments() const { return m_appointments; }
    const QList<SalonService> &services() const { return m_services; }
    const QList<SalonServiceCategory> &categories() const { return m_categories; }
    const QList<SalonWorker> &workers() const { return m_workers; }
    const QList<SalonClient> &clients() const { return m_clients; }
    const std::optional<SalonStats> &stats() const { return m_stats; }
    // Free times, one text each.
    const QList<QString> &availability() const { return m_availability; }
    QDateTime selectedDate() const { return m_selectedDate; }
    // To QDateTime equal means the same moment, so setting 14:00 at UTC+2 over 12:00 UTC keeps the
    // old value and emits nothing. The store comes before the signal, so a slot called at once
    // already reads the new date.
    void setSelectedDate(const QDateTime &date);
    bool isLoading() const { return m_isLoading; }
    const std::optional<QString> &error() const { return m_error; }
    const QString &searchQuery() const { return m_searchQuery; }
    // The comparison is case-sensitive, so going from "gel" to "Gel" counts as a change.
    void setSearchQuery(const QString &query);
    APIClient &api() const { return m_api; }

Q_SIGNALS:
    void appointmentsChanged();
    void servicesChanged();
    void categoriesChanged();
    void workersChanged();
    void clientsChanged();
    void statsChanged();
    void availabilityChanged();
    void selectedDateChanged();
    void isLoadingChanged();
    void errorChanged();
    void searchQueryChanged();

private:
    QList<SalonAppointment> m_appointments;
    QList<SalonService> m_services;
    QList<SalonServiceCategory> m_categories;
    QList<SalonWorker> m_workers;
    QList<SalonClient> m_clients;
    std::optional<SalonStats> m_stats;
    QList<QString> m_availability;
    QDateTime m_selectedDate;
    bool m_isLoading = false;
    std::optional<QString> m_error;
    QString m_searchQuery;
    APIClient &m_api;
};
