#include "api/APIClient.h"
#include "model/ActivityLogManager.h"
#include "modules/DentalViewModel.h"
#include "modules/FAQViewModel.h"
#include "modules/RestaurantViewModel.h"
#include "modules/SalonViewModel.h"
#include "modules/VetViewModel.h"
#include "platform/Clock.h"
#include "support/BackendServer.h"
#include "support/EventWaits.h"

#include "TextPrinting.h"

#include <gtest/gtest.h>

#include <QCoro/QCoroTask>
#include <QMetaProperty>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QUrlQuery>

#include <functional>
#include <memory>

using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;

namespace {

constexpr char kToken[] = "modules-token";

// A Tuesday: every back office of the stand-in is open.
const QDate kTuesday(2025, 3, 4);

QString route(const char *file, const char *action)
{
    return u"/api/"_s + QLatin1StringView(file) + u"?action="_s + QLatin1StringView(action);
}

QByteArray envelope(const char *data)
{
    return QByteArrayLiteral("{\"success\":true,\"data\":") + data + '}';
}

template <typename T>
QStringList names(const QList<T> &records, QString T::*member)
{
    QStringList out;
    for (const T &record : records)
        out.append(record.*member);
    return out;
}

class ModuleViewModelsTest : public ::testing::Test {
protected:
    ModuleViewModelsTest()
        : api([this] {
              APIClient::Config c;
              c.token = [] { return std::optional<QString>(QString::fromLatin1(kToken)); };
              c.baseURL = [this] { return server.baseURL(); };
              c.demoActive = [this] { return demo; };
              c.clock = &clock;
              c.tls = server.sslConfiguration();
              c.demoDelay = 0ms;
              return c;
          }())
        , log(logDir.filePath(u"registros.log"_s), clock)
    {
        server.sim().setTokens(QString::fromLatin1(kToken), u"refresh"_s);
    }

    ~ModuleViewModelsTest() override
    {
        // No request may be left suspended when the client goes.
        server.sim().releaseHeld();
        eventwaits::runUntil([this] { return api.requestsInFlight() == 0; });
    }

    // What the stand-in was asked for under one route, as decoded query items.
    QList<QUrlQuery> asked(const QString &routeKey)
    {
        QList<QUrlQuery> out;
        for (const auto &request : server.sim().requests()) {
            if (request.route == routeKey)
                out.append(QUrlQuery(request.url));
        }
        return out;
    }

    BackendServer server;
    bool demo = false;
    APIClient api;
    QTemporaryDir logDir;
    ManualClock clock{QDateTime(kTuesday, QTime(12, 0))};
    ActivityLogManager log;
};

} // namespace

TEST_F(ModuleViewModelsTest, RestaurantLoadsItsBackOffice)
{
    RestaurantViewModel vm(api, clock, log);
    EXPECT_EQ(vm.selectedDate(), kTuesday);
    EXPECT_EQ(vm.selectedShift(), ReservationShift::lunch);
    QSignalSpy loading(&vm, &RestaurantViewModel::isLoadingChanged);
    QCoro::waitFor(vm.load());
    EXPECT_EQ(loading.count(), 2);
    EXPECT_FALSE(vm.isLoading());
    EXPECT_EQ(vm.error(), std::nullopt);

    ASSERT_EQ(vm.reservations().size(), 5);
    const RestaurantReservation &first = vm.reservations().constFirst();
    EXPECT_EQ(first.date, u"2025-03-04"_s);
    EXPECT_EQ(first.tableName, u"3"_s);
    EXPECT_EQ(first.shift, ReservationShift::lunch);
    EXPECT_EQ(first.createdAt, QDateTime(QDate(2025, 2, 20), QTime(10, 15)));
    EXPECT_EQ(vm.reservations().at(2).tableId, std::nullopt);
    EXPECT_EQ(asked(route("restaurant.php", "reservations")).constFirst().queryItemValue(u"date"_s), u"2025-03-04"_s);

    EXPECT_EQ(vm.tables().size(), 7);
    EXPECT_EQ(vm.zones().size(), 3);
    ASSERT_EQ(vm.floorMap().size(), 3);
    EXPECT_EQ(vm.floorMap().constFirst().tables.size(), 4);
    EXPECT_EQ(vm.floorMap().constLast().tables.constFirst().status, TableStatus::blocked);
    ASSERT_TRUE(vm.stats());
    EXPECT_EQ(vm.stats()->tablesTotal, 7);
    EXPECT_EQ(vm.stats()->revenueMonth, 28450.75);
    EXPECT_EQ(vm.clients().size(), 4);
    EXPECT_EQ(vm.menuCategories().size(), 4);
    ASSERT_EQ(vm.menuItems().size(), 10);
    EXPECT_EQ(vm.menuItems().constFirst().allergens, (QList<QString>{u"gluten"_s, u"lácteos"_s}));
    EXPECT_TRUE(vm.availability().isEmpty());
}

