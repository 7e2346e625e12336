// The attachment service against the backend stand-in over HTTPS, which
// answers the attachment API from the simulated inbox; and in demo mode,
// against that inbox directly.
#include "chat/ChatAttachmentsService.h"
#include "chat/WAAudioPlayback.h"
#include "chat/WATempFiles.h"
#include "chat/data/AttachmentFiles.h"
#include "chat/data/AttachmentMime.h"
#include "chat/data/UploadApply.h"
#include "demo/SimulatedBackends.h"
#include "model/ActivityLogManager.h"
#include "platform/Clock.h"
#include "support/BackendServer.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QUrlQuery>

#include <QCoro/QCoroTask>

using namespace Qt::Literals::StringLiterals;

namespace {

using Service = ChatAttachmentsService;
// The most a file may hold when it is read into memory; the tests use it at the limit and one byte
// past it.
constexpr qint64 kLimit = Service::maxInMemoryBytes;

// Makes a real PNG of a given size, so that pictures can be recognised by their dimensions after a
// round trip.
QByteArray png(int width, int height)
{
    QImage picture(width, height, QImage::Format_RGB32);
    picture.fill(QColor(0x25, 0xD3, 0x66));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "PNG");
    return bytes;
}

// A file that cannot be opened reads as empty, so comparing with the expected content fails
// without a separate check.
QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Builds a record that no listing returned, to point the service at an address of the test's
// choosing. The default size of 0 stands for a size that was not stated.
ChatAttachment recordAt(qint64 id, const QString &url, qint64 size = 0)
{
    ChatAttachment a;
    a.id = id;
    a.messageId = 1;
    a.url = url;
    a.size = size;
    a.name = u"archivo.bin"_s;
    return a;
}

// The error of a result that must have failed.
template <typename T>
ChatAttachmentError errorOf(const AttachmentResult<T> &result)
{
    // An unexpected success is recorded here, and a default error is returned so that the caller
    // can go on comparing.
    EXPECT_FALSE(result.has_value());
    return result ? ChatAttachmentError() : result.error();
}

// Availability is read from this header and not from the status, so tests can send an answer with
// or without it.
BackendSim::Reply v2Reply(int status, const QByteArray &body, bool withHeader = true)
{
    BackendSim::Reply reply{status, body};
    if (withHeader)
        reply.headers.append(qMakePair(QByteArray("X-ZQ-API"), QByteArray("2")));
    return reply;
}

// Runs the service against a local HTTPS server, with a manual clock and a log of its own. The
// helpers start a coroutine and wait for it while events run, so tests read as straight calls. The
// service is declared last and is therefore destroyed first, before the server, clock and log that
// it uses.
class Attachments : public ::testing::Test {
protected:
    BackendServer server;
    ManualClock clock;
    QTemporaryDir logDir;
    ActivityLogManager log{logDir.filePath(u"registros.log"_s), clock};
    demo::SimulatedBackends &simulated = demo::installSimulatedBackends();
    // Unset means that there is no token at all, which is a different case from a token the server
    // does not know.
    std::optional<QString> token;
    bool demo = false;
    // The channel's limits for downloads without a stated size, scaled
    // down where a test needs them small.
    qint64 mediaLimit = whatsAppMediaBytes;
    qint64 documentLimit = whatsAppDocumentBytes;
    std::unique_ptr<Service> service;

    void SetUp() override
    {
        {
            // The inbox is seeded under its lock, and the lock is released before the service is
            // made. Seeding for each test keeps uploads of one out of the next.
            std::lock_guard guard(simulated.inbox().lock());
            simulated.inbox().seed();
        }
        token = server.sim().authToken();
        service = make();
    }

