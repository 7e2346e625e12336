/*
 * Describes each REST call of the app as a small value, so code that sends requests needs neither
 * URL strings nor HTTP verbs of its own. A factory or make() fixes a case and up to three
 * arguments. The verb, the name and the parameter list then follow from the case alone, while the
 * path is built from the case and its arguments. To form a request, a caller joins a base URL,
 * "/api" and the path, then uses the method to decide whether a body goes with it. There are no
 * setters, so a different argument means building a new value.
 */
#pragma once

#include <QLatin1StringView>
#include <QString>

#include <array>
#include <optional>
#include <span>
#include <variant>
#include <vector>

// A forward declaration is enough here because the class is used only through a pointer in
// baseURL(). Code that dereferences the pointer needs the full definition.
class APICredentials;

// One backend REST action: its case, its arguments, its HTTP method and the
// path-and-query text that follows "<base>/api". Values are cheap to copy and
// are built through the named factories below.
class APIEndpoint final {
public:
    // Each enumerator has a factory of the same name, in the same order, further down. Values run
    // without gaps from 0 (login) to 140 (faqVote), which fits the unsigned char storage. Giving
    // an enumerator an explicit value would break that run.
    enum class Case : unsigned char {
        login,
        verifyOTP,
        logout,
        me,
        extensions,
        extensionByNumber,
        extensionDetail,
        extensionForwarding,
        updateForwarding,
        voipnowForwarding,
        updateVoipnowForwarding,
        voipnowSettings,
        updateGeneral,
        updateVoicemail,
        updateRecording,
        updateSip,
        bridgeStatus,
        bridgeSetDND,
        bridgeSetForwarding,
        bridgeSaveAll,
        callHistory,
        callDetail,
        makeCall,
        transferCall,
        operatorPanel,
        operatorTransfer,
        operatorHangup,
        operatorHold,
        operatorResume,
        operatorPark,
        operatorRetrievePark,
        operatorPickup,
        operatorOriginate,
        operatorMonitor,
        operatorSetDND,
        operatorQueueAgent,
        operatorExtensionCalls,
        operatorCopilot,
        contacts,
        contactCreate,
        contactDetail,
        contactSearch,
        conversations,
        conversationsFiltered,
        conversationsByChannel,
        conversationsCompact,
        conversationsClosed,
        conversationMessages,
        conversationMessagesAfter,
        conversationSendMessage,
        conversationUploadMedia,
        conversationClose,
        conversationTransfer,
        conversationTransferToAI,
        conversationWindowStatus,
        translateMessage,
        translateConversation,
        setCustomerLanguage,
        conversationAgents,
        conversationTake,
        whatsappTemplates,
        whatsappStart,
        detectLanguage,
        registerPushToken,
        unregisterPushToken,
        settings,
        updateSettings,
        restaurantReservations,
        restaurantReservation,
        restaurantReservationCreate,
        restaurantReservationUpdate,
        restaurantReservationStatus,
        restaurantReservationCancel,
        restaurantAvailability,
        restaurantTableStatus,
        restaurantClientSearch,
        restaurantMenuItems,
        restaurantZones,
        restaurantTables,
        restaurantFloorMap,
        restaurantClients,
        restaurantClientCreate,
        restaurantStats,
        restaurantSettings,
        restaurantMenuCategories,
        salonAppointments,
        salonAppointment,
        salonAppointmentCreate,
        salonAppointmentStatus,
        salonAppointmentCancel,
        salonAvailability,
        salonWorker,
        salonWorkers,
        salonServices,
        salonServiceCategories,
        salonClients,
        salonClientSearch,
        salonClientCreate,
        salonStats,
        dentalAppointments,
        dentalAppointment,
        dentalAppointmentCreate,
        dentalAppointmentStatus,
        dentalAppointmentCancel,
        dentalPatientSearch,
        dentalPatient,
        dentalPatients,
        dentalPatientCreate,
        dentalOdontogram,
        dentalOdontogramSave,
        dentalTreatmentPlans,
        dentalClinicalHistory,
        dentalTreatments,
        dentalTreatmentCategories,
        dentalWorkers,
        dentalStats,
        vetAppointments,
        vetAppointmentStatus,
        vetAppointmentSave,
        vetOwner,
        vetOwners,
        vetOwnerSave,
        vetPatient,
        vetPatients,
        vetPatientSave,
        vetClinicalHistory,
        vetClinicalHistorySave,
        vetVaccinations,
        vetVaccinationSave,
        vetDewormings,
        vetDewormingSave,
        vetWorkers,
        vetServices,
        vetSpecies,
        vetStats,
        faqCompanies,
        faqCategories,
        faqArticles,
        faqArticle,
        faqSearch,
        faqVote
    };
    // Must equal the number of enumerators in Case, and nothing in this header ties the two
    // together, so change it whenever a case is added or removed. With 141, casting each integer
    // from 0 to 140 to Case visits every case once.
    static constexpr int caseCount = 141;