TEST_F(ModuleViewModelsTest, RestaurantAvailabilityClientsMenuAndClosedDays)
{
    RestaurantViewModel vm(api, clock, log);
    QCoro::waitFor(vm.loadAvailability(4));
    ASSERT_EQ(vm.availability().size(), 5);
    const AvailabilitySlot &oneThirty = vm.availability().at(1);
    EXPECT_EQ(oneThirty.time, u"13:30"_s);
    // Table 3 is booked at 13:30.
    EXPECT_EQ(oneThirty.availableTables, 4);
    ASSERT_TRUE(oneThirty.tables);
    EXPECT_EQ(names(*oneThirty.tables, &AvailableTable::tableNumber),
              (QStringList{u"2"_s, u"Barra"_s, u"T1"_s, u"T2"_s}));
    EXPECT_EQ(vm.availability().at(0).availableTables, 5);

    vm.setSelectedShift(ReservationShift::dinner);
    QCoro::waitFor(vm.loadAvailability(6));
    const QUrlQuery dinner = asked(route("restaurant.php", "availability")).constLast();
    EXPECT_EQ(dinner.queryItemValue(u"shift"_s), u"dinner"_s);
    EXPECT_EQ(dinner.queryItemValue(u"party_size"_s), u"6"_s);
    ASSERT_EQ(vm.availability().size(), 5);
    EXPECT_EQ(vm.availability().constFirst().time, u"20:30"_s);
    EXPECT_EQ(names(*vm.availability().constFirst().tables, &AvailableTable::tableNumber),
              (QStringList{u"3"_s, u"Barra"_s}));

    vm.setSearchQuery(u"  ruiz "_s);
    QCoro::waitFor(vm.loadClients());
    EXPECT_EQ(names(vm.clients(), &RestaurantClient::name), QStringList{u"Carmen Ruiz"_s});
    EXPECT_EQ(asked(route("restaurant.php", "client_search")).constLast().queryItemValue(u"q"_s), u"ruiz"_s);
    vm.setSearchQuery(QString());
    QCoro::waitFor(vm.loadClients());
    EXPECT_EQ(vm.clients().size(), 4);

    QCoro::waitFor(vm.loadMenuItems(2));
    EXPECT_EQ(names(vm.menuItems(), &RestaurantMenuItem::name),
              (QStringList{u"Arroz negro"_s, u"Solomillo al Pedro Ximénez"_s, u"Lubina a la sal"_s}));
    EXPECT_EQ(vm.menuItems().at(2)._available, 0);

    QCoro::waitFor(vm.loadReservations());
    ASSERT_EQ(vm.reservations().size(), 5);
    QSignalSpy changed(&vm, &RestaurantViewModel::reservationsChanged);
    vm.setSelectedDate(QDate(2025, 3, 3));
    QCoro::waitFor(vm.loadReservations());
    EXPECT_TRUE(vm.reservations().isEmpty()) << "closed on Mondays";
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(vm.error(), std::nullopt);
}