    // Waits until no operation is running, so that none of them finishes after the test's objects
    // are gone.
    void TearDown() override
    {
        if (service) {
            EXPECT_TRUE(QTest::qWaitFor([this] { return service->inFlight() == 0; }, 10'000));
        }
    }

    // Token, address and demo flag are given as functions, so a test can change them and the
    // running service sees it. The two download limits are handed over as values: a test that
    // changes them has to call this again. A given base address replaces the server's.
    std::unique_ptr<Service> make(std::optional<QString> base = std::nullopt)
    {
        Service::Collaborators c;
        c.token = [this] { return token; };
        c.baseURL = [this, base] { return base.value_or(server.baseURL()); };
        c.demoActive = [this] { return demo; };
        c.tls = server.sslConfiguration();
        c.clock = &clock;
        c.log = &log;
        c.demoStore = &simulated;
        c.mediaDownloadLimit = mediaLimit;
        c.documentDownloadLimit = documentLimit;
        return std::make_unique<Service>(std::move(c));
    }

    // Takes the task by reference, which is why the helpers below keep it in a local variable.
    // Tests that need two operations at once start the tasks themselves and wait afterwards.
    template <typename T>
    static T wait(QCoro::Task<T> &task)
    {
        return QCoro::waitFor(task);
    }

    // An unset result means that no list could be had, which is different from an empty list.
    std::optional<QList<ChatAttachment>> list(qint64 conversation, std::optional<qint64> before = std::nullopt)
    {
        auto task = service->listAttachments(conversation, before);
        return wait(task);
    }
    AttachmentResult<QString> download(const ChatAttachment &a)
    {
        auto task = service->download(a);
        return wait(task);
    }
    AttachmentResult<Service::Bytes> data(const ChatAttachment &a)
    {
        auto task = service->data(a);
        return wait(task);
    }
    AttachmentResult<QImage> image(const ChatAttachment &a, bool thumbnail)
    {
        auto task = service->image(a, thumbnail);
        return wait(task);
    }
    // The reference is new for each call unless a test passes one; passing the same one twice is
    // how a resend is tested.
    AttachmentResult<Service::UploadResult> upload(qint64 conversation, const QByteArray &bytes, const QString &name,
                                                   std::optional<QString> caption, QUuid ref = QUuid::createUuid())
    {
        auto task = service->uploadAttachment(conversation, bytes, name, std::move(caption), ref);
        return wait(task);
    }

    // Counts exact matches at info level from the CHAT source; other entries with a similar text
    // do not count.
    int logged(const QString &message) const
    {
        return int(std::count_if(log.entries().cbegin(), log.entries().cend(), [&](const LogEntry &e) {
            return e.message == message && e.source == u"CHAT"_s && e.level == LogEntry::LogLevel::info;
        }));
    }
    int requestsTo(const QString &route) { return server.sim().requestCount(route); }
    // The first attachment of conversation 2, number 7001. It is fetched with a listing, so it
    // costs a request: counts of total requests have to be taken with that in mind.
    ChatAttachment seededPdf()
    {
        const auto listed = list(2);
        EXPECT_TRUE(listed.has_value() && !listed->isEmpty());
        return listed && !listed->isEmpty() ? listed->first() : ChatAttachment();
    }
};

const QString kOffered = u"API v2 disponible: adjuntos de chat por la v2"_s;
const QString kNotOffered = u"El servidor no tiene la API v2: adjuntos no disponibles"_s;
// Listings and uploads share this path, so a reply set on it answers both.
const QString kList2 = u"/api/v2/conversations/2/attachments"_s;

} // namespace

// Follows one service through unknown, available, unavailable and available again. Availability
// has three states: unset until an answer has told, then true or false.
TEST_F(Attachments, AvailabilityFollowsTheCapabilityHeader)
{
    EXPECT_EQ(service->available(), std::nullopt);
    const auto first = list(2);
    ASSERT_TRUE(first.has_value());
    ASSERT_EQ(first->size(), 1);
    EXPECT_EQ(first->first().id, 7001);
    EXPECT_EQ(first->first().name, u"Menu-degustacion.pdf"_s);
    EXPECT_EQ(service->available(), true);
    // Refers to the server's own record of the request, so it is read before the next listing adds
    // another.
    const BackendSim::RecordedRequest &sent = server.sim().requests().last();
    EXPECT_EQ(sent.header("Authorization"), "Bearer " + server.sim().authToken().toUtf8());
    EXPECT_EQ(sent.header("Accept"), "application/json");
    EXPECT_FALSE(sent.hasHeader("X-ZQ-API")); // read on answers, never sent
    ASSERT_TRUE(list(2).has_value());
    EXPECT_EQ(logged(kOffered), 1); // logged on a change only

    // A server without the API: unavailable, and left alone for ten minutes.
    server.sim().setAttachmentsOffered(false);
    EXPECT_EQ(list(2), std::nullopt);
    EXPECT_EQ(service->available(), false);
    EXPECT_EQ(logged(kNotOffered), 1);
    // From here the count must stay still until the clock has moved 599 + 1 = 600 seconds.
    const int asked = requestsTo(kList2);
    EXPECT_EQ(list(2), std::nullopt);
    clock.advance(std::chrono::seconds(599));
    EXPECT_EQ(list(2), std::nullopt);
    EXPECT_EQ(requestsTo(kList2), asked);
    clock.advance(std::chrono::seconds(1));
    // At exactly 600 seconds one request goes out again. The answer is still no, which is no
    // change, so the log does not repeat it.
    EXPECT_EQ(list(2), std::nullopt);
    EXPECT_EQ(requestsTo(kList2), asked + 1);
    EXPECT_EQ(logged(kNotOffered), 1);

    server.sim().setAttachmentsOffered(true);
    // The failed retry started a new wait, so another full 600 seconds have to pass before the
    // server's return is noticed.
    clock.advance(std::chrono::seconds(600));
    EXPECT_TRUE(list(2).has_value());
    EXPECT_EQ(service->available(), true);
    EXPECT_EQ(logged(kOffered), 2);

    // Forgets what was learned, so that the next backend is judged by its own answers.
    service->reset();
    EXPECT_EQ(service->available(), std::nullopt);
}

TEST_F(Attachments, AnswersWithoutAListStillTellAvailability)
{
    struct Case {
        const char *what;
        BackendSim::Reply reply;
        std::optional<bool> available;
    };
    // The list is unset in each of these cases; what differs is availability. With the header,
    // even a 404, a 500 or an unreadable body proves that the API is there, while a perfectly good
    // list without it counts as a server without the API.
    const Case cases[] = {
        {"404 with the header", v2Reply(404, R"({"error":{"code":"no_existe"}})"), true},
        {"500 with the header", v2Reply(500, "<html>"), true},
        {"valid list without the header", v2Reply(200, R"({"data":[]})", false), false},
        {"one element without message_id", v2Reply(200, R"({"data":[{"id":1,"message_id":2},{"id":3}]})"), true},
        {"data that is no list", v2Reply(200, R"({"data":{"id":1}})"), true},
        {"a body that is no JSON", v2Reply(200, "<html>"), true},
    };
    for (const Case &c : cases) {
        // A new service for each case: the one that has just seen an answer without the header
        // would hold back its requests for ten minutes, and the next case would never reach the
        // server.
        service = make();
        server.sim().setReply(kList2, c.reply);
        EXPECT_EQ(list(2), std::nullopt) << c.what;
        EXPECT_EQ(service->available(), c.available) << c.what;
    }
    server.sim().clearReply(kList2);

    // No answer at all leaves it unknown, and the next listing tries again.
    service = make(u"https://127.0.0.1:%1"_s.arg(closedLoopbackPort()));
    // Asked twice on purpose: a failed connection does not start the ten-minute wait, and the
    // state stays unset.
    EXPECT_EQ(list(2), std::nullopt);
    EXPECT_EQ(list(2), std::nullopt);
    EXPECT_EQ(service->available(), std::nullopt);
    // A backend that is not https is never asked.
    const int before = server.sim().totalRequests();
    service = make(u"http://"_s + server.host());
    EXPECT_EQ(list(2), std::nullopt);
    EXPECT_EQ(service->available(), std::nullopt);
    EXPECT_EQ(server.sim().totalRequests(), before);
}

// Reads backwards page by page, the way a chat loads older messages, and merges each page into
// what it has. With pages of two records and one of them repeated, each page after the first adds
// at most one.
TEST_F(Attachments, EarlierPagesJoinIntoOneOrderedList)
{
    for (int i = 0; i < 5; ++i)
        ASSERT_TRUE(upload(2, png(8 + i, 8), u"foto-%1.png"_s.arg(i), std::nullopt).has_value());
    server.sim().setAttachmentPageSize(2);

    QList<ChatAttachment> all;
    std::optional<qint64> before;
    // Ten rounds are more than six records need; the limit keeps a server that repeats itself from
    // looping for ever.
    for (int page = 0; page < 10; ++page) {
        const auto listed = list(2, before);
        ASSERT_TRUE(listed.has_value());
        ASSERT_LE(listed->size(), 2);
        const QList<ChatAttachment> merged = mergeAttachments(all, *listed);
        // A page that adds nothing new marks the start of the conversation. The first page is
        // exempt, since there was nothing before it to compare with.
        if (before && merged.size() == all.size())
            break;
        all = merged;
        // One more than the smallest message seen: that message comes again, merged away.
        before = all.first().messageId + 1;
    }
    // The seeded PDF and the five uploads.
    ASSERT_EQ(all.size(), 6);
    EXPECT_EQ(all.first().id, 7001);
    // Strictly rising ids show both that the order is right and that each upload got a message of
    // its own.
    for (qsizetype i = 1; i < all.size(); ++i)
        EXPECT_LT(all[i - 1].messageId, all[i].messageId);
    int paged = 0;
    // Counts the requests that really carried the paging parameter, so the test cannot pass on one
    // big first page.
    for (const BackendSim::RecordedRequest &r : server.sim().requests())
        paged += QUrlQuery(r.url).hasQueryItem(u"before_message_id"_s) ? 1 : 0;
    EXPECT_GE(paged, 3);
}

TEST_F(Attachments, UploadCarriesCaptionAndClientReference)
{
    const QUuid ref = QUuid::createUuid();
    const QByteArray picture = png(40, 30);
    // The name has quotes, a slash and a colon. The quotes are dropped and the other two become
    // underscores, both in the request and in the record that comes back.
    const auto sent = upload(2, picture, u"mi \"foto\"/nueva:1.png"_s, u"Mira esto"_s, ref);
    ASSERT_TRUE(sent.has_value()) << sent.error().message.toStdString();
    ASSERT_TRUE(sent->message.has_value());
    ASSERT_TRUE(sent->attachment.has_value());
    EXPECT_EQ(sent->message->content, u"Mira esto"_s);
    EXPECT_EQ(sent->attachment->messageId, sent->message->id);
    EXPECT_EQ(sent->attachment->kind, u"image"_s);
    EXPECT_EQ(sent->attachment->name, u"mi foto_nueva_1.png"_s);

    ASSERT_FALSE(server.sim().uploads().isEmpty());
    const BackendSim::ReceivedUpload &received = server.sim().uploads().last();
    // The reference travels without braces and in lower case.
    EXPECT_EQ(received.fields.value(u"client_ref"_s), ref.toString(QUuid::WithoutBraces).toLower());
    EXPECT_EQ(received.fields.value(u"caption"_s), u"Mira esto"_s);
    EXPECT_EQ(received.fileName, u"mi foto_nueva_1.png"_s);
    EXPECT_EQ(received.fileType, u"image/png"_s);
    EXPECT_EQ(received.fileBytes, picture);
    const BackendSim::RecordedRequest &request = server.sim().requests().last();
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.url.path(), kList2);
    const QString type = QString::fromLatin1(request.header("Content-Type"));
    // The boundary is a fixed prefix and an upper-case UUID, so it is different for each upload;
    // the last content type is compared with this one further down.
    static const QRegularExpression boundary(
        u"^multipart/form-data; boundary=ZQV-[0-9A-F]{8}(-[0-9A-F]{4}){3}-[0-9A-F]{12}$"_s);
    EXPECT_TRUE(boundary.match(type).hasMatch()) << type.toStdString();
    EXPECT_EQ(request.header("Authorization"), "Bearer " + server.sim().authToken().toUtf8());