    // There is no DELETE here, so cancelling cases such as salonAppointmentCancel also have to map
    // to one of these three verbs.
    enum class Method : unsigned char { get, post, put };
    // The optional kinds share the storage type of their plain counterparts: integer and
    // optionalInteger both use qint64, text and optionalText both use QString. They differ in
    // whether the slot may be left empty.
    enum class ParamType : unsigned char { integer, optionalInteger, text, optionalText };
    // The name is a view that owns no characters, so it has to point at text that outlives the
    // Parameter, such as a string literal.
    struct Parameter {
        QLatin1StringView name;
        ParamType type;
    };
    // An argument slot: nothing (an optional without a value), an integer or a text.
    using Arg = std::variant<std::monostate, qint64, QString>;

    static APIEndpoint login();
    static APIEndpoint verifyOTP();
    static APIEndpoint logout();
    static APIEndpoint me();
    static APIEndpoint extensions();
    // The number is text, which keeps "0100" distinct from "100". The cases below that take a
    // qint64 id use a different key, so the two are not interchangeable.
    static APIEndpoint extensionByNumber(QString number);
    static APIEndpoint extensionDetail(qint64 id);
    static APIEndpoint extensionForwarding(qint64 id);
    static APIEndpoint updateForwarding(qint64 id);
    static APIEndpoint voipnowForwarding(qint64 id);
    static APIEndpoint updateVoipnowForwarding(qint64 id);
    static APIEndpoint voipnowSettings(qint64 id);
    static APIEndpoint updateGeneral(qint64 id);
    static APIEndpoint updateVoicemail(qint64 id);
    static APIEndpoint updateRecording(qint64 id);
    static APIEndpoint updateSip(qint64 id);
    // The four bridge cases are keyed by number as text, unlike updateGeneral and its neighbours,
    // which take the integer id.
    static APIEndpoint bridgeStatus(QString number);
    static APIEndpoint bridgeSetDND(QString number);
    static APIEndpoint bridgeSetForwarding(QString number);
    static APIEndpoint bridgeSaveAll(QString number);
    static APIEndpoint callHistory();
    static APIEndpoint callDetail(qint64 id);
    static APIEndpoint makeCall();
    static APIEndpoint transferCall();
    static APIEndpoint operatorPanel();
    static APIEndpoint operatorTransfer();
    static APIEndpoint operatorHangup();
    static APIEndpoint operatorHold();
    static APIEndpoint operatorResume();
    static APIEndpoint operatorPark();
    static APIEndpoint operatorRetrievePark();
    static APIEndpoint operatorPickup();
    static APIEndpoint operatorOriginate();
    static APIEndpoint operatorMonitor();
    static APIEndpoint operatorSetDND();
    static APIEndpoint operatorQueueAgent();
    // operatorExtensionCalls("100", 20) makes integer("limit") return 20. Without the second
    // argument the slot stays empty and the same lookup returns nothing.
    static APIEndpoint operatorExtensionCalls(QString number, std::optional<qint64> limit = std::nullopt);
    static APIEndpoint operatorCopilot(QString callId);
    static APIEndpoint contacts();
    static APIEndpoint contactCreate();
    static APIEndpoint contactDetail(qint64 id);
    static APIEndpoint contactSearch(QString query);
    static APIEndpoint conversations();
    static APIEndpoint conversationsFiltered(QString status);
    // Has the same signature as conversationsFiltered, so passing a status here, or a channel
    // there, still compiles.
    static APIEndpoint conversationsByChannel(QString channel);
    static APIEndpoint conversationsCompact(std::optional<QString> updatedSince = std::nullopt);
    // Here the limit is required, whereas operatorExtensionCalls lets it be left out.
    static APIEndpoint conversationsClosed(QString channel, qint64 limit);
    static APIEndpoint conversationMessages(qint64 conversationId);
    // Both ids are qint64, so swapping them compiles without a warning. The conversation comes
    // first.
    static APIEndpoint conversationMessagesAfter(qint64 conversationId, qint64 afterId);
    static APIEndpoint conversationSendMessage(qint64 conversationId);
    static APIEndpoint conversationUploadMedia(qint64 conversationId);
    static APIEndpoint conversationClose(qint64 conversationId);
    static APIEndpoint conversationTransfer(qint64 conversationId);
    static APIEndpoint conversationTransferToAI(qint64 conversationId);
    static APIEndpoint conversationWindowStatus(qint64 conversationId);
    // Takes the id of a message, while translateConversation and setCustomerLanguage take the id
    // of a conversation.
    static APIEndpoint translateMessage(qint64 messageId, QString targetLanguage);
    static APIEndpoint translateConversation(qint64 conversationId);
    static APIEndpoint setCustomerLanguage(qint64 conversationId);
    static APIEndpoint conversationAgents();
    // Unlike conversationClose or conversationTransfer, this takes no conversation id, so the
    // endpoint value alone does not say which conversation is meant.
    static APIEndpoint conversationTake();
    static APIEndpoint whatsappTemplates();
    static APIEndpoint whatsappStart();
    static APIEndpoint detectLanguage();
    static APIEndpoint registerPushToken();
    static APIEndpoint unregisterPushToken();
    static APIEndpoint settings();
    static APIEndpoint updateSettings();
    static APIEndpoint restaurantReservations(QString date);
    static APIEndpoint restaurantReservation(qint64 id);
    static APIEndpoint restaurantReservationCreate();
    static APIEndpoint restaurantReservationUpdate(qint64 id);
    static APIEndpoint restaurantReservationStatus(qint64 id);
    static APIEndpoint restaurantReservationCancel(qint64 id);
    // Uses all three argument slots, in the order text, integer, text. A case with a fourth
    // argument would need a larger array in m_args, in the constructor and in arguments().
    static APIEndpoint restaurantAvailability(QString date, qint64 partySize, QString shift);
    static APIEndpoint restaurantTableStatus(qint64 id);
    static APIEndpoint restaurantClientSearch(QString query);
    static APIEndpoint restaurantMenuItems(std::optional<qint64> categoryId = std::nullopt);
    static APIEndpoint restaurantZones();
    static APIEndpoint restaurantTables();
    static APIEndpoint restaurantFloorMap();
    static APIEndpoint restaurantClients();
    static APIEndpoint restaurantClientCreate();
    static APIEndpoint restaurantStats();
    static APIEndpoint restaurantSettings();
    static APIEndpoint restaurantMenuCategories();
    static APIEndpoint salonAppointments(QString date);
    static APIEndpoint salonAppointment(qint64 id);
    static APIEndpoint salonAppointmentCreate();
    static APIEndpoint salonAppointmentStatus(qint64 id);
    static APIEndpoint salonAppointmentCancel(qint64 id);
    // The worker and the service are both qint64, so their order matters and the compiler cannot
    // check it.
    static APIEndpoint salonAvailability(qint64 workerId, qint64 serviceId, QString date);
    static APIEndpoint salonWorker(qint64 id);
    static APIEndpoint salonWorkers();
    static APIEndpoint salonServices();
    static APIEndpoint salonServiceCategories();
    static APIEndpoint salonClients();
    static APIEndpoint salonClientSearch(QString query);
    static APIEndpoint salonClientCreate();
    static APIEndpoint salonStats();
    static APIEndpoint dentalAppointments(QString date);
    static APIEndpoint dentalAppointment(qint64 id);
    static APIEndpoint dentalAppointmentCreate();
    static APIEndpoint dentalAppointmentStatus(qint64 id);
    static APIEndpoint dentalAppointmentCancel(qint64 id);
    static APIEndpoint dentalPatientSearch(QString query);
    static APIEndpoint dentalPatient(qint64 id);
    static APIEndpoint dentalPatients();
    static APIEndpoint dentalPatientCreate();
    static APIEndpoint dentalOdontogram(qint64 patientId);
    // Carries no patient id, although dentalOdontogram needs one to read. The same holds for the
    // vet save cases: whatever identifies the record has to travel outside this value.
    static APIEndpoint dentalOdontogramSave();
    static APIEndpoint dentalTreatmentPlans(qint64 patientId);
    static APIEndpoint dentalClinicalHistory(qint64 patientId);
    static APIEndpoint dentalTreatments();
    static APIEndpoint dentalTreatmentCategories();
    static APIEndpoint dentalWorkers();
    static APIEndpoint dentalStats();
    static APIEndpoint vetAppointments(QString date);
    static APIEndpoint vetAppointmentStatus(qint64 id);
    static APIEndpoint vetAppointmentSave();
    static APIEndpoint vetOwner(qint64 id);
    static APIEndpoint vetOwners();
    static APIEndpoint vetOwnerSave();
    static APIEndpoint vetPatient(qint64 id);
    static APIEndpoint vetPatients();
    static APIEndpoint vetPatientSave();
    static APIEndpoint vetClinicalHistory(qint64 patientId);
    static APIEndpoint vetClinicalHistorySave();
    static APIEndpoint vetVaccinations(qint64 patientId);
    static APIEndpoint vetVaccinationSave();
    static APIEndpoint vetDewormings(qint64 patientId);
    static APIEndpoint vetDewormingSave();
    static APIEndpoint vetWorkers();
    static APIEndpoint vetServices();
    static APIEndpoint vetSpecies();
    static APIEndpoint vetStats();
    static APIEndpoint faqCompanies();
    static APIEndpoint faqCategories(QString company);
    static APIEndpoint faqArticles(QString company);
    static APIEndpoint faqArticle(qint64 id);
    // Only the query is required. The company may be left out here, while faqCategories and
    // faqArticles demand one.
    static APIEndpoint faqSearch(QString query, std::optional<QString> company = std::nullopt);
    static APIEndpoint faqVote();

