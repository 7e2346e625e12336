/*
 * Stands in for the real console in palette tests: the palette reads its data from public fields a
 * test fills and its requests are written down as text. The getters hand out those fields as they
 * are at the moment of the call, so a test can change them between two steps. The requests all go
 * into one list, so a test can compare what was asked, with which arguments and in which order.
 * Most of them change nothing else; closing and opening the transfer palette also run a hook the
 * test may set. The builders at the end make extensions, calls, queues and contacts from C
 * strings.
 */
#pragma once

// A palette console that records what the palette asks of it, with data the
// tests set directly.
#include "operator/PaletteConsole.h"

#include "model/Contact.h"

#include <QStringList>

#include <functional>
#include <vector>

// A list of texts written as C strings (the build forbids the implicit conversion).
inline QStringList strs(const std::vector<const char *> &items)
{
    // Read as UTF-8, so accented literals compare equal to the texts under test.
    QStringList out;
    for (const char *item : items)
        out << QString::fromUtf8(item);
    return out;
}

class PaletteTestConsole final : public PaletteConsole {
public:
    QList<OperatorExtensionDTO> extensionList;
    QList<QueueStatus> queueList;
    QList<ParkedCall> parkedList;
    QList<DepartmentInfo> departmentList;
    ConsoleExperience currentExperience = ConsoleExperience::switchboard;
    OperatorLayout currentLayout;
    QString ownNumber;
    // Two levels on purpose: unset outside is one answer, and set outside around an unset text is
    // another, so a test can give either, or a text.
    std::optional<std::optional<QString>> ownCallPeer;
    // Every request, in order, as "name:arguments".
    QStringList calls;
    int closes = 0;
    // Run after the request is recorded, as the real console would act.
    std::function<void()> onClose;
    std::function<void(const PaletteTransferSource &)> onTransfer;

    // Returned by value, so a list the palette already holds does not change when the test edits
    // the field.
    QList<OperatorExtensionDTO> extensions() const override { return extensionList; }
    QList<QueueStatus> queues() const override { return queueList; }
    QList<ParkedCall> parked() const override { return parkedList; }
    QList<DepartmentInfo> departments() const override { return departmentList; }
    ConsoleExperience experience() const override { return currentExperience; }
    OperatorLayout layout() const override { return currentLayout; }
    QString ownExtensionNumber() const override { return ownNumber; }
    std::optional<std::optional<QString>> ownCall() const override { return ownCallPeer; }