    // The chat takes the answer in: the server's message replaces the local
    // echo that showed the file, and the file joins its message.
    ConversationMessage earlier;
    earlier.id = 24;
    ConversationMessage echo;
    echo.localId = ref;
    echo.content = u"Mira esto"_s;
    echo.localMediaData = picture;
    echo.deliveryStatus = MessageDeliveryStatus::queued;
    QList<ConversationMessage> messages{earlier, echo};
    QHash<qint64, QList<ChatAttachment>> byMessage;
    // The echo is found by its local id, which is the upload's reference. The unrelated earlier
    // message stays in front, untouched.
    applyUploadResult(*sent, ref, messages, byMessage);
    ASSERT_EQ(messages.size(), 2);
    EXPECT_EQ(messages[1], *sent->message);
    EXPECT_FALSE(messages[1].isLocal());
    EXPECT_EQ(byMessage.value(sent->message->id), QList<ChatAttachment>{*sent->attachment});

    // The same reference again: the first upload's answer, no second message.
    const auto again = upload(2, png(2, 2), u"otra.png"_s, u"Otra vez"_s, ref);
    // This second upload sent another picture, name and caption under the old reference; the
    // answer must still describe the first one.
    ASSERT_TRUE(again.has_value());
    ASSERT_TRUE(again->message && again->attachment);
    EXPECT_EQ(again->message->id, sent->message->id);
    EXPECT_EQ(again->attachment->id, sent->attachment->id);
    EXPECT_EQ(again->message->content, u"Mira esto"_s);
    // The seeded PDF and the first upload: the resend added nothing to the conversation.
    EXPECT_EQ(list(2)->size(), 2);
    // A resend whose local echo came back meanwhile still leaves one message.
    messages.append(echo);
    // The server's message is already in the list, so the echo has to be dropped instead of
    // replaced, and the file must not be listed twice under its message.
    applyUploadResult(*again, ref, messages, byMessage);
    EXPECT_EQ(messages.size(), 2);
    EXPECT_EQ(byMessage.value(sent->message->id).size(), 1);
    // An answer without a message marks the echo sent and keeps it.
    messages.append(echo);
    applyUploadResult({}, ref, messages, byMessage);
    // With no message from the server there is nothing to put in the echo's place; removing it
    // would make the user's message vanish from the chat.
    ASSERT_EQ(messages.size(), 3);
    EXPECT_EQ(messages[2].deliveryStatus, MessageDeliveryStatus::sent);
    EXPECT_TRUE(messages[2].isLocal());
    // Each upload has its own boundary.
    EXPECT_NE(server.sim().requests().last().header("Content-Type"), type.toLatin1());

