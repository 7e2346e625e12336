// Both demo backends under eight threads at once, through the demo router as
// the API client reaches them, with re-seeds and attachment calls mixed in.
#include "api/APIEndpoint.h"
#include "api/DemoMode.h"
#include "demo/OperatorDemoData.h"
#include "demo/SimulatedBackends.h"
#include "demo/WADemoData.h"
#include "operator/OperatorPanelSnapshot.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRandomGenerator>
#include <QSet>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <thread>

namespace {

QString s(const char *text)
{
    return QString::fromUtf8(text);
}

// What one worker brings back through its future. Problems are collected as text and turned into
// test failures on the test's own thread, so the workers make no assertions themselves.
struct Outcome {
    int calls = 0;
    QStringList problems;
};

// Decodes one panel answer and appends what is wrong with it to the caller's list. A call id must
// be unique over all extensions, not just within one, and a lot over all parked calls. If the
// panel does not decode, the other checks are skipped.
void checkPanel(const QJsonObject &answer, QStringList &problems)
{
    const auto snapshot = OperatorPanelSnapshot::fromJson(answer[QStringLiteral("data")]);
    if (!snapshot) {
        problems << s("panel does not decode");
        return;
    }
    QSet<QString> callIds, lots;
    for (const auto &ext : snapshot->extensions)
        for (const auto &call : ext.calls) {
            if (callIds.contains(call.id))
                problems << s("call id twice: ") + call.id;
            callIds.insert(call.id);
        }
    for (const auto &parked : snapshot->parked) {
        if (lots.contains(parked.lot))
            problems << s("lot twice: ") + parked.lot;
        lots.insert(parked.lot);
    }
    // The requests mixed here move calls and change flags, but the roster must keep its 18
    // extensions.
    if (snapshot->extensions.size() != 18)
        problems << s("roster changed size");
}

// Sends a run of random requests from one thread. The seed fixes which requests are drawn, though
// not how the threads interleave. Each pass through the loop adds one to the call count, including
// the two direct cases that skip the JSON check, so the test can compare the total exactly.
Outcome worker(demo::SimulatedBackends &backends, quint32 seed, int calls)
{
    QRandomGenerator random(seed);
    Outcome out;
    const auto pick = [&random](std::initializer_list<const char *> options) {
        return QString::fromUtf8(*(options.begin() + random.bounded(int(options.size()))));
    };
    const qint64 conversations[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 90, 91, 92, 93, 94, 999};
    for (int i = 0; i < calls; ++i) {
        // Both ids are drawn before the kind is known and without looking at the backends, so a
        // request may name a conversation or call that is gone by then. Its answer must still be a
        // JSON object.
        const qint64 conv = conversations[random.bounded(int(std::size(conversations)))];
        const QString callId = pick({"c-100", "c-200", "c-202", "c-300", "c-302", "c-1001", "c-1002", "c-1010"});
        std::optional<APIEndpoint> endpoint;
        std::optional<QJsonObject> body;
        // Kinds run from 0 to 19; 19 has no case of its own and lands in the default,
        // do-not-disturb.
        const int kind = random.bounded(20);
        switch (kind) {
        case 0: endpoint = APIEndpoint::operatorPanel(); break;
        case 1:
            endpoint = APIEndpoint::operatorPark();
            body = QJsonObject{{s("call_id"), callId}};
            break;
        case 2:
            endpoint = APIEndpoint::operatorRetrievePark();
            body = QJsonObject{{s("park_id"), pick({"p-701", "p-702", "p-703"})}, {s("extension"), pick({"101", "300"})}};
            break;
        case 3:
            endpoint = APIEndpoint::operatorTransfer();
            body = QJsonObject{{s("call_id"), callId}, {s("to"), pick({"101", "201", "900"})}};
            break;
        case 4:
            endpoint = APIEndpoint::operatorOriginate();
            body = QJsonObject{{s("to"), s("600000000")}, {s("from"), pick({"100", "301", "501"})}};
            break;
        case 5:
            endpoint = random.bounded(2) ? APIEndpoint::operatorHangup() : APIEndpoint::operatorHold();
            body = QJsonObject{{s("call_id"), callId}};
            break;
        case 6: endpoint = APIEndpoint::operatorCopilot(callId); break;
        case 7: endpoint = APIEndpoint::operatorExtensionCalls(pick({"100", "7", "x"})); break;
        case 8: endpoint = APIEndpoint::conversations(); break;
        case 9: endpoint = APIEndpoint::conversationsCompact(); break;
        case 10: endpoint = APIEndpoint::conversationMessages(conv); break;
        case 11:
            endpoint = APIEndpoint::conversationSendMessage(conv);
            body = QJsonObject{{s("content"), s("hola")}};
            break;
        case 12:
            endpoint = APIEndpoint::whatsappStart();
            body = QJsonObject{{s("phone"), QStringLiteral("6%1").arg(random.bounded(100000000, 999999999))}, {s("body"), s("hi")}};
            break;
        case 13:
            endpoint = APIEndpoint::conversationTake();
            body = QJsonObject{{s("conversation_id"), conv}};
            break;
        case 14: endpoint = APIEndpoint::conversationClose(conv); break;
        case 15: endpoint = APIEndpoint::conversationWindowStatus(conv); break;
        case 16: {
            // The attachment service's direct calls.
            WADemoData &inbox = backends.inbox();
            // The upload is called without holding the inbox lock, unlike the reads below. Seeds
            // differ between threads and i within one, so the reference is different for each
            // upload of the run.
            const QByteArray upload = inbox.uploadAttachment(conv, "bytes", s("f.png"), s("image/png"), std::nullopt,
                                                            QStringLiteral("ref-%1-%2").arg(seed).arg(i));
            if (QJsonDocument::fromJson(upload)[QStringLiteral("data")].toObject().isEmpty())
                out.problems << s("upload answer empty");
            // One lock covers both the listing and the data reads, so a re-seed on another thread
            // cannot replace the attachments between them.
            std::lock_guard guard(inbox.lock());
            for (const ChatAttachment &a : inbox.listAttachments(conv, std::nullopt))
                (void)inbox.storedAttachmentData(a.id);
            ++out.calls;
            continue;
        }
        case 17: {
            // The caller takes the lock around seed(), so other threads that take it see the inbox
            // before or after the re-seed, not halfway.
            std::lock_guard guard(backends.inbox().lock());
            backends.inbox().seed();
            ++out.calls;
            continue;
        }
        case 18:
            endpoint = APIEndpoint::conversationTransfer(conv);
            body = QJsonObject{{s("target_user_id"), 2}};
            break;
        default: endpoint = APIEndpoint::operatorSetDND(); body = QJsonObject{{s("number"), s("201")}, {s("dnd"), true}}; break;
        }
        // Cases 16 and 17 have already continued, and the others all set an endpoint, so the
        // dereference has a value.
        const QByteArray bytes = DemoMode::cannedResponse(*endpoint, body, QDateTime::currentDateTimeUtc());
        ++out.calls;
        QJsonParseError error;
        const QJsonDocument doc = QJsonDocument::fromJson(bytes, &error);
        // A refusal is fine here; the answer only has to parse and be an object. The message keeps
        // the first 80 bytes.
        if (error.error != QJsonParseError::NoError || !doc.isObject()) {
            out.problems << s("invalid JSON from ") + QLatin1String(endpoint->name()) + s(": ") + QString::fromUtf8(bytes.left(80));
            continue;
        }
        if (kind == 0)
            checkPanel(doc.object(), out.problems);
    }
    return out;
}

} // namespace

