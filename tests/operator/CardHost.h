#pragma once
// A card's collaborators on a manual clock (the shared ticker and pulse),
// and the card's view state that only a pointer or a drag would set.
#include "operator/OperatorLayoutStore.h"
#include "operator/views/cards/ExtensionCardView.h"
#include "platform/Clock.h"
#include "ui/Fonts.h"

#include <memory>

class ExtensionCardViewTestAccess {
public:
    static void setDropTargeted(ExtensionCardView &card, bool on) { card.setDropTargeted(on); }
    static void setHovering(ExtensionCardView &card, bool on) { card.setHovering(on); }
};

class CardHost {
public:
    CardHost()
    {
        ui::loadBundledFonts();
        m_ticker = std::make_unique<LiveTicker>(m_clock);
    }
    ExtensionCardView::Services services(OperatorLayoutStore *store = nullptr)
    {
        ExtensionCardView::Services s;
        s.store = store;
        s.ticker = m_ticker.get();
        s.pulse = &m_pulse;
        return s;
    }

    ManualClock m_clock;
    std::unique_ptr<LiveTicker> m_ticker;
    PulseDriver m_pulse{m_clock};
};