    // No caption, or an empty one: no caption field; no extension: "bin".
    for (const std::optional<QString> &caption : {std::optional<QString>(), std::optional<QString>(QString())}) {
        // The name has no extension, so the type comes from the leading %PDF bytes. The name gets
        // "bin" all the same: the detected type does not choose the extension.
        const auto plain = upload(2, "%PDF-1.4 x", u"datos"_s, caption);
        ASSERT_TRUE(plain.has_value());
        EXPECT_FALSE(server.sim().uploads().last().fields.contains(u"caption"_s));
        EXPECT_EQ(server.sim().uploads().last().fileName, u"datos.bin"_s);
        EXPECT_EQ(server.sim().uploads().last().fileType, u"application/pdf"_s);
    }
}

// Each case sets up one condition, performs one operation and compares the whole error. The
// server's own text is used where it sends one; otherwise a text is chosen by status.
TEST_F(Attachments, EveryErrorCarriesItsText)
{
    struct Case {
        const char *what;
        std::function<void()> arrange;
        std::function<ChatAttachmentError()> act;
        int status;
        QString code;
        QString message;
    };
    const auto uploadError = [this] { return errorOf(upload(2, "BEGIN:VCARD", u"tarjeta.vcf"_s, std::nullopt)); };
    // Returns a function rather than an error, so the request is made when the case runs and not
    // while the table is being built.
    const auto dataError = [this](qint64 id) {
        return [this, id] { return errorOf(data(recordAt(id, u"/api/v2/attachments/%1"_s.arg(id)))); };
    };
    const QString route = kList2;
    // The status is 0 for the answer that is not the envelope: the server did answer with 200, and
    // it was the decoding that failed. The limit of 4 bytes is below the 11 of "BEGIN:VCARD",
    // which brings the 413.
    const Case cases[] = {
        {"413 over the server's limit", [this] { server.sim().setUploadLimit(4); }, uploadError, 413,
         u"demasiado_grande"_s, u"El archivo es demasiado grande."_s},
        {"401 with a token the server does not know", [this] { token = u"caducado"_s; }, uploadError, 401,
         u"no_autorizado"_s, u"La sesión ha caducado. Vuelve a vincular este equipo."_s},
        {"401 without any token", [this] { token.reset(); }, uploadError, 401, u"no_autorizado"_s,
         u"La sesión ha caducado. Vuelve a vincular este equipo."_s},
        {"429 without a body", [this, route] { server.sim().setReply(route, v2Reply(429, {})); }, uploadError, 429,
         u"http_429"_s, u"Demasiadas peticiones seguidas. Espera un momento."_s},
        {"502 with an HTML body", [this, route] { server.sim().setReply(route, v2Reply(502, "<html>")); },
         uploadError, 502, u"http_502"_s, u"Error del servidor (502)"_s},
        {"500 with a code and no message",
         [this, route] { server.sim().setReply(route, v2Reply(500, R"({"error":{"code":"boom"}})")); }, uploadError,
         500, u"boom"_s, u"Error del servidor (500)"_s},
        {"a success body that is not the envelope", [this, route] { server.sim().setReply(route, v2Reply(200, "{}")); },
         uploadError, 0, u"datos"_s, u"Error de datos: data: falta el sobre \"data\""_s},
        {"a file the server does not have", [] {}, dataError(999), 404, u"no_existe"_s, u"Adjunto no encontrado"_s},
    };
    for (const Case &c : cases) {
        // Puts token, limit and reply back before each case, since a token or a fixed reply left
        // by the previous one would decide this one's result.
        token = server.sim().authToken();
        server.sim().setUploadLimit(16 * 1024 * 1024);
        server.sim().clearReply(route);
        c.arrange();
        const ChatAttachmentError error = c.act();
        EXPECT_EQ(error.status, c.status) << c.what;
        EXPECT_EQ(error.code, c.code) << c.what;
        EXPECT_EQ(error.message, c.message) << c.what;
        EXPECT_EQ(error.description(), c.message) << c.what;
    }
    // Without a token the request goes out without the header.
    EXPECT_FALSE(server.sim().requests().at(2).hasHeader("Authorization"));
}

