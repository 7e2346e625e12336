/*
 * Draws the bar above a screen: the section's tabs and a subtitle on the left, then the search,
 * line and dial buttons. The setters store what they are given and, where widths depend on it, end
 * in chooseArrangement(), which picks one of three densities for the room available. The search
 * and line buttons are blank shells that call back into the bar for their width and their content,
 * so each width function has to stay in step with its paint function. User actions leave as
 * signals; the bar itself changes no tab and places no call.
 */
#include "app/MainTopBar.h"

#include "app/AppShortcuts.h"
#include "ui/Icons.h"
#include "ui/Metrics.h"
#include "ui/Theme.h"
#include "ui/views/ElidingLabel.h"
#include "ui/views/KitSupport.h"
#include "ui/views/PillButton.h"

#include <QFocusEvent>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QShowEvent>

namespace {

constexpr int kButtonHeight = ui::Size::buttonHeight;

// Caps the text so that a badge stays narrow: 99 gives "99", 100 and above give "99+".
QString capped(int count)
{
    return count >= 100 ? QStringLiteral("99+") : QString::number(count);
}

// Digits of equal width keep a badge the same size when its count goes from 10 to 11. Measuring
// and painting both take the font from here, so they agree.
QFont badgeFont()
{
    return ui::withTabularDigits(ui::systemFont(ui::FontSize::f10_5, QFont::Bold));
}

} // namespace

// ---------------------------------------------------------------- SectionTab

SectionTab::SectionTab(SidebarItem item, QWidget *parent) : QAbstractButton(parent), m_item(item)
{
    // The text comes first: the accessible name and updateHelp() both read it back through text().
    setText(sidebar::tabTitle(item));
    setFocusPolicy(Qt::TabFocus);
    setAccessibleName(text());
    ui::setPointerCursor(this);
    updateHelp();
}

void SectionTab::setSelected(bool selected)
{
    if (m_selected == selected)
        return;
    m_selected = selected;
    // The selected tab is set in a heavier weight, so its width hint changes along with its
    // colours.
    updateGeometry();
    update();
}

void SectionTab::setBadge(std::optional<TabBadge> badge)
{
    m_badge = badge;
    updateHelp();
    updateGeometry();
    update();
}

QString SectionTab::badgeText() const
{
    return m_badge ? capped(m_badge->count) : QString();
}

// Without a badge, the tooltip and the accessible name are just the title. With one, its help text
// follows, so the meaning of the number is available as words too.
void SectionTab::updateHelp()
{
    setToolTip(ui::plainToolTip(m_badge ? text() + QStringLiteral(": ") + m_badge->help : text()));
    setAccessibleName(m_badge ? text() + QStringLiteral(", ") + m_badge->help : text());
}

// Must match paintEvent(): 14 px on each side, the title, then a 6 px gap and a badge at least 18
// px wide. With a 50 px title and 7 px of badge text that is 28 + 50 + 6 + 19 = 103; the badge is
// painted from 70 to 89, which leaves 14 on the right.
QSize SectionTab::sizeHint() const
{
    const QFont font = ui::poppinsFont(m_selected ? QFont::DemiBold : QFont::Medium, ui::FontSize::f12);
    int w = 28 + QFontMetrics(font).horizontalAdvance(text());
    if (m_badge)
        w += 6 + std::max(18, QFontMetrics(badgeFont()).horizontalAdvance(badgeText()) + 12);
    return {w, kButtonHeight};
}