    // Counts and records first, then calls the hook if there is one, so a hook that looks at the
    // records already finds this close in them.
    void closePalette() override
    {
        ++closes;
        calls << QStringLiteral("close");
        if (onClose)
            onClose();
    }
    // Only the source's identity goes into the record; a test that needs the whole source takes it
    // from the hook.
    void openTransferPalette(const PaletteTransferSource &source) override
    {
        calls << QStringLiteral("openTransfer:") + source.identity();
        if (onTransfer)
            onTransfer(source);
    }
    void setShowShortcuts(bool show) override { calls << QStringLiteral("shortcuts:") + flag(show); }
    void setShowTips(bool show) override { calls << QStringLiteral("tips:") + flag(show); }
    void requestSection(SidebarItem item) override
    {
        calls << QStringLiteral("section:") + QString::number(int(item));
    }
    void requestScroll(const QString &number) override { calls << QStringLiteral("scroll:") + number; }
    void setSelectedNumber(const QString &number) override { calls << QStringLiteral("select:") + number; }
    void setNoteTarget(const QString &number) override { calls << QStringLiteral("note:") + number; }
    void setQueueDetail(const QString &number) override { calls << QStringLiteral("queueDetail:") + number; }
    void setDepartmentFilter(const QString &name) override { calls << QStringLiteral("filter:") + name; }
    void setViewMode(PanelViewMode mode) override { calls << QStringLiteral("viewMode:") + rawValue(mode); }
    void toggleFavorite(const QString &number) override { calls << QStringLiteral("fav:") + number; }
    // Besides recording, this stores the value, so a later experience() answers with the mode just
    // asked for.
    void setExperience(ConsoleExperience experience) override
    {
        currentExperience = experience;
        calls << QStringLiteral("experience:") + rawValue(experience);
    }
    void setTVMode(bool on, bool fullScreen) override
    {
        calls << QStringLiteral("tv:") + flag(on) + QLatin1Char(',') + flag(fullScreen);
    }
    void clearFilters() override { calls << QStringLiteral("clearFilters"); }
    void dial(const QString &number) override { calls << QStringLiteral("dial:") + number; }
    void answerOldestRinging() override { calls << QStringLiteral("answerOldest"); }
    void pickup(const QString &number) override { calls << QStringLiteral("pickup:") + number; }
    void park(const QString &callId, const QString &label) override
    {
        calls << QStringLiteral("park:") + callId + QLatin1Char(',') + label;
    }
    void monitor(const QString &number, SupervisorMode mode) override
    {
        calls << QStringLiteral("monitor:") + number + QLatin1Char(',') + rawValue(mode);
    }
    // A missing target is written as "-", so call p1 without one gives "retrieve:p1,-" and cannot
    // be mistaken for an empty number.
    void retrieve(const ParkedCall &call, const std::optional<QString> &target) override
    {
        calls << QStringLiteral("retrieve:") + call.id + QLatin1Char(',') + target.value_or(QStringLiteral("-"));
    }
    void setDND(const QString &number, bool enabled) override
    {
        calls << QStringLiteral("dnd:") + number + QLatin1Char(',') + flag(enabled);
    }
    // The order is call, target, attended: call c1 sent to 203 with attended on reads
    // "transfer:c1,203,1".
    void transfer(const QString &callId, const QString &to, bool attended) override
    {
        calls << QStringLiteral("transfer:") + callId + QLatin1Char(',') + to + QLatin1Char(',') + flag(attended);
    }
    void transferOwnCall(const QString &to, bool attended) override
    {
        calls << QStringLiteral("transferOwn:") + to + QLatin1Char(',') + flag(attended);
    }
    void postError(const QString &text) override { calls << QStringLiteral("error:") + text; }

private:
    // Booleans are written as 1 or 0 in every record that has one.
    static QString flag(bool on) { return on ? QStringLiteral("1") : QStringLiteral("0"); }
};

// Small builders for the palette's test data.
namespace palette_fixture {

// Without a department the field is left as a new extension has it, which is not the same as
// setting an empty text.
inline OperatorExtensionDTO extension(const char *number, const char *name,
                                      PresenceState presence = PresenceState::available,
                                      ExtensionType type = ExtensionType::user, const char *department = nullptr)
{
    OperatorExtensionDTO ext;
    ext.number = QString::fromUtf8(number);
    ext.name = QString::fromUtf8(name);
    ext.presence = presence;
    ext.type = type;
    if (department)
        ext.department = QString::fromUtf8(department);
    return ext;
}

// The peer's name is set only when given, so a test can also have a caller known by number alone.
inline LiveCall call(const char *id, const char *peerNumber, LiveCallState state, const char *peerName = nullptr)
{
    LiveCall c;
    c.id = QString::fromUtf8(id);
    c.peerNumber = QString::fromUtf8(peerNumber);
    c.state = state;
    if (peerName)
        c.peerName = QString::fromUtf8(peerName);
    return c;
}

// One agent is always free here, and statsAvailable is left alone; a test that wants it on sets it
// afterwards.
inline QueueStatus queue(const char *number, const char *name, qint64 waiting = 0, qint64 longest = 0)
{
    QueueStatus q;
    q.number = QString::fromUtf8(number);
    q.name = QString::fromUtf8(name);
    q.waiting = waiting;
    q.longestWaitSeconds = longest;
    q.agentsAvailable = 1;
    return q;
}

// Pass nullptr for a last name, mobile or company the contact does not have; that field is then
// not touched. The texts are copied, so temporary buffers may be passed.
inline Contact contact(qint64 id, const char *first, const char *last, const char *mobile,
                       const char *company = nullptr)
{
    Contact c;
    c.id = id;
    c.firstName = QString::fromUtf8(first);
    if (last)
        c.lastName = QString::fromUtf8(last);
    if (mobile)
        c.phoneMobile = QString::fromUtf8(mobile);
    if (company)
        c.company = QString::fromUtf8(company);
    return c;
}

} // namespace palette_fixture