// A file is fetched once and then served from its folder for as long as it exists there. The
// folder is named after the attachment's id, so equal names in different messages do not collide.
TEST_F(Attachments, DownloadsOncePerAttachmentIntoThePrivateFolder)
{
    const ChatAttachment pdf = seededPdf();
    const QString route = u"/api/v2/attachments/7001"_s;
    auto first = service->download(pdf);
    auto second = service->download(pdf); // asked while the first is under way
    // The tasks began running when they were created, so by now the second has joined the first;
    // the single request counted below proves it.
    const auto a = wait(first);
    const auto b = wait(second);
    ASSERT_TRUE(a.has_value()) << a.error().message.toStdString();
    ASSERT_TRUE(b.has_value());
    EXPECT_EQ(*a, *b);
    EXPECT_EQ(requestsTo(route), 1);
    EXPECT_EQ(*a, Service::downloadFolder() + u"/7001/Menu-degustacion.pdf"_s);
    EXPECT_EQ(readFile(*a), *simulated.storedAttachmentData(7001));
    // The mask covers execution by the owner and every right of group and others. For the folders
    // below, the mask leaves out the owner's execute bit, which a folder needs to be entered.
    EXPECT_EQ(QFileInfo(*a).permissions() & 0x0177, 0); // owner read and write only
    EXPECT_EQ(QFileInfo(QFileInfo(*a).absolutePath()).permissions() & 0x0077, 0);
    EXPECT_EQ(QFileInfo(Service::downloadFolder()).permissions() & 0x0077, 0);

    EXPECT_EQ(download(pdf), *a);
    EXPECT_EQ(requestsTo(route), 1);
    // A copy the system removed is fetched again.
    QFile::remove(*a);
    // The file is looked for on disk before it is handed out, so the path is the same but a second
    // request was needed.
    EXPECT_EQ(download(pdf), *a);
    EXPECT_EQ(requestsTo(route), 2);

    // A failed download leaves no file behind.
    EXPECT_EQ(errorOf(download(recordAt(999, u"/api/v2/attachments/999"_s))).code, u"no_existe"_s);
    // The folder may exist or not; what matters is that no file, whole or partial, is in it.
    EXPECT_TRUE(QDir(Service::downloadFolder() + u"/999"_s).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot));

    // A name from the server cannot leave its folder.
    ChatAttachment hostile = pdf;
    hostile.id = 7001;
    hostile.name = u"../../../.bashrc"_s;
    // Forgets the finished download of the same id; otherwise the copy fetched above could answer
    // without the new name being used at all.
    service->reset();
    const auto safe = download(hostile);
    ASSERT_TRUE(safe.has_value());
    EXPECT_EQ(QFileInfo(*safe).absolutePath(), Service::downloadFolder() + u"/7001"_s);
}