void SectionTab::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setOpacity(ui::enabledOpacity(this));
    const QRectF r = rect();
    // Selection wins over hover, so pointing at the current tab does not change its fill.
    if (m_selected)
        p.setBrush(ui::withOpacity(ui::Color::brand(), 0.1));
    else if (m_hovering)
        p.setBrush(ui::Color::brandWash());
    else
        p.setBrush(Qt::NoBrush);
    p.setPen(Qt::NoPen);
    p.drawRoundedRect(r, r.height() / 2, r.height() / 2);
    if (m_keyboardFocus && hasFocus()) {
        p.setPen(QPen(ui::Color::brandMuted(), 2));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(r.adjusted(1, 1, -1, -1), r.height() / 2 - 1, r.height() / 2 - 1);
    }

    const QFont font = ui::poppinsFont(m_selected ? QFont::DemiBold : QFont::Medium, ui::FontSize::f12);
    p.setFont(font);
    p.setPen(m_selected ? ui::Color::brand() : ui::Color::textSecondary());
    const int textW = QFontMetrics(font).horizontalAdvance(text());
    p.drawText(QRect(14, 0, textW, height()), Qt::AlignVCenter | Qt::AlignLeft, text());
    if (m_badge) {
        const QString t = badgeText();
        // The minimum of 18 is more than the height of 16, so a single digit still gets a pill
        // slightly wider than it is tall.
        const int bw = std::max(18, QFontMetrics(badgeFont()).horizontalAdvance(t) + 12);
        const QRectF badge(14 + textW + 6, (height() - 16) / 2.0, bw, 16);
        p.setPen(Qt::NoPen);
        p.setBrush(m_badge->color);
        p.drawRoundedRect(badge, ui::Radius::r8, ui::Radius::r8);
        p.setPen(Qt::white);
        p.setFont(badgeFont());
        p.drawText(badge, Qt::AlignCenter, t);
    }
}

void SectionTab::enterEvent(QEnterEvent *event)
{
    m_hovering = true;
    update();
    QAbstractButton::enterEvent(event);
}

void SectionTab::leaveEvent(QEvent *event)
{
    m_hovering = false;
    update();
    QAbstractButton::leaveEvent(event);
}

// The ring marks keyboard focus only, not a click or window activation.
void SectionTab::focusInEvent(QFocusEvent *event)
{
    m_keyboardFocus = event->reason() == Qt::TabFocusReason || event->reason() == Qt::BacktabFocusReason;
    // No update() is needed for the ring: Qt's default focus handlers schedule the repaint, here
    // and in focusOutEvent().
    QAbstractButton::focusInEvent(event);
}

void SectionTab::focusOutEvent(QFocusEvent *event)
{
    m_keyboardFocus = false;
    QAbstractButton::focusOutEvent(event);
}

// -------------------------------------------------------------- TopBarButton

TopBarButton::TopBarButton(QWidget *parent) : QAbstractButton(parent)
{
    setFocusPolicy(Qt::TabFocus);
    ui::setPointerCursor(this);
}

// The owner supplies the width through widthHint, which is called at each query and so follows the
// owner's current state. 80 is the fallback while none is set.
QSize TopBarButton::sizeHint() const
{
    return {widthHint ? widthHint() : 80, kButtonHeight};
}

void TopBarButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setOpacity(ui::enabledOpacity(this));
    // The pill is inset by 3 px on each side to leave room for the focus ring. This is the extra 6
    // that searchWidth() and lineWidth() add at the end.
    QRectF r = rect().adjusted(3, 0, -3, 0);
    if (isDown()) {
        const QPointF c = r.center();
        // Moving the centre to the origin and back makes the pressed button shrink around its
        // middle instead of towards the top left corner. The transform stays on, so the content
        // and the ring shrink too.
        p.translate(c);
        p.scale(0.97, 0.97);
        p.translate(-c);
    }
    QColor fill = ui::Color::surfaceMuted();
    if (m_hovering)
        fill = fill.darker(103);
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawRoundedRect(r, r.height() / 2, r.height() / 2);
    // The callback gets the inset rectangle, not the whole widget, and may leave any pen, brush or
    // font behind; the ring below sets its own.
    if (painter)
        painter(p, r.toRect());
    if (m_keyboardFocus && hasFocus()) {
        p.setPen(QPen(ui::Color::brandMuted(), 2));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(rect().adjusted(1, 1, -1, -1), height() / 2.0 - 1, height() / 2.0 - 1);
    }
}

void TopBarButton::enterEvent(QEnterEvent *event)
{
    m_hovering = true;
    update();
    QAbstractButton::enterEvent(event);
}

void TopBarButton::leaveEvent(QEvent *event)
{
    m_hovering = false;
    update();
    QAbstractButton::leaveEvent(event);
}

