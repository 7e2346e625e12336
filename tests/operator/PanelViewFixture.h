#pragma once
// The "Centralita" screen on a console over the backend stand-in, for the
// screen's tests: the view made with the panel's ticker and pulse, shown
// once the first poll has come, and its pictures.
#include "operator/ConsoleFixture.h"

#include "operator/views/cards/LiveClock.h"
#include "operator/views/cards/PulseLayer.h"
#include "operator/views/panel/OperatorPanelView.h"
#include "operator/views/panel/PanelCardGrid.h"
#include "support/Pictures.h"
#include "ui/Fonts.h"
#include "ui/views/KitSupport.h"

#include <functional>
#include <memory>

// Kept at scale 1 and 2 (ringing cards pulse on the real clock, so they may
// differ between the two); every picture's texts fit, its laid-out parts
// stay apart and the cards it shows never cover one another.
inline void keep(QWidget &w, const QString &name, const QStringList &ownEllipsis = {})
{
    QList<QWidget *> cards;
    QList<QWidget *> pulsing;
    for (ExtensionCardView *card : w.findChildren<ExtensionCardView *>()) {
        cards.append(card);
        if (card->isPulsing())
            pulsing.append(card);
    }
    pictures::keep(w, QStringLiteral("operator"), QStringLiteral("panel-") + name, pulsing);
    EXPECT_TRUE(pictures::readable(w, ownEllipsis)) << name.toStdString();
    EXPECT_TRUE(pictures::apart(cards)) << name.toStdString();
}

class PanelViewFixture : public ConsoleFixture {
protected:
    PanelViewFixture()
    {
        ui::loadBundledFonts();
        ui::setAnimationsEnabled(false);
    }
    ~PanelViewFixture() override
    {
        m_view.reset();
        ui::setAnimationsEnabled(true);
    }

    // `sharedTicker`: the tray's and the strip's clocks turn on the panel's
    // ticker and the tray's bell pulses on its frames, as in the application.
    OperatorPanelView &makeView(QSize size = {1280, 820}, bool sharedTicker = false)
    {
        OperatorPanelView::Services s;
        s.service = m_service.get();
        s.store = m_layouts.get();
        s.console = m_console.get();
        s.ticker = &m_ticker;
        s.pulse = &m_pulse;
        s.tray.service = m_service.get();
        s.tray.store = m_layouts.get();
        s.tray.console = m_console.get();
        s.tray.clock = &m_clock;
        s.strip.service = m_service.get();
        s.strip.clock = &m_clock;
        if (sharedTicker) {
            s.tray.ticker = &m_ticker;
            s.tray.pulse = &m_pulse;
            s.strip.ticker = &m_ticker;
        }
        m_view = std::make_unique<OperatorPanelView>(s);
        m_view->resize(size);
        return *m_view;
    }
    bool shownAndLoaded(ConsoleExperience experience = ConsoleExperience::switchboard)
    {
        m_view->show();
        if (!QTest::qWaitFor([this] { return m_service->hasLoadedOnce(); }, 5000))
            return false;
        m_console->setExperience(experience);
        return true;
    }
    void setLayout(const std::function<void(OperatorLayout &)> &edit)
    {
        OperatorLayout l = m_layouts->layout();
        edit(l);
        m_layouts->setLayout(l);
    }
    QStringList shownNumbers() const
    {
        QStringList out;
        for (ExtensionCardView *c : m_view->cardGrid()->shownCards())
            out.append(c->inputs().ext.number);
        return out;
    }

    LiveTicker m_ticker{m_clock};
    PulseDriver m_pulse{m_clock};
    std::unique_ptr<OperatorPanelView> m_view;
};