// A body that stops before its end (the connection closed mid-body) is no
// file: each operation fails with the network's error, and nothing is kept
// on disk or in memory to be handed out later.
TEST_F(Attachments, ABodyCutShortIsNeitherKeptNorCached)
{
    // The records are collected while the server still answers whole, because a listing would be
    // cut as well once the fault is on.
    const ChatAttachment pdf = seededPdf();
    const auto voice = list(6);
    ASSERT_TRUE(voice.has_value() && voice->size() == 1);
    const auto sent = upload(2, png(64, 48), u"foto.png"_s, std::nullopt);
    ASSERT_TRUE(sent.has_value() && sent->attachment.has_value());
    const ChatAttachment photo = *sent->attachment;
    // The player gets a folder of its own, so that any file in it can come from nowhere but this
    // test.
    QTemporaryDir playable;
    WAAudioPlayback::Collaborators pc;
    pc.attachments = service.get();
    pc.log = &log;
    pc.folder = playable.path();
    WAAudioPlayback player(pc);

    // From here on each answer stops in the middle of its body. The hour is far longer than the
    // test takes, so the fault does not end by itself.
    server.sim().setFaultSchedule(BackendSim::FaultSchedule::only(BackendSim::Fault::cut, std::chrono::hours(1)));
    const QString closed = u"El servidor cerró la conexión"_s;
    const ChatAttachmentError downloaded = errorOf(download(pdf));
    EXPECT_EQ(downloaded.message, closed);
    // The origin separates a broken connection from an error that the server stated in an answer.
    EXPECT_EQ(downloaded.origin, ChatAttachmentError::Origin::network);
    EXPECT_TRUE(QDir(Service::downloadFolder() + u"/7001"_s).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot));
    // The failure is logged once, with the file's name and the reason that the user sees.
    EXPECT_EQ(std::count_if(log.entries().cbegin(), log.entries().cend(),
                            [&](const LogEntry &e) {
                                return e.message == u"No se pudo descargar «Menu-degustacion.pdf»: "_s + closed
                                    && e.level == LogEntry::LogLevel::error && e.source == u"CHAT"_s;
                            }),
              1);
    EXPECT_EQ(errorOf(data(pdf)).message, closed);
    EXPECT_EQ(errorOf(image(photo, false)).message, closed);
    // Cache keys are the id plus ":o" for the picture itself or ":t" for its thumbnail.
    EXPECT_FALSE(service->hasCachedImage(QString::number(photo.id) + u":o"_s));
    // A cut voice note is neither decoded nor kept for the next tap.
    player.toggle(u"nota"_s, WAAudioPlayback::Source::fromAttachment(voice->first()));
    // The player works on its own after the tap, so the test waits for the key to be marked as
    // failed before reading the message.
    ASSERT_TRUE(QTest::qWaitFor([&] { return player.failedKeys().contains(u"nota"_s); }, 10'000));
    EXPECT_EQ(player.errorMessage(), u"No se pudo reproducir el audio: el servidor cerró la conexión"_s);
    EXPECT_FALSE(player.fileOf(u"nota"_s).has_value());
    EXPECT_TRUE(QDir(playable.path()).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot));
    // Download, bytes, picture and voice note: one cut each. A fifth would mean that something
    // retried by itself.
    EXPECT_EQ(server.sim().faultCount(BackendSim::Fault::cut), 4);

    // Whole again, every one of them is asked for afresh and comes whole.
    server.sim().setFaultSchedule({});
    const auto again = download(pdf);
    ASSERT_TRUE(again.has_value());
    EXPECT_EQ(readFile(*again), *simulated.storedAttachmentData(7001));
    // Succeeding with the whole content shows that the earlier failure left no partial bytes to be
    // served.
    EXPECT_EQ(data(pdf).value().data, *simulated.storedAttachmentData(7001));
    EXPECT_TRUE(image(photo, false).has_value());
    // Uses a new key, since "nota" is marked as failed; the attachment behind it is the same.
    player.preload(u"nota-entera"_s, WAAudioPlayback::Source::fromAttachment(voice->first()));
    ASSERT_TRUE(QTest::qWaitFor([&] { return player.fileOf(u"nota-entera"_s).has_value(); }, 10'000));
    EXPECT_NEAR(player.duration(u"nota-entera"_s).value_or(0), 7.2, 0.05);
}

// A download brings no more than its record leads one to expect: the stated
// size and a little slack, or without one the channel's largest file of its
// kind. Past that the transfer stops, the part received is deleted and the
// error says why.
TEST_F(Attachments, DownloadsStopPastTheSizeTheyWereAnnouncedWith)
{
    // The limits are lowered before the service is made again, because it takes them when it is
    // built. Small ones let the test cross them with a few kilobytes.
    mediaLimit = 4 * 1024;
    documentLimit = 8 * 1024;
    service = make();
    struct Case {
        const char *what;
        qint64 stated;
        QString kind;
        qint64 sent;
        bool kept;
    };
    const qint64 slack = Service::downloadSlack;
    // A stated size allows itself plus the slack: 635 + slack passes. Without one the kind
    // decides: 6144 bytes pass as a document (limit 8192) and fail as a picture (limit 4096), and
    // 8193 bytes fail, so this limit gets no slack. The last case states 1.5 GB, yet a body a
    // little over the channel's limit and slack is stopped: a record cannot raise the limit by
    // claiming more.
    const Case cases[] = {
        {"as stated", 635, u"document"_s, 635, true},
        {"within the slack", 635, u"document"_s, 635 + slack, true},
        {"far past the stated size", 635, u"document"_s, 635 + slack + 64 * 1024, false},
        {"a document without a size, within the channel's limit", 0, u"document"_s, 6 * 1024, true},
        {"a document without a size, past it", 0, u"document"_s, 8 * 1024 + 1, false},
        {"a picture without a size, past the media limit", 0, u"image"_s, 6 * 1024, false},
        {"a stated size the channel cannot carry", 1'500'000'000, u"document"_s, 8 * 1024 + slack + 4096, false},
    };
    qint64 id = 890;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // A new id for each case, from 891 on, means its own route and folder, so that no earlier
        // copy can answer.
        const QString route = u"/api/v2/attachments/%1"_s.arg(++id);
        const QByteArray body(c.sent, 'z');
        server.sim().setReply(route, v2Reply(200, body));
        ChatAttachment a = recordAt(id, route, c.stated);
        a.kind = c.kind;
        a.name = u"factura.pdf"_s;
        const auto result = download(a);
        const QString folder = Service::downloadFolder() + u'/' + QString::number(id);
        if (c.kept) {
            ASSERT_TRUE(result.has_value()) << result.error().message.toStdString();
            EXPECT_EQ(readFile(*result), body);
            continue;
        }
        const ChatAttachmentError error = errorOf(result);
        EXPECT_EQ(error, ChatAttachmentError::downloadTooLarge());
        EXPECT_EQ(error.message, u"El archivo es más grande de lo anunciado: se detuvo la descarga"_s);
        // Hidden entries are included, so a partial file under a dotted temporary name would be
        // found too.
        EXPECT_TRUE(QDir(folder).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden))
            << "nothing of it stays on disk";
        EXPECT_TRUE(std::any_of(log.entries().cbegin(), log.entries().cend(), [&](const LogEntry &e) {
            return e.message == u"No se pudo descargar «factura.pdf»: "_s + error.message
                && e.level == LogEntry::LogLevel::error;
        }));
    }
}

// A name from the server that is long in bytes (several per character) is
// still a file that can be fetched, kept in its folder and read back.
TEST_F(Attachments, LongNamesInAnyScriptStillDownload)
{
    const auto times = [](const QString &unit, int n) {
        QString text;
        for (int i = 0; i < n; ++i)
            text += unit;
        return text;
    };
    // The longest of these pass 255 bytes by themselves: 100 characters of 3 bytes already make
    // 300.
    const QString names[] = {
        times(u"文"_s, 100) + u".pdf"_s,
        times(u"😀"_s, 70) + u".jpg"_s,
        times(u"👩‍💻"_s, 30) + u".docx"_s,
        times(u"á"_s, 200) + u".txt"_s,
        times(u"ü"_s, 119) + u".presentacion"_s,
    };
    qint64 id = 950;
    for (const QString &name : names) {
        SCOPED_TRACE(name.toStdString());
        const QString route = u"/api/v2/attachments/%1"_s.arg(++id);
        // The content contains the id, so a file read back from the wrong folder would not match.
        const QByteArray body = "documento " + QByteArray::number(id);
        server.sim().setReply(route, v2Reply(200, body));
        ChatAttachment a = recordAt(id, route, body.size());
        a.name = name;
        const auto path = download(a);
        ASSERT_TRUE(path.has_value()) << path.error().message.toStdString();
        EXPECT_EQ(readFile(*path), body);
        const QString fileName = QFileInfo(*path).fileName();
        EXPECT_LE(fileName.toUtf8().size(), 255);
        // The file on disk has exactly the name that the pure rule gives, so the cases tested for
        // that rule hold for downloads as well.
        EXPECT_EQ(fileName, sanitizedFileName(name, a.fileExtension()));
        // The extension survives the cut, which is what lets the system choose a program to open
        // the file.
        EXPECT_EQ(QFileInfo(*path).suffix(), pathExtension(name));
        EXPECT_EQ(QFileInfo(*path).absolutePath(), Service::downloadFolder() + u'/' + QString::number(id));
    }
}

// A reset ends the waiting of both callers even though the server has not answered, removes the
// download folder and starts a new generation.
TEST_F(Attachments, ResetCancelsDownloadsInFlight)
{
    const ChatAttachment pdf = seededPdf();
    const QString route = u"/api/v2/attachments/7001"_s;
    // The server keeps the answer back, so the reset is certain to come while the download is
    // under way.
    server.sim().holdReplies(route);
    auto first = service->download(pdf);
    auto waiter = service->download(pdf);
    // Two callers but one held request: the second is waiting on the first one's transfer, and the
    // reset has to reach it too.
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.sim().heldCount() == 1; }, 10'000));
    const quint64 generation = service->generation();
    service->reset();
    const auto cancelled = wait(first);
    const auto alsoCancelled = wait(waiter);
    ASSERT_FALSE(cancelled.has_value());
    // A cancellation can be told apart from a failure, so callers need not show it as an error.
    EXPECT_TRUE(cancelled.error().isCancellation());
    ASSERT_FALSE(alsoCancelled.has_value());
    EXPECT_TRUE(alsoCancelled.error().isCancellation());
    EXPECT_GT(service->generation(), generation);
    EXPECT_FALSE(QFileInfo::exists(Service::downloadFolder()));
    // Lets the old answer go after the cancellation, and opens the route again for the download
    // that follows.
    server.sim().releaseHeld();

    // The next generation downloads afresh.
    const auto again = download(pdf);
    ASSERT_TRUE(again.has_value());
    // The cancelled request and the new one: nothing of the first was reused.
    EXPECT_EQ(requestsTo(route), 2);
}