// The ring marks keyboard focus only, not a click or window activation.
void TopBarButton::focusInEvent(QFocusEvent *event)
{
    m_keyboardFocus = event->reason() == Qt::TabFocusReason || event->reason() == Qt::BacktabFocusReason;
    QAbstractButton::focusInEvent(event);
}

void TopBarButton::focusOutEvent(QFocusEvent *event)
{
    m_keyboardFocus = false;
    QAbstractButton::focusOutEvent(event);
}

// ---------------------------------------------------------------- MainTopBar

MainTopBar::MainTopBar(QWidget *parent) : QWidget(parent)
{
    // The fixed height is the sum of a button, the space above and below it, and the divider line,
    // so it must change together with the margins below.
    setFixedHeight(kButtonHeight + 2 * ui::Space::s8 + ui::Size::hairline);
    auto *row = new QHBoxLayout(this);
    // The divider below takes the last pixel.
    row->setContentsMargins(ui::Space::s16, ui::Space::s8, ui::Space::s16, ui::Space::s8 + ui::Size::hairline);
    row->setSpacing(ui::Space::s8);

    auto *strip = new QWidget(this);
    strip->setAccessibleName(QStringLiteral("Pestañas de la sección"));
    m_tabRow = new QHBoxLayout(strip);
    m_tabRow->setContentsMargins({});
    m_tabRow->setSpacing(ui::Space::s4);
    row->addWidget(strip);
    // A status the screen reports (the line's error) may outgrow the room
    // the tabs leave.
    m_subtitle = new ElidingLabel(this);
    m_subtitle->setObjectName(QStringLiteral("screenSubtitle"));
    m_subtitle->setFont(ui::withTabularDigits(ui::Font::regular12()));
    QPalette subtitlePalette = m_subtitle->palette();
    subtitlePalette.setColor(QPalette::WindowText, ui::Color::textTertiary());
    m_subtitle->setPalette(subtitlePalette);
    // Hidden until setSubtitle() gets some text; being hidden is also how subtitle() and
    // chooseArrangement() know that there is none.
    m_subtitle->hide();
    row->addWidget(m_subtitle);
    // The stretch takes up the spare width and so keeps the three buttons at the right edge.
    row->addStretch(1);

    m_search = new TopBarButton(this);
    m_search->setToolTip(QStringLiteral(
        "Buscar a alguien de la centralita o de tus contactos, o un número, y llamar, transferir… (")
        + shortcuts::hint(shortcuts::palette()) + QStringLiteral(")"));
    m_search->setAccessibleName(QStringLiteral("Buscar persona o número"));
    // Arrangements 2 and 3 both use the compact form. The lambda reads m_arrangement when it is
    // called, so changing the member and then calling updateGeometry() is enough to resize the
    // button.
    m_search->widthHint = [this] { return searchWidth(m_arrangement > 1); };
    m_search->painter = [this](QPainter &p, const QRect &r) { paintSearch(p, r); };
    connect(m_search, &QAbstractButton::clicked, this, &MainTopBar::searchRequested);
    row->addWidget(m_search);

    m_line = new TopBarButton(this);
    m_line->widthHint = [this] { return lineWidth(m_arrangement > 1); };
    m_line->painter = [this](QPainter &p, const QRect &r) { paintLine(p, r); };
    connect(m_line, &QAbstractButton::clicked, this, &MainTopBar::lineStatusClicked);
    row->addWidget(m_line);

    m_dial = new PillButton(QStringLiteral("Marcar"), ui::Color::brand(), true, false, this);
    m_dial->setSymbol(QStringLiteral("phone.fill"));
    m_dial->setToolTip(QStringLiteral("Marcar un número (") + shortcuts::hint(shortcuts::dial()) + QStringLiteral(")"));
    m_dial->setAccessibleName(QStringLiteral("Marcar un número"));
    connect(m_dial, &QAbstractButton::clicked, this, &MainTopBar::dialRequested);
    row->addWidget(m_dial);
    // Comes last because it writes to m_line, which has to exist by then.
    updateLineHelp();
}