TEST(DemoStress, EightThreadsOfMixedRequests)
{
    constexpr int threads = 8;
    constexpr int callsPerThread = 1000;
    demo::SimulatedBackends &backends = demo::installSimulatedBackends();
    std::vector<std::future<Outcome>> futures;
    // The launch policy forces a real thread; the default could defer the work until get().
    // std::ref is needed because std::async copies its arguments. Seeds run from 1234 to 1241.
    for (int t = 0; t < threads; ++t)
        futures.push_back(std::async(std::launch::async, worker, std::ref(backends), quint32(1234 + t), callsPerThread));

    // A deadlock shows up as a thread that never finishes: give up loudly
    // rather than hang the suite.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(4);
    int total = 0;
    for (auto &f : futures) {
        // The deadline was fixed once before the loop, so the wait is four minutes for all threads
        // together, not four for each.
        if (f.wait_until(deadline) != std::future_status::ready) {
            ADD_FAILURE() << "a demo request never finished (deadlock?)";
            std::fflush(nullptr);
            // Returning would hang: the destructor of a future from std::async waits for its
            // thread. _Exit runs no destructors and need not flush streams, hence the flush before
            // it.
            std::_Exit(1);
        }
        const Outcome out = f.get();
        total += out.calls;
        for (const QString &problem : out.problems)
            ADD_FAILURE() << problem.toStdString();
    }
    EXPECT_EQ(total, threads * callsPerThread);

    // Ids stay unique in both backends after everything.
    WADemoData &inbox = backends.inbox();
    // The workers have all finished by now; the lock is kept until the end of the test because the
    // loops read the inbox's containers directly.
    std::lock_guard guard(inbox.lock());
    QSet<qint64> convIds, messageIds, attachmentIds;
    for (const auto &c : inbox.conversations) {
        EXPECT_FALSE(convIds.contains(c.id)) << c.id;
        convIds.insert(c.id);
    }
    // One set serves all conversations, so a message id may not repeat even between two different
    // chats.
    for (auto it = inbox.messages.cbegin(); it != inbox.messages.cend(); ++it)
        for (const auto &m : it.value()) {
            EXPECT_FALSE(messageIds.contains(m.id)) << m.id;
            messageIds.insert(m.id);
        }
    for (const auto &a : inbox.attachmentList) {
        EXPECT_FALSE(attachmentIds.contains(a.id)) << a.id;
        attachmentIds.insert(a.id);
    }
    // The panel's state is read from a copy, so this loop needs no access to the live one.
    const auto world = backends.operatorPanel().worldCopy();
    QSet<QString> lots;
    for (const auto &p : world.parked) {
        EXPECT_FALSE(lots.contains(p.lot)) << p.lot.toStdString();
        lots.insert(p.lot);
    }
}