TEST_F(Attachments, RefusedAddressesMakeNoRequest)
{
    const char *paths[] = {
        "/api/v2/attachments/%2e%2e/%2e%2e/provision-code.php",
        "/api/v2/attachments/%2E%2E%2Fsecret",
        "/api/v2/../provision-code.php",
        "/api/v2//attachments/1",
        "https://evil.example/api/v2/attachments/1",
        "/api/v1/attachments/1",
    };
    const int before = server.sim().totalRequests();
    for (const char *path : paths) {
        ChatAttachment a = recordAt(31, QString::fromUtf8(path));
        // The thumbnail gets the same address, because image() is asked for the thumbnail below
        // and would otherwise not be judged by this path.
        a.thumbUrl = a.url;
        // The three ways to fetch an attachment are tried with each path, so none of them can skip
        // the check.
        for (const ChatAttachmentError &e : {errorOf(download(a)), errorOf(data(a)), errorOf(image(a, true))})
            EXPECT_EQ(e, ChatAttachmentError::invalidURL()) << path;
        EXPECT_EQ(ChatAttachmentError::invalidURL().message, u"Dirección de adjunto no válida"_s);
    }
    // The address is judged before anything is sent, and with it the token that a request would
    // carry.
    EXPECT_EQ(server.sim().totalRequests(), before);
}

// Two limits apply to bytes held in memory: a fixed one, and the size that the record announced
// plus the slack. Which of them is crossed decides the error.
TEST_F(Attachments, BytesAreCountedAgainstTheLimit)
{
    // A stated size past the limit is refused before any request.
    const int before = server.sim().totalRequests();
    const ChatAttachmentError stated = errorOf(data(recordAt(880, u"/api/v2/attachments/880"_s, kLimit + 1)));
    EXPECT_EQ(stated, ChatAttachmentError::tooLarge());
    // Status 0, since no server took part in the refusal.
    EXPECT_EQ(stated.status, 0);
    EXPECT_EQ(stated.code, u"demasiado_grande"_s);
    EXPECT_EQ(stated.message, u"Archivo demasiado grande"_s);
    EXPECT_EQ(server.sim().totalRequests(), before);

    // A record that understates its size: the bytes themselves are counted,
    // against what memory may hold and, as a download's are, against what
    // the record announced.
    server.sim().setReply(u"/api/v2/attachments/881"_s, v2Reply(200, QByteArray(kLimit + 1, 'x')));
    // Here the record states exactly the limit and the body is one byte longer, so the memory
    // limit is the one crossed. With 10 bytes stated, the same body passes the announced size
    // first and gets the other error.
    EXPECT_EQ(errorOf(data(recordAt(881, u"/api/v2/attachments/881"_s, kLimit))), ChatAttachmentError::tooLarge());
    const ChatAttachmentError past = errorOf(data(recordAt(881, u"/api/v2/attachments/881"_s, 10)));
    EXPECT_EQ(past, ChatAttachmentError::downloadTooLarge());
    EXPECT_EQ(past.message, u"El archivo es más grande de lo anunciado: se detuvo la descarga"_s);
    server.sim().setReply(u"/api/v2/attachments/883"_s, v2Reply(200, QByteArray(10 + Service::downloadSlack, 'w')));
    EXPECT_TRUE(data(recordAt(883, u"/api/v2/attachments/883"_s, 10)).has_value()) << "within the slack";
    // Pictures are capped the same way.
    EXPECT_EQ(errorOf(image(recordAt(881, u"/api/v2/attachments/881"_s, 10), false)), ChatAttachmentError::tooLarge());

    // The limit itself is allowed: a file of exactly this size comes back whole.
    server.sim().setReply(u"/api/v2/attachments/882"_s, v2Reply(200, QByteArray(kLimit, 'y')));
    const auto exact = data(recordAt(882, u"/api/v2/attachments/882"_s, kLimit));
    ASSERT_TRUE(exact.has_value());
    EXPECT_EQ(exact->data.size(), kLimit);
}