// Shows the tabs of a section and marks the selected one. The buttons are rebuilt only if the list
// or its order differs, so a mere change of selection keeps the widgets along with their focus and
// hover state.
void MainTopBar::setTabs(const QList<SidebarItem> &tabs, std::optional<SidebarItem> selected)
{
    QList<SidebarItem> current;
    for (SectionTab *t : m_tabs)
        current.append(t->item());
    // A lone tab gets no strip.
    const QList<SidebarItem> wanted = tabs.size() >= 2 ? tabs : QList<SidebarItem>{};
    if (current != wanted) {
        qDeleteAll(m_tabs);
        m_tabs.clear();
        for (SidebarItem item : wanted) {
            auto *tab = new SectionTab(item, m_tabRow->parentWidget());
            connect(tab, &QAbstractButton::clicked, this, [this, item] { Q_EMIT tabSelected(item); });
            m_tabRow->addWidget(tab);
            m_tabs.append(tab);
        }
    }
    for (SectionTab *t : m_tabs)
        t->setSelected(selected == t->item());
    refreshBadges();
    // Measured last, since the selected weight and the badges both change the width of the tabs.
    chooseArrangement();
}

void MainTopBar::setSubtitle(const QString &subtitle)
{
    // isHidden() tells whether the label itself was hidden; isVisible() would also be false while
    // the window is not shown yet, and the test would then misjudge a label that is already up to
    // date.
    if (m_subtitle->text() == subtitle && m_subtitle->isHidden() == subtitle.isEmpty())
        return;
    m_subtitle->setText(subtitle);
    m_subtitle->setVisible(!subtitle.isEmpty());
    chooseArrangement();
}

QString MainTopBar::subtitle() const
{
    return m_subtitle->isHidden() ? QString() : m_subtitle->text();
}

void MainTopBar::setBadgeFunction(std::function<std::optional<TabBadge>(SidebarItem)> badge)
{
    m_badge = std::move(badge);
    refreshBadges();
}

// Pulls the current badge of each tab from the function. An empty function, or an empty result for
// a tab, removes the badge. New tabs start without one, which is why setTabs() calls this too.
void MainTopBar::refreshBadges()
{
    for (SectionTab *t : m_tabs)
        t->setBadge(m_badge ? m_badge(t->item()) : std::nullopt);
}

void MainTopBar::setRegistrationState(const SIPRegistrationState &state)
{
    // Stored first, because the help text, the button width and the painting all read m_state.
    m_state = state;
    updateLineHelp();
    chooseArrangement();
    m_line->update();
}

void MainTopBar::setOwnExtension(const QString &shortExtension)
{
    m_own = shortExtension;
    updateLineHelp();
    chooseArrangement();
}

void MainTopBar::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // A spontaneous show comes from the window system, for example when a minimised window is
    // restored; only a show caused by the application is announced.
    if (!event->spontaneous())
        Q_EMIT shown();
}

void MainTopBar::setDND(bool settingsDND, bool panelDND)
{
    // Either source is enough, and only the combined result is kept: the line button does not tell
    // which one is on. Its repaint comes from chooseArrangement().
    m_dnd = settingsDND || panelDND;
    updateLineHelp();
    chooseArrangement();
}

QString MainTopBar::stateText(const SIPRegistrationState &state)
{
    switch (state.kind()) {
    case SIPRegistrationState::Kind::unregistered:
        return QStringLiteral("Desconectado");
    case SIPRegistrationState::Kind::registering:
        return QStringLiteral("Conectando...");
    case SIPRegistrationState::Kind::registered:
        return QStringLiteral("Conectado");
    case SIPRegistrationState::Kind::failed:
        return QStringLiteral("Error: ") + state.message();
    }
    return {};
}

// The short form for the button. A failure message can have any length, so the button says "Sin
// conexión" while stateText() puts the full "Error: …" in the tooltip and the accessible name.
QString MainTopBar::stateLabel(const SIPRegistrationState &state)
{
    return state.is(SIPRegistrationState::Kind::failed) ? QStringLiteral("Sin conexión") : stateText(state);
}