    // Builds any case from its arguments in declaration order; nothing when the
    // count or a type does not match the case's parameters.
    static std::optional<APIEndpoint> make(Case kind, std::vector<Arg> args);
    // The span does not own its elements. Its length is the number of arguments the case takes:
    // none for login, two for operatorExtensionCalls including the optional limit, three for
    // restaurantAvailability.
    static std::span<const Parameter> parameters(Case kind);
    static QLatin1StringView caseName(Case kind);
    static Method method(Case kind);

    Case kind() const { return m_kind; }
    // Depends on the case only, so contactDetail(1) and contactDetail(2) share one name. It cannot
    // serve as a key that tells requests apart.
    QLatin1StringView name() const { return caseName(m_kind); }
    // Forwards to the static overload, so the verb cannot vary with the arguments.
    Method method() const { return method(m_kind); }
    // "GET", "POST" or "PUT".
    QByteArray methodName() const;
    // Only POST and PUT requests carry a JSON body.
    bool carriesBody() const { return method() != Method::get; }
    // Built afresh on every call; always begins with "/".
    QString path() const;

    // Arguments by parameter name ("conversationId", "number", "limit"):
    // nothing when the case has no such parameter or the optional is unset.
    std::optional<qint64> integer(QLatin1StringView parameter) const;
    // An empty QString is still a text value and differs from an unset optional, which is held as
    // monostate.
    std::optional<QString> text(QLatin1StringView parameter) const;
    // Returns a reference into this object, so do not keep it beyond the endpoint's lifetime,
    // least of all when calling it on a temporary. An unset optional and an unused slot both
    // appear as monostate; parameters(kind()) tells them apart.
    const std::array<Arg, 3> &arguments() const { return m_args; }