TEST_F(Attachments, PicturesAreDecodedOnceAndKeptInMemory)
{
    // Larger than a thumbnail may be, so that the thumbnail and the picture itself can be told
    // apart by size.
    const auto sent = upload(2, png(640, 480), u"grande.png"_s, std::nullopt);
    ASSERT_TRUE(sent.has_value() && sent->attachment.has_value());
    const ChatAttachment photo = *sent->attachment;
    ASSERT_TRUE(photo.thumbUrl.has_value());
    // Thumbnail and file share a path and differ in the query, so requests are counted by the
    // variant asked for.
    const auto thumbRequests = [this] {
        int n = 0;
        for (const BackendSim::RecordedRequest &r : server.sim().requests())
            n += QUrlQuery(r.url).queryItemValue(u"variant"_s) == u"thumb"_s ? 1 : 0;
        return n;
    };

    const auto thumb = image(photo, true);
    ASSERT_TRUE(thumb.has_value()) << thumb.error().message.toStdString();
    // The longer side is at most 320; the picture had 640.
    EXPECT_LE(std::max(thumb->width(), thumb->height()), 320);
    EXPECT_EQ(thumbRequests(), 1);
    // The second request for the same thumbnail is answered from memory, so the count does not
    // move.
    EXPECT_TRUE(image(photo, true).has_value());
    EXPECT_EQ(thumbRequests(), 1);
    EXPECT_TRUE(service->hasCachedImage(QString::number(photo.id) + u":t"_s));
    const auto full = image(photo, false);
    ASSERT_TRUE(full.has_value());
    EXPECT_EQ(full->size(), QSize(640, 480));

    // Without a thumbnail address the file itself serves, cached as a thumbnail.
    const auto other = upload(2, png(50, 40), u"sin-miniatura.png"_s, std::nullopt);
    ASSERT_TRUE(other.has_value() && other->attachment.has_value());
    ChatAttachment bare = *other->attachment;
    bare.thumbUrl.reset();
    const auto fromFile = image(bare, true);
    ASSERT_TRUE(fromFile.has_value());
    EXPECT_EQ(fromFile->size(), QSize(50, 40));
    EXPECT_TRUE(service->hasCachedImage(QString::number(bare.id) + u":t"_s));
    // The same bytes would also do as the full picture, but they are kept only under the key that
    // was asked for.
    EXPECT_FALSE(service->hasCachedImage(QString::number(bare.id) + u":o"_s));

    // Bytes that are no picture.
    const ChatAttachmentError pdf = errorOf(image(seededPdf(), false));
    // The transfer itself succeeded here; it is the decoding of a PDF as a picture that fails,
    // with an error of its own.
    EXPECT_EQ(pdf, ChatAttachmentError::notAnImage());
    EXPECT_EQ(pdf.code, u"imagen"_s);
    EXPECT_EQ(pdf.message, u"No se pudo mostrar la imagen"_s);

    service->reset();
    EXPECT_FALSE(service->hasCachedImage(QString::number(photo.id) + u":t"_s));
}

// The operations give the same results and errors as over the network, but come from the simulated
// inbox. The server is running all the while, and its request count must not move.
TEST_F(Attachments, DemoModeAnswersFromTheSimulatedBackend)
{
    demo = true;
    const int before = server.sim().totalRequests();
    const auto listed = list(2);
    ASSERT_TRUE(listed.has_value());
    EXPECT_EQ(listed->first().id, 7001);
    EXPECT_EQ(service->available(), true);

    const auto path = download(listed->first());
    ASSERT_TRUE(path.has_value());
    EXPECT_EQ(readFile(*path), *simulated.storedAttachmentData(7001));
    // Files written in demo mode get the same restricted permissions as downloaded ones.
    EXPECT_EQ(QFileInfo(*path).permissions() & 0x0177, 0);
    EXPECT_EQ(data(listed->first()).value().data, *simulated.storedAttachmentData(7001));

    const QUuid ref = QUuid::createUuid();
    const auto sent = upload(2, png(30, 30), u"demo.png"_s, u"Hola"_s, ref);
    ASSERT_TRUE(sent.has_value() && sent->message && sent->attachment);
    EXPECT_EQ(sent->message->content, u"Hola"_s);
    const auto picture = image(*sent->attachment, true);
    ASSERT_TRUE(picture.has_value());
    // The picture is smaller than a thumbnail, so it comes back at its own size.
    EXPECT_EQ(picture->size(), QSize(30, 30));
    // The reference works here as it does on the server: other bytes and another caption under the
    // same one return the first attachment.
    const auto again = upload(2, png(1, 1), u"otra.png"_s, u"Otra"_s, ref);
    ASSERT_TRUE(again.has_value() && again->attachment);
    EXPECT_EQ(again->attachment->id, sent->attachment->id);

    const ChatAttachment unknown = recordAt(4242, u"/api/v2/attachments/4242"_s);
    // An id that the inbox does not have gives the same error in the three ways of fetching it.
    for (const ChatAttachmentError &e :
         {errorOf(data(unknown)), errorOf(download(unknown)), errorOf(image(unknown, false))})
        EXPECT_EQ(e, ChatAttachmentError::notFound());
    EXPECT_EQ(ChatAttachmentError::notFound().message, u"Adjunto no encontrado."_s);
    // Compared at the end, after listing, downloads, uploads and failures, so a single request
    // from any of them would show.
    EXPECT_EQ(server.sim().totalRequests(), before);
}