QColor MainTopBar::dotColor(const SIPRegistrationState &state)
{
    switch (state.kind()) {
    case SIPRegistrationState::Kind::unregistered:
        return ui::Color::textTertiary();
    case SIPRegistrationState::Kind::registering:
        return ui::Color::warning();
    case SIPRegistrationState::Kind::registered:
        return ui::Color::success();
    case SIPRegistrationState::Kind::failed:
        return ui::Color::alert();
    }
    return {};
}

QString MainTopBar::lineHelp() const
{
    return m_line->toolTip();
}

// Has to run after any change to m_state, m_own or m_dnd. Registered on extension 12 with do not
// disturb on, the tooltip reads "Tu línea: extensión 12 · Conectado · No molestar activo. Pulsa
// para ver Ajustes."
void MainTopBar::updateLineHelp()
{
    QString help = QStringLiteral("Tu línea: extensión ") + m_own + QStringLiteral(" · ") + stateText(m_state);
    if (m_dnd)
        help += QStringLiteral(" · No molestar activo");
    help += QStringLiteral(". Pulsa para ver Ajustes.");
    m_line->setToolTip(ui::plainToolTip(help));
    QString label = QStringLiteral("Línea: ") + stateText(m_state) + QStringLiteral(", extensión ") + m_own;
    if (m_dnd)
        label += QStringLiteral(", No molestar activo");
    m_line->setAccessibleName(label);
}

// Adds up what paintSearch() draws: 12 px of padding on each side, a 12 px icon, a gap of 7 and
// the shortcut hint. The full form adds the prompt and another gap of 7.
int MainTopBar::searchWidth(bool compact) const
{
    const QFont hintFont = ui::systemFont(ui::FontSize::f10_5, QFont::DemiBold);
    int w = 24 + 12 + 7 + QFontMetrics(hintFont).horizontalAdvance(shortcuts::hint(shortcuts::palette()));
    if (!compact)
        w += 7 + QFontMetrics(ui::Font::regular12()).horizontalAdvance(QStringLiteral("Buscar persona o número"));
    return w + 6;
}

// Adds up what paintLine() draws. The compact form drops the state and "No molestar" as words but
// keeps the dot, the extension and the bell, so the state can still be read from colour and icon.
int MainTopBar::lineWidth(bool compact) const
{
    int w = 24 + 8;
    if (!compact)
        w += 6 + QFontMetrics(ui::poppinsFont(QFont::Medium, ui::FontSize::f12)).horizontalAdvance(stateLabel(m_state));
    w += 6 + QFontMetrics(ui::Font::regular12()).horizontalAdvance(QStringLiteral("Ext. ") + m_own);
    if (m_dnd) {
        w += 6 + 11;
        if (!compact)
            w += 3 + QFontMetrics(ui::poppinsFont(QFont::DemiBold, ui::FontSize::f11))
                         .horizontalAdvance(QStringLiteral("No molestar"));
    }
    return w + 6;
}

void MainTopBar::paintSearch(QPainter &p, const QRect &r) const
{
    const bool compact = m_arrangement > 1;
    int x = r.left() + 12;
    const int cy = r.center().y();
    p.drawPixmap(x, cy - 6,
                 ui::icon(QStringLiteral("magnifyingglass"), ui::Color::textSecondary(), ui::Size::icon12,
                          p.device()->devicePixelRatioF()));
    x += 12 + 7;
    p.setPen(ui::Color::textSecondary());
    if (!compact) {
        p.setFont(ui::Font::regular12());
        const QString t = QStringLiteral("Buscar persona o número");
        const int w = QFontMetrics(p.font()).horizontalAdvance(t);
        p.drawText(QRect(x, r.top(), w, r.height()), Qt::AlignVCenter, t);
        x += w + 7;
    }
    p.setFont(ui::systemFont(ui::FontSize::f10_5, QFont::DemiBold));
    p.setPen(ui::Color::textTertiary());
    // The hint takes whatever is left of the rectangle, so a width that searchWidth() counts too
    // small would cut it off here.
    p.drawText(QRect(x, r.top(), r.right() - x, r.height()), Qt::AlignVCenter, shortcuts::hint(shortcuts::palette()));
}