// Texts that come from the user or the backend travel as one query value
// each: they can neither add a parameter nor change the action.
TEST_F(ModuleViewModelsTest, OutsideTextsStayOneQueryValue)
{
    RestaurantViewModel restaurant(api, clock, log);
    QCoro::waitFor(restaurant.loadClients());
    ASSERT_EQ(restaurant.clients().size(), 4);
    restaurant.setSearchQuery(u"Ruiz&action=stats"_s);
    QCoro::waitFor(restaurant.loadClients());
    const QUrlQuery search = asked(route("restaurant.php", "client_search")).constLast();
    EXPECT_EQ(search.allQueryItemValues(u"action"_s), QStringList{u"client_search"_s});
    EXPECT_EQ(search.queryItemValue(u"q"_s, QUrl::FullyDecoded), u"Ruiz&action=stats"_s);
    EXPECT_TRUE(restaurant.clients().isEmpty()) << "nobody is called \"Ruiz&action=stats\"";

    server.sim().setReply(route("faq.php", "companies"),
                          {200, envelope(R"([{"id":9,"slug":"bodega&action=companies#x","name":"Bodega"}])")});
    FAQViewModel faq(api, log);
    QCoro::waitFor(faq.loadCompanies());
    ASSERT_EQ(faq.companies().size(), 1);
    faq.setSelectedCompany(faq.companies().constFirst());
    QCoro::waitFor(faq.loadCategories());
    const QUrlQuery categories = asked(route("faq.php", "categories")).constLast();
    EXPECT_EQ(categories.allQueryItemValues(u"action"_s), QStringList{u"categories"_s});
    EXPECT_EQ(categories.queryItemValue(u"company"_s, QUrl::FullyDecoded), u"bodega&action=companies#x"_s);
    EXPECT_EQ(faq.error(), u"No se pudieron cargar las categorías: Error del servidor (404): Empresa no encontrada"_s);
    EXPECT_EQ(faq.companies().size(), 1);

    faq.setSearchQuery(u"50% + IVA?"_s);
    QCoro::waitFor(faq.search());
    const QUrlQuery found = asked(route("faq.php", "search")).constLast();
    EXPECT_EQ(found.queryItemValue(u"q"_s, QUrl::FullyDecoded), u"50% + IVA?"_s);
    EXPECT_EQ(found.queryItemValue(u"company"_s, QUrl::FullyDecoded), u"bodega&action=companies#x"_s);
}

TEST_F(ModuleViewModelsTest, AFailedLoadKeepsWhatWasShownAndSaysWhy)
{
    RestaurantViewModel vm(api, clock, log);
    QCoro::waitFor(vm.load());
    ASSERT_EQ(vm.error(), std::nullopt);
    const auto reservations = vm.reservations();
    const auto tables = vm.tables();
    const auto zones = vm.zones();
    const auto stats = vm.stats();

    struct Case {
        const char *what;
        QString route;
        int status;
        QByteArray body;
        std::function<QCoro::Task<>()> load;
        QString error;
    };
    const Case cases[] = {
        {"the server fails", route("restaurant.php", "reservations"), 500, QByteArrayLiteral(R"({"message":"caído"})"),
         [&] { return vm.loadReservations(); },
         u"No se pudieron cargar las reservas: Error del servidor (500): caído"_s},
        {"one record of the list is bad", route("restaurant.php", "tables"), 200,
         envelope(R"([{"id":1,"table_number":"1","max_capacity":2,"status":"available"},
                      {"id":9,"table_number":"9","max_capacity":2,"status":"broken"}])"),
         [&] { return vm.loadTables(); },
         u"No se pudieron cargar las mesas: Error de datos: data[1].status: valor desconocido \"broken\""_s},
        {"the backend refuses", route("restaurant.php", "stats"), 200,
         QByteArrayLiteral(R"({"success":false,"error":"Módulo no contratado"})"), [&] { return vm.loadStats(); },
         u"No se pudieron cargar las cifras del día: Módulo no contratado"_s},
        {"the reply is not JSON", route("restaurant.php", "zones"), 200, QByteArrayLiteral("<html>502</html>"),
         [&] { return vm.loadZones(); },
         u"No se pudieron cargar las zonas: Error de datos: la respuesta no es JSON válido"_s},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        server.sim().setReply(c.route, {c.status, c.body});
        QCoro::waitFor(c.load());
        server.sim().clearReply(c.route);
        EXPECT_EQ(vm.error(), c.error);
        EXPECT_FALSE(vm.isLoading());
        ASSERT_FALSE(log.entries().isEmpty());
        EXPECT_EQ(log.entries().constLast().message, c.error);
        EXPECT_EQ(log.entries().constLast().source, u"MOD"_s);
        EXPECT_EQ(log.entries().constLast().level, LogEntry::LogLevel::warning);
        EXPECT_EQ(vm.reservations(), reservations);
        EXPECT_EQ(vm.tables(), tables);
        EXPECT_EQ(vm.zones(), zones);
        EXPECT_EQ(vm.stats(), stats);
    }
    // The next load that starts clears the error.
    QCoro::waitFor(vm.loadZones());
    EXPECT_EQ(vm.error(), std::nullopt);
}

TEST_F(ModuleViewModelsTest, ALateAnswerForAnotherDayIsDropped)
{
    RestaurantViewModel vm(api, clock, log);
    const QString reservations = route("restaurant.php", "reservations");
    server.sim().holdReplies(reservations, 1);
    auto tuesday = vm.loadReservations();
    ASSERT_TRUE(eventwaits::runUntil([&] { return server.sim().heldCount() == 1; }));
    vm.setSelectedDate(kTuesday.addDays(1));
    QCoro::waitFor(vm.loadReservations());
    ASSERT_EQ(vm.reservations().size(), 5);
    EXPECT_EQ(vm.reservations().constFirst().date, u"2025-03-05"_s);
    EXPECT_TRUE(vm.isLoading()) << "Tuesday's answer is still on its way";

    QSignalSpy changed(&vm, &RestaurantViewModel::reservationsChanged);
    server.sim().releaseHeld();
    QCoro::waitFor(tuesday);
    EXPECT_EQ(changed.count(), 0);
    EXPECT_EQ(vm.reservations().constFirst().date, u"2025-03-05"_s);
    EXPECT_FALSE(vm.isLoading());
}

TEST_F(ModuleViewModelsTest, AViewModelGoneMidLoadIsLeftAlone)
{
    const QString floorMap = route("restaurant.php", "floor_map");
    server.sim().holdReplies(floorMap, 1);
    auto vm = std::make_unique<RestaurantViewModel>(api, clock, log);
    auto pending = vm->loadFloorMap();
    ASSERT_TRUE(eventwaits::runUntil([&] { return server.sim().heldCount() == 1; }));
    vm.reset();
    server.sim().releaseHeld();
    QCoro::waitFor(pending);
    EXPECT_EQ(api.requestsInFlight(), 0);
}

TEST_F(ModuleViewModelsTest, RestaurantAutoRefreshFollowsTheService)
{
    RestaurantViewModel vm(api, clock, log);
    const QString live[] = {route("restaurant.php", "reservations"), route("restaurant.php", "tables"),
                            route("restaurant.php", "floor_map"), route("restaurant.php", "stats")};
    vm.startAutoRefresh();
    EXPECT_TRUE(vm.isAutoRefreshing());
    for (int round = 1; round <= 2; ++round) {
        SCOPED_TRACE(round);
        clock.advance(RestaurantViewModel::refreshPeriod - 1s);
        EXPECT_EQ(server.sim().totalRequests(), round == 1 ? 0 : 4 * (round - 1));
        clock.advance(1s);
        // The next wait begins once this refresh has ended.
        ASSERT_TRUE(eventwaits::runUntil([&] { return !vm.isLoading() && clock.pendingCount() == 1; }));
        for (const QString &r : live)
            EXPECT_EQ(server.sim().requestCount(r), round) << r.toStdString();
    }
    EXPECT_EQ(server.sim().requestCount(route("restaurant.php", "zones")), 0);
    EXPECT_EQ(vm.stats()->staffCount, 9);

    vm.stopAutoRefresh();
    EXPECT_FALSE(vm.isAutoRefreshing());
    EXPECT_EQ(clock.pendingCount(), 0);
}

TEST_F(ModuleViewModelsTest, SalonAgendaCatalogueAndFreeTimes)
{
    SalonViewModel vm(api, clock, log);
    QCoro::waitFor(vm.load());
    EXPECT_EQ(vm.error(), std::nullopt);
    ASSERT_EQ(vm.appointments().size(), 5);
    EXPECT_EQ(vm.appointments().at(3).status, AppointmentStatus::inProgress);
    EXPECT_EQ(vm.appointments().at(3).clientId, std::nullopt);
    EXPECT_EQ(vm.appointments().at(2).discountPct, 10.0);
    EXPECT_EQ(vm.services().size(), 6);
    EXPECT_EQ(vm.categories().size(), 3);
    EXPECT_EQ(vm.workers().size(), 3);
    ASSERT_EQ(vm.clients().size(), 3);
    EXPECT_EQ(vm.clients().constFirst().lastVisit, QDateTime(QDate(2025, 2, 18), QTime(17, 30)));
    ASSERT_TRUE(vm.stats() && vm.stats()->clients && vm.stats()->revenue);
    EXPECT_EQ(vm.stats()->clients->newClients, 2);
    EXPECT_EQ(vm.stats()->revenue->total, 1426.5);

    // Nerea is busy 10:00-11:00 and 12:30-13:15; a cut takes 45 minutes.
    QCoro::waitFor(vm.loadAvailability(1, 1));
    ASSERT_GE(vm.availability().size(), 4);
    EXPECT_EQ(vm.availability().mid(0, 4), (QList<QString>{u"09:00"_s, u"11:00"_s, u"11:30"_s, u"13:30"_s}));
    EXPECT_EQ(vm.availability().constLast(), u"19:00"_s);
    const QUrlQuery free = asked(route("salon.php", "availability")).constLast();
    EXPECT_EQ(free.queryItemValue(u"worker_id"_s), u"1"_s);
    EXPECT_EQ(free.queryItemValue(u"service_id"_s), u"1"_s);
    EXPECT_EQ(free.queryItemValue(u"date"_s), u"2025-03-04"_s);
    QCoro::waitFor(vm.loadAvailability(3, 5));
    EXPECT_TRUE(vm.availability().isEmpty()) << "Alba does not work now";

    vm.setSearchQuery(u"lópez"_s);
    QCoro::waitFor(vm.loadClients());
    EXPECT_EQ(names(vm.clients(), &SalonClient::name), QStringList{u"Sara López"_s});

    vm.setSelectedDate(QDate(2025, 3, 9));
    QCoro::waitFor(vm.loadAppointments());
    EXPECT_TRUE(vm.appointments().isEmpty()) << "closed on Sundays";
}

TEST_F(ModuleViewModelsTest, DentalPatientRecordsBelongToOnePatient)
{
    DentalViewModel vm(api, clock, log);
    QCoro::waitFor(vm.load());
    EXPECT_EQ(vm.error(), std::nullopt);
    ASSERT_EQ(vm.appointments().size(), 4);
    EXPECT_EQ(vm.appointments().constFirst().consultationRoom, u"Gabinete 1"_s);
    EXPECT_EQ(vm.appointments().constLast().status, AppointmentStatus::noShow);
    EXPECT_EQ(vm.treatments().size(), 5);
    EXPECT_EQ(vm.categories().size(), 4);
    ASSERT_EQ(vm.workers().size(), 3);
    EXPECT_EQ(vm.workers().constFirst().role, u"Odontóloga"_s);
    EXPECT_EQ(vm.patients().size(), 3);
    ASSERT_TRUE(vm.stats() && vm.stats()->patients);
    EXPECT_EQ(vm.stats()->patients->newPatients, 1);

    QCoro::waitFor(vm.loadPatientRecords(1));
    ASSERT_EQ(vm.odontogram().size(), 3);
    EXPECT_EQ(vm.odontogram().constFirst().toothNumber, 36);
    ASSERT_EQ(vm.treatmentPlans().size(), 1);
    EXPECT_EQ(vm.treatmentPlans().constFirst().status, u"aceptado"_s);
    EXPECT_EQ(vm.clinicalHistory().size(), 2);

    server.sim().forceStatus(route("dental.php", "odontogram"), 503, {}, 1);
    QCoro::waitFor(vm.loadPatientRecords(2));
    EXPECT_TRUE(vm.odontogram().isEmpty()) << "patient 1's teeth must not show as patient 2's";
    EXPECT_TRUE(vm.treatmentPlans().isEmpty());
    ASSERT_EQ(vm.clinicalHistory().size(), 1);
    EXPECT_EQ(vm.clinicalHistory().constFirst().patientId, 2);
    EXPECT_EQ(vm.error(), u"No se pudo cargar el odontograma: Error del servidor (503): Desconocido"_s);

    vm.setSelectedDate(QDate(2025, 3, 8));
    QCoro::waitFor(vm.loadAppointments());
    EXPECT_TRUE(vm.appointments().isEmpty()) << "closed at weekends";
}

TEST_F(ModuleViewModelsTest, VeterinaryOwnersAnimalsAndRecords)
{
    VetViewModel vm(api, clock, log);
    QCoro::waitFor(vm.load());
    EXPECT_EQ(vm.error(), std::nullopt);
    ASSERT_EQ(vm.appointments().size(), 4);
    EXPECT_EQ(vm.appointments().constFirst().appointmentDate, u"2025-03-04"_s);
    EXPECT_EQ(vm.workers().size(), 3);
    EXPECT_EQ(vm.services().size(), 5);
    ASSERT_EQ(vm.species().size(), 3);
    EXPECT_EQ(vm.species().constLast().breeds, QList<VetBreed>()) << "a species without breeds has an empty list";
    ASSERT_EQ(vm.owners().size(), 2);
    ASSERT_TRUE(vm.owners().constFirst().pets);
    EXPECT_EQ(names(*vm.owners().constFirst().pets, &VetPatient::name), (QStringList{u"Toby"_s, u"Luna"_s}));
    EXPECT_EQ(vm.patients().size(), 3);
    ASSERT_TRUE(vm.stats());
    EXPECT_EQ(vm.stats()->vaccinesDue30d, 2);

    QCoro::waitFor(vm.loadPatientRecords(1));
    EXPECT_EQ(vm.clinicalHistory().size(), 1);
    EXPECT_EQ(vm.vaccinations().size(), 2);
    EXPECT_EQ(vm.dewormings().size(), 2);

    QCoro::waitFor(vm.loadPatientRecords(99));
    EXPECT_TRUE(vm.clinicalHistory().isEmpty());
    EXPECT_TRUE(vm.vaccinations().isEmpty());
    EXPECT_TRUE(vm.dewormings().isEmpty());
    ASSERT_TRUE(vm.error());
    EXPECT_TRUE(vm.error()->endsWith(u": Error del servidor (404): Paciente no encontrado"_s))
        << vm.error()->toStdString();
}

TEST_F(ModuleViewModelsTest, FAQCompaniesCategoriesArticlesAndSearch)
{
    FAQViewModel vm(api, log);
    QCoro::waitFor(vm.loadCompanies());
    ASSERT_EQ(vm.companies().size(), 2);
    QCoro::waitFor(vm.loadCategories());
    EXPECT_EQ(server.sim().requestCount(route("faq.php", "categories")), 0) << "no company is selected";

    vm.setSelectedCompany(vm.companies().constFirst());
    QCoro::waitFor(vm.loadCategories());
    QCoro::waitFor(vm.loadArticles());
    EXPECT_EQ(names(vm.categories(), &FAQCategory::name), (QStringList{u"Llamadas"_s, u"Cuenta y acceso"_s}));
    ASSERT_EQ(vm.articles().size(), 3);
    EXPECT_EQ(vm.articles().constFirst().tags, (QList<QString>{u"llamadas"_s, u"transferencia"_s}));
    vm.setSearchQuery(u"llamada"_s);
    QCoro::waitFor(vm.search());
    EXPECT_EQ(names(vm.searchResults(), &FAQArticle::question), QStringList{u"¿Cómo transfiero una llamada?"_s});
    EXPECT_EQ(asked(route("faq.php", "search")).constLast().queryItemValue(u"company"_s), u"corvalto"_s);

    // Another company: what belonged to the first one goes at once.
    vm.setSelectedCompany(std::nullopt);
    EXPECT_TRUE(vm.categories().isEmpty());
    EXPECT_TRUE(vm.articles().isEmpty());
    EXPECT_TRUE(vm.searchResults().isEmpty());
    vm.setSearchQuery(u"reserv"_s);
    QCoro::waitFor(vm.search());
    EXPECT_EQ(names(vm.searchResults(), &FAQArticle::question),
              (QStringList{u"¿Puedo reservar para grupos?"_s, u"¿Tenéis opciones sin gluten?"_s}));
    EXPECT_FALSE(asked(route("faq.php", "search")).constLast().hasQueryItem(u"company"_s));

    const int searches = server.sim().requestCount(route("faq.php", "search"));
    vm.setSearchQuery(u"  "_s);
    QCoro::waitFor(vm.search());
    EXPECT_TRUE(vm.searchResults().isEmpty());
    EXPECT_EQ(server.sim().requestCount(route("faq.php", "search")), searches);
}

// Demo mode answers every module request with an empty success.
TEST_F(ModuleViewModelsTest, DemoModeShowsEmptyModules)
{
    demo = true;
    RestaurantViewModel restaurant(api, clock, log);
    SalonViewModel salon(api, clock, log);
    DentalViewModel dental(api, clock, log);
    VetViewModel vet(api, clock, log);
    FAQViewModel faq(api, log);
    QCoro::waitFor(restaurant.load());
    QCoro::waitFor(salon.load());
    QCoro::waitFor(dental.load());
    QCoro::waitFor(vet.load());
    QCoro::waitFor(faq.loadCompanies());
    EXPECT_EQ(server.sim().totalRequests(), 0);
    EXPECT_TRUE(restaurant.reservations().isEmpty() && restaurant.menuItems().isEmpty());
    EXPECT_EQ(restaurant.stats(), std::nullopt);
    EXPECT_TRUE(salon.appointments().isEmpty() && salon.workers().isEmpty());
    EXPECT_TRUE(dental.patients().isEmpty());
    EXPECT_TRUE(vet.owners().isEmpty());
    EXPECT_EQ(vet.stats(), std::nullopt);
    EXPECT_TRUE(faq.companies().isEmpty());
    for (const auto &error : {restaurant.error(), salon.error(), dental.error(), vet.error(), faq.error()})
        EXPECT_EQ(error, std::nullopt);
}

// Each view model publishes its state, and nothing else, each property with
// a change signal; only the restaurant's has a screen section.
TEST_F(ModuleViewModelsTest, PublishedState)
{
    RestaurantViewModel restaurant(api, clock, log);
    SalonViewModel salon(api, clock, log);
    DentalViewModel dental(api, clock, log);
    VetViewModel vet(api, clock, log);
    FAQViewModel faq(api, log);
    const struct {
        const QObject *model;
        QStringList published;
    } cases[] = {
        {&restaurant,
         {u"reservations"_s, u"tables"_s, u"zones"_s, u"floorMap"_s, u"stats"_s, u"availability"_s, u"clients"_s,
          u"menuCategories"_s, u"menuItems"_s, u"selectedDate"_s, u"selectedShift"_s, u"isLoading"_s, u"error"_s,
          u"searchQuery"_s, u"activeSection"_s}},
        {&salon,
         {u"appointments"_s, u"services"_s, u"categories"_s, u"workers"_s, u"clients"_s, u"stats"_s,
          u"availability"_s, u"selectedDate"_s, u"isLoading"_s, u"error"_s, u"searchQuery"_s}},
        {&dental,
         {u"appointments"_s, u"treatments"_s, u"categories"_s, u"workers"_s, u"patients"_s, u"odontogram"_s,
          u"treatmentPlans"_s, u"clinicalHistory"_s, u"stats"_s, u"selectedDate"_s, u"isLoading"_s, u"error"_s}},
        {&vet,
         {u"appointments"_s, u"workers"_s, u"services"_s, u"species"_s, u"owners"_s, u"patients"_s,
          u"clinicalHistory"_s, u"vaccinations"_s, u"dewormings"_s, u"stats"_s, u"selectedDate"_s, u"isLoading"_s,
          u"error"_s}},
        {&faq,
         {u"companies"_s, u"categories"_s, u"articles"_s, u"searchResults"_s, u"selectedCompany"_s, u"isLoading"_s,
          u"error"_s, u"searchQuery"_s}},
    };
    for (const auto &c : cases) {
        const QMetaObject *meta = c.model->metaObject();
        SCOPED_TRACE(meta->className());
        QStringList published;
        for (int i = QObject::staticMetaObject.propertyCount(); i < meta->propertyCount(); ++i) {
            EXPECT_TRUE(meta->property(i).hasNotifySignal()) << meta->property(i).name();
            published.append(QString::fromLatin1(meta->property(i).name()));
        }
        EXPECT_EQ(published, c.published);
    }

    // A write through the property system is the setter's: it tells once.
    QSignalSpy section(&restaurant, &RestaurantViewModel::activeSectionChanged);
    ASSERT_TRUE(restaurant.setProperty("activeSection", QVariant::fromValue(
                                                            RestaurantViewModel::RestaurantSection::menu)));
    restaurant.setActiveSection(RestaurantViewModel::RestaurantSection::menu);
    EXPECT_EQ(restaurant.activeSection(), RestaurantViewModel::RestaurantSection::menu);
    EXPECT_EQ(section.count(), 1);
}
