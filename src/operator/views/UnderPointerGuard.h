#pragma once

#include "platform/Clock.h"
#include "ui/TwoStepConfirm.h"

#include <QDateTime>
#include <QString>

#include <chrono>
#include <functional>
#include <optional>

class QWidget;

// Keeps a press off a card whose call changed under the pointer a moment
// ago (another call in the card, or another card moved or shown where the
// pointer rests): for the console's arming time the card starts no drag,
// takes no click and opens no menu, since the press was aimed at what was
// there before. A press held while the card's own call changes is void as
// well. Cards the operator scrolls under the pointer are not changed under
// it. After that the card takes presses as before.
class UnderPointerGuard final {
public:
    static constexpr std::chrono::milliseconds armingTime{TwoStepConfirm::doubleClickMs};

    // `shown` names what a drag or a click of the card acts on now.
    UnderPointerGuard(QWidget &card, Clock &clock, std::function<QString()> shown);
    ~UnderPointerGuard();
    UnderPointerGuard(const UnderPointerGuard &) = delete;
    UnderPointerGuard &operator=(const UnderPointerGuard &) = delete;

    // What the card shows may have changed; it is looked at once the event
    // loop is back, with every card in its final place.
    void shownChanged();
    // Whether a press on the card counts now.
    bool settled() const;

private:
    // The one watch over the application's pointer and presses.
    class Watch;
    void changed();

    QWidget &m_card;
    Clock &m_clock;
    std::function<QString()> m_shown;
    std::optional<QDateTime> m_changedAt;
    // A press the card took and whose release has not come yet.
    bool m_held = false;
    // The rest of a press that does not count (its moves, its release).
    bool m_swallowing = false;
};