void MainTopBar::paintLine(QPainter &p, const QRect &r) const
{
    const bool compact = m_arrangement > 1;
    int x = r.left() + 12;
    const int cy = r.center().y();
    p.setPen(Qt::NoPen);
    p.setBrush(dotColor(m_state));
    p.drawEllipse(QRectF(x, cy - 4, 8, 8));
    x += 8 + 6;
    if (!compact) {
        p.setFont(ui::poppinsFont(QFont::Medium, ui::FontSize::f12));
        p.setPen(ui::Color::textPrimary());
        const QString t = stateLabel(m_state);
        const int w = QFontMetrics(p.font()).horizontalAdvance(t);
        p.drawText(QRect(x, r.top(), w, r.height()), Qt::AlignVCenter, t);
        x += w + 6;
    }
    p.setFont(ui::Font::regular12());
    p.setPen(ui::Color::textSecondary());
    const QString ext = QStringLiteral("Ext. ") + m_own;
    const int w = QFontMetrics(p.font()).horizontalAdvance(ext);
    p.drawText(QRect(x, r.top(), w, r.height()), Qt::AlignVCenter, ext);
    x += w + 6;
    if (m_dnd) {
        p.drawPixmap(x, cy - 6,
                     ui::icon(QStringLiteral("bell.slash.fill"), ui::Color::alert(), ui::Size::icon11,
                              p.device()->devicePixelRatioF()));
        // The 11 px of the bell plus the gap of 3 that lineWidth() counts before the words.
        x += 14;
        if (!compact) {
            p.setFont(ui::poppinsFont(QFont::DemiBold, ui::FontSize::f11));
            p.setPen(ui::Color::alert());
            p.drawText(QRect(x, r.top(), r.right() - x, r.height()), Qt::AlignVCenter, QStringLiteral("No molestar"));
        }
    }
}

// Picks 1 (everything written out), 2 (search and line compact) or 3 (the dial button reduced to
// its icon as well). If the full buttons need 520 px and the compact ones 290, then 600 px
// available gives 1, 500 gives 2 and 280 gives 3.
void MainTopBar::chooseArrangement()
{
    int tabsWidth = 0;
    for (SectionTab *t : m_tabs)
        tabsWidth += t->sizeHint().width() + 4;
    // The subtitle counts with its full preferred width, so the buttons turn compact before it has
    // to be shortened.
    if (!m_subtitle->isHidden())
        tabsWidth += m_subtitle->sizeHint().width() + 8;
    const int available = width() - 32 - tabsWidth - 8 - 16;
    const int dialFull = [] {
        // A separate button is measured because m_dial has no text in arrangement 3: its own hint
        // would then be too small, and the bar could switch back to 2 without having the room.
        PillButton probe(QStringLiteral("Marcar"), ui::Color::brand(), true);
        probe.setSymbol(QStringLiteral("phone.fill"));
        return probe.sizeHint().width();
    }();
    int chosen = 3;
    if (searchWidth(false) + lineWidth(false) + dialFull <= available)
        chosen = 1;
    else if (searchWidth(true) + lineWidth(true) + dialFull <= available)
        chosen = 2;
    if (chosen != m_arrangement) {
        m_arrangement = chosen;
        m_dial->setText(chosen == 3 ? QString() : QStringLiteral("Marcar"));
    }
    // Done even if the arrangement stays the same, because a new state, extension or do not
    // disturb setting changes the line button's width and content within one arrangement.
    m_search->updateGeometry();
    m_line->updateGeometry();
    m_dial->updateGeometry();
    m_search->update();
    m_line->update();
}

void MainTopBar::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    chooseArrangement();
}

void MainTopBar::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), ui::Color::surface());
    // Painted over the surface in the strip that the layout's bottom margin keeps free, so no
    // child covers it.
    p.fillRect(QRect(0, height() - ui::Size::hairline, width(), ui::Size::hairline), ui::Color::divider());
}
