/*
 * Checks what five module view models expose through Qt's property system and how they behave
 * before anything is loaded. One test walks each meta-object and compares the property names with
 * a fixed list; the other reads the initial state, sets new days, a shift, searches and a company,
 * then moves time on. The fixture shares one API client among the view models and one manual clock
 * among the four that take a clock. A single look at requests in flight and at pending timers
 * therefore covers them together.
 */
#include "api/APIClient.h"
#include "modules/DentalViewModel.h"
#include "modules/FAQViewModel.h"
#include "modules/RestaurantViewModel.h"
#include "modules/SalonViewModel.h"
#include "modules/VetViewModel.h"
#include "platform/Clock.h"

#include <gtest/gtest.h>

#include <QMetaProperty>
#include <QSignalSpy>

using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;

namespace {

// A Tuesday evening.
const QDateTime kNow(QDate(2025, 3, 4), QTime(20, 15));

class ModuleViewModelsTest : public ::testing::Test {
protected:
    // Declared before the view models, which take references to it and to the API client: members
    // are built top down and destroyed bottom up.
    ManualClock clock{kNow};
    APIClient api{APIClient::Config{}};
    RestaurantViewModel restaurant{api, clock};
    SalonViewModel salon{api, clock};
    DentalViewModel dental{api, clock};
    VetViewModel vet{api, clock};
    FAQViewModel faq{api};
};

} // namespace

// Each view model publishes its state, and nothing else, in its order, each
// property with a change signal; only the restaurant's has a screen section.
TEST_F(ModuleViewModelsTest, EachPublishesItsStateInOrder)
{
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
    // The failing class is named by the trace, and the checks inside are EXPECTs, so one wrong
    // model does not hide the others.
    for (const auto &c : cases) {
        const QMetaObject *meta = c.model->metaObject();
        SCOPED_TRACE(meta->className());
        QStringList published;
        // Starts after QObject's own properties, so objectName is left out; a property added by a
        // base class in between would be counted.
        for (int i = QObject::staticMetaObject.propertyCount(); i < meta->propertyCount(); ++i) {
            const QMetaProperty property = meta->property(i);
            EXPECT_TRUE(property.hasNotifySignal()) << property.name();
            // The selected day is a moment, not a calendar date.
            if (property.name() == "selectedDate"_ba) {
                EXPECT_EQ(property.metaType(), QMetaType::fromType<QDateTime>());
            }
            published.append(QString::fromLatin1(property.name()));
        }
        // List equality covers length and order too: a property added, removed or moved fails here
        // until the table above follows.
        EXPECT_EQ(published, c.published);
    }

    // A write through the property system is the setter's: it tells once.
    QSignalSpy section(&restaurant, &RestaurantViewModel::activeSectionChanged);
    // setProperty returns false when the name is not a declared property or the value does not
    // convert, so a typo stops the test here.
    ASSERT_TRUE(restaurant.setProperty("activeSection", QVariant::fromValue(
                                                            RestaurantViewModel::RestaurantSection::menu)));
    // The same section again, now through the setter, must stay silent. A count of 0 would mean
    // the first write changed nothing, and 2 that the setter tells without comparing.
    restaurant.setActiveSection(RestaurantViewModel::RestaurantSection::menu);
    EXPECT_EQ(restaurant.activeSection(), RestaurantViewModel::RestaurantSection::menu);
    EXPECT_EQ(section.count(), 1);
}

// A new view model holds nothing and loads nothing: its day is the clock's
// moment, and neither time passing nor a new day, search or company sends a
// request or sets a timer.
TEST_F(ModuleViewModelsTest, ANewOneHoldsNothingAndAsksForNothing)
{
    EXPECT_EQ(restaurant.selectedDate(), kNow);
    EXPECT_EQ(restaurant.selectedShift(), ReservationShift::dinner);
    EXPECT_EQ(salon.selectedDate(), kNow);
    EXPECT_EQ(dental.selectedDate(), kNow);
    EXPECT_EQ(vet.selectedDate(), kNow);
    EXPECT_TRUE(restaurant.reservations().isEmpty() && restaurant.menuItems().isEmpty());
    EXPECT_EQ(restaurant.stats(), std::nullopt);
    EXPECT_FALSE(restaurant.refreshTimer()) << "no periodic refresh runs";
    EXPECT_TRUE(salon.appointments().isEmpty() && salon.availability().isEmpty());
    EXPECT_TRUE(dental.patients().isEmpty() && dental.odontogram().isEmpty());
    EXPECT_TRUE(vet.owners().isEmpty() && vet.vaccinations().isEmpty());
    EXPECT_TRUE(faq.companies().isEmpty() && faq.searchResults().isEmpty());
    EXPECT_EQ(faq.selectedCompany(), std::nullopt);
    // The braced list compiles only if the five pairs deduce to one type, so isLoading() and
    // error() must return the same types in each view model.
    for (const auto &[loading, error] :
         {std::pair{restaurant.isLoading(), restaurant.error()}, std::pair{salon.isLoading(), salon.error()},
          std::pair{dental.isLoading(), dental.error()}, std::pair{vet.isLoading(), vet.error()},
          std::pair{faq.isLoading(), faq.error()}}) {
        EXPECT_FALSE(loading);
        EXPECT_EQ(error, std::nullopt);
    }

    const QDateTime tomorrow = kNow.addDays(1);
    restaurant.setSelectedDate(tomorrow);
    restaurant.setSelectedShift(ReservationShift::lunch);
    restaurant.setSearchQuery(u"Ruiz"_s);
    salon.setSelectedDate(tomorrow);
    salon.setSearchQuery(u"López"_s);
    dental.setSelectedDate(tomorrow);
    vet.setSelectedDate(tomorrow);
    QSignalSpy company(&faq, &FAQViewModel::selectedCompanyChanged);
    FAQCompany corvalto;
    corvalto.id = 1;
    corvalto.slug = u"corvalto"_s;
    faq.setSelectedCompany(corvalto);
    // Setting an equal company a second time must not signal, hence the count of 1 below.
    faq.setSelectedCompany(corvalto);
    faq.setSearchQuery(u"llamada"_s);
    EXPECT_EQ(company.count(), 1);
    EXPECT_EQ(restaurant.selectedDate(), tomorrow);
    // Ten minutes give a delayed search or a periodic refresh the time to fire before the two
    // counts are read.
    clock.advance(10min);
    EXPECT_EQ(api.requestsInFlight(), 0);
    // Zero here also rules out a timer set for later than the ten minutes just passed.
    EXPECT_EQ(clock.pendingCount(), 0);
}
