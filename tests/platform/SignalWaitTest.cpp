#include "platform/SignalWait.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QObject>

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <vector>

namespace {

// Each resumption of the wait, with what it said.
using Resumes = std::vector<bool>;

QCoro::Task<> waitOn(QObject *sender, QObject *scope, std::shared_ptr<Resumes> resumes)
{
    SignalWait wait(sender, &QObject::objectNameChanged, scope);
    const bool came = co_await wait;
    resumes->push_back(came);
}

} // namespace

// The signal resumes its waiter from the event loop, never inside the
// emission; the end of the sender or of the scope resumes it at once, even
// with the signal already posted (a reply finished, then taken down by its
// manager before the loop came round), and only once.
TEST(SignalWait, ResumesOnceFromTheLoopOnItsSignalAndAtOnceWhenSenderOrScopeGoes)
{
    struct Case {
        const char *name;
        std::function<void(std::unique_ptr<QObject> &sender, std::unique_ptr<QObject> &scope)> act;
        Resumes atOnce;
        Resumes afterTheLoop;
    };
    const auto emitIt = [](std::unique_ptr<QObject> &sender) { sender->setObjectName(QStringLiteral("hecho")); };
    const Case cases[] = {
        {"the signal", [&](auto &sender, auto &) { emitIt(sender); }, {}, {true}},
        {"the sender's end", [](auto &sender, auto &) { sender.reset(); }, {false}, {false}},
        {"the scope's end", [](auto &, auto &scope) { scope.reset(); }, {false}, {false}},
        {"the sender's end with its signal posted",
         [&](auto &sender, auto &) {
             emitIt(sender);
             sender.reset();
         },
         {false},
         {false}},
        {"the scope's end with the signal posted",
         [&](auto &sender, auto &scope) {
             emitIt(sender);
             scope.reset();
         },
         {false},
         {false}},
    };
    for (const Case &tc : cases) {
        SCOPED_TRACE(tc.name);
        auto sender = std::make_unique<QObject>();
        auto scope = std::make_unique<QObject>();
        auto resumes = std::make_shared<Resumes>();
        waitOn(sender.get(), scope.get(), resumes);
        QCoreApplication::processEvents();
        EXPECT_TRUE(resumes->empty());
        tc.act(sender, scope);
        EXPECT_EQ(*resumes, tc.atOnce);
        QCoreApplication::processEvents();
        EXPECT_EQ(*resumes, tc.afterTheLoop);
    }

    // No sender at all: nothing to wait for.
    auto resumes = std::make_shared<Resumes>();
    waitOn(nullptr, nullptr, resumes);
    EXPECT_EQ(*resumes, Resumes{false});
}