    // "https://" + the provisioned server when one is stored and not empty,
    // else "https://" + subdomain + "." + the vendor's domain. The no-argument
    // form reads both from `credentials` (null: neither is known).
    static QString baseURL(const APICredentials *credentials);
    // Takes the two values directly, so the choice can be made without an APICredentials object.
    // The provisioned server takes precedence: when it is set and not empty, the subdomain plays
    // no part.
    static QString baseURL(const std::optional<QString> &provisionedServer,
                           const std::optional<QString> &tenantSubdomain);

private:
    // Does not check that the arguments fit the case. It is private so that values come from the
    // typed factories or from make(), which compares count and types first. Declaring it also
    // removes the default constructor, so an endpoint without a case cannot exist.
    APIEndpoint(Case kind, std::array<Arg, 3> args) : m_kind(kind), m_args(std::move(args)) {}
    // Turns an optional into a slot, with monostate standing for an unset one. The overloads
    // differ only in the wrapped type, so a bare std::nullopt would be ambiguous; pass a typed
    // optional.
    static Arg optionalArg(std::optional<qint64> value);
    static Arg optionalArg(std::optional<QString> value);

    Case m_kind;
    // Slots given no initializer hold monostate, because it is the first alternative of Arg. A
    // case with one argument therefore leaves two empty slots behind it.
    std::array<Arg, 3> m_args;
};
