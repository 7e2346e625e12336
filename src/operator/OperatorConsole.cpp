/*
 * Keeps the console's filters, selection, palette and overlay targets, and derives the panel from
 * them. A setter stores a changed value and emits its signal; for the filters and the query that
 * signal leads to buildPanel(), which hands the built panel to the panel store. Typed search text
 * waits on a timer before it joins that path, while service and layout changes enter it directly.
 * Experience and TV mode are written to the layout store, not kept here. The service and the
 * layout store must exist at construction, because the constructor connects to both and builds the
 * first panel.
 */
#include "operator/OperatorConsole.h"

#include "model/ActivityLogManager.h"
#include "operator/OperatorLayoutStore.h"
#include "operator/OwnCallController.h"
#include "operator/PanelStore.h"
#include "platform/Clock.h"
#include "session/ProvisioningManager.h"
#include "sip/SIPManager.h"
#include "ui/Notices.h"
#include "ui/ShellNavigation.h"

#include <QTimer>

namespace {

constexpr std::chrono::milliseconds searchDebounce{180};

// Assigns before emitting, so a slot that reads the console sees the new value. An equal value
// emits nothing, which also stops a slot that sets the same value again from looping.
template<typename T, typename Signal>
void publish(OperatorConsole *console, T &member, const T &value, Signal changed)
{
    if (member == value)
        return;
    member = value;
    Q_EMIT (console->*changed)();
}

} // namespace

OperatorConsole::OperatorConsole(Collaborators c, QObject *parent)
    : QObject(parent), m_c(std::move(c)), m_panelStore(new PanelStore(this)), m_ownCalls(new OwnCallController(*this)),
      m_search(new PanelSearchModel(this))
{
    // Search pipeline: the typed text settles 180 ms after the last key.
    m_searchDebounce = new QTimer(this);
    m_searchDebounce->setSingleShot(true);
    m_searchDebounce->setInterval(searchDebounce);
    // Each text change restarts the single-shot timer, so keys typed at 0, 100 and 200 ms produce
    // one query at about 380 ms.
    connect(m_search, &PanelSearchModel::textChanged, m_searchDebounce, qOverload<>(&QTimer::start));
    connect(m_searchDebounce, &QTimer::timeout, this, [this] { setQuery(m_search->text()); });

    // Panel pipeline: any change of its inputs rebuilds it at once.
    connect(&service(), &OperatorService::extensionsChanged, this, &OperatorConsole::buildPanel);
    connect(&layoutStore(), &OperatorLayoutStore::layoutChanged, this, &OperatorConsole::buildPanel);
    // These connections are made during construction, so buildPanel() runs ahead of slots
    // connected to the same signals later; those slots already find the new panel in the store.
    for (auto signal : {&OperatorConsole::presenceFilterChanged, &OperatorConsole::departmentFilterChanged,
                        &OperatorConsole::queryChanged})
        connect(this, signal, this, &OperatorConsole::buildPanel);
    buildPanel();
}

OperatorConsole::~OperatorConsole() = default;

SIPManager *OperatorConsole::sip() const
{
    return m_c.sip ? m_c.sip() : nullptr;
}

bool OperatorConsole::provisioned() const
{
    return m_c.isProvisioned ? m_c.isProvisioned() : true;
}

bool OperatorConsole::operatorEnabled() const
{
    return m_c.operatorEnabled ? m_c.operatorEnabled() : true;
}

bool OperatorConsole::demoActive() const
{
    return m_c.demoActive && m_c.demoActive();
}

void OperatorConsole::postNotice(const QString &text, int kind, const QString &icon)
{
    Notice n;
    n.text = text;
    n.kind = Notice::Kind(kind);
    n.icon = icon;
    notices().post(n);
}

// ---- the panel -------------------------------------------------------------------

void OperatorConsole::buildPanel()
{
    // The input gathers what the build depends on, so comparing it with the last one is enough to
    // skip a needless rebuild. Anything new that affects the panel must become part of it, or its
    // changes would be ignored here.
    PanelBuilderInput input{service().extensions(), layoutStore().layout(), m_presenceFilter, m_departmentFilter,
                            m_query};
    if (m_lastInput && *m_lastInput == input)
        return;
    // Stored before the panel is set, so a nested call with the same input returns at once.
    m_lastInput = input;
    m_panelStore->setPanel(PanelBuilder::build(input));
}

// ---- state -----------------------------------------------------------------------

void OperatorConsole::setPresenceFilter(PresenceFilter filter)
{
    publish(this, m_presenceFilter, filter, &OperatorConsole::presenceFilterChanged);
}

void OperatorConsole::setDepartmentFilter(const std::optional<QString> &department)
{
    publish(this, m_departmentFilter, department, &OperatorConsole::departmentFilterChanged);
}

void OperatorConsole::setQuery(const QString &query)
{
    publish(this, m_query, query, &OperatorConsole::queryChanged);
}

void OperatorConsole::setSelectedNumber(const std::optional<QString> &number)
{
    publish(this, m_selectedNumber, number, &OperatorConsole::selectedNumberChanged);
}

void OperatorConsole::requestScroll(const QString &number)
{
    Q_EMIT scrollRequest(number);
}

void OperatorConsole::revealExtension(const QString &number)
{
    setSelectedNumber(number);
    requestScroll(number);
}

// Closing the palette (nullopt) also differs from transfer and drops the source. This happens
// before the signal, so listeners never see a stale source beside another mode.
void OperatorConsole::setPalette(std::optional<PaletteMode> mode)
{
    // A bare transfer mode keeps the source it was opened with.
    if (mode != PaletteMode::transfer)
        m_paletteSource.reset();
    publish(this, m_palette, mode, &OperatorConsole::paletteChanged);
}

void OperatorConsole::openTransferPalette(const PaletteTransferSource &source)
{
    // Mode and source count as one change: opening a transfer for a second call while the palette
    // is already in transfer mode alters just the source, yet must still be announced. Both are
    // set before the single signal.
    const bool changed = m_palette != PaletteMode::transfer || m_paletteSource != source;
    m_paletteSource = source;
    m_palette = PaletteMode::transfer;
    if (changed)
        Q_EMIT paletteChanged();
}

std::optional<QString> OperatorConsole::paletteIdentityKey() const
{
    if (!m_palette)
        return std::nullopt;
    if (*m_palette == PaletteMode::general)
        return QStringLiteral("general");
    // A transfer opened without a source shares its key with the own call.
    if (!m_paletteSource || m_paletteSource->kind == PaletteTransferSource::Kind::own)
        return QStringLiteral("transfer-own");
    return m_paletteSource->identity();
}

void OperatorConsole::setActivePalette(QObject *model, PaletteKeys *keys)
{
    // The model is held by a QPointer and becomes null when it is destroyed, but the keys pointer
    // does not follow it. Check the model before using the keys.
    m_activePalette = model;
    m_paletteKeys = model ? keys : nullptr;
}

void OperatorConsole::setNoteTarget(const std::optional<QString> &number)
{
    publish(this, m_noteTarget, number, &OperatorConsole::noteTargetChanged);
}

void OperatorConsole::setNewGroupTarget(const std::optional<QString> &number)
{
    publish(this, m_newGroupTarget, number, &OperatorConsole::newGroupTargetChanged);
}

void OperatorConsole::setQueueDetail(const std::optional<QString> &number)
{
    publish(this, m_queueDetail, number, &OperatorConsole::queueDetailChanged);
}

void OperatorConsole::setTrayExpanded(bool expanded)
{
    publish(this, m_trayExpanded, expanded, &OperatorConsole::trayExpandedChanged);
}

bool OperatorConsole::hasActiveFilters() const
{
    // Looks at the typed text, not the settled query, so it turns true with the first key instead
    // of 180 ms later.
    return m_presenceFilter != PresenceFilter::all || m_departmentFilter || !m_search->text().isEmpty();
}

// ---- requests and modes ----------------------------------------------------------

void OperatorConsole::clearFilters()
{
    setPresenceFilter(PresenceFilter::all);
    setDepartmentFilter(std::nullopt);
    m_search->setText(QString());
    // Setting the text may have just started the timer, so the stop has to come after it. The
    // empty query is then applied directly, which resets the panel without the delay. With
    // presence, department and text all set, clearing rebuilds the panel once for each.
    if (m_searchDebounce)
        m_searchDebounce->stop();
    setQuery(QString());
}

void OperatorConsole::setExperience(ConsoleExperience experience)
{
    OperatorLayout layout = layoutStore().layout();
    layout.experience = experience;
    layoutStore().setLayout(layout);
    setDepartmentFilter(std::nullopt);
}

void OperatorConsole::setTVMode(bool on, bool fullScreen)
{
    // When the mode is already as asked, the full-screen request is ignored too.
    if (on == navigation().tvMode())
        return;
    navigation().setTvMode(on);
    if (on) {
        // Decided by the experience of the panel as built, not by the stored layout.
        if (m_panelStore->panel().experience == ConsoleExperience::reception) {
            OperatorLayout layout = layoutStore().layout();
            layout.experience = ConsoleExperience::switchboard;
            layoutStore().setLayout(layout);
        }
        // Read again after the possible write above; reusing an earlier copy would undo the switch
        // to switchboard. Leaving TV mode restores neither the experience nor the view mode.
        OperatorLayout layout = layoutStore().layout();
        if (layout.viewMode != PanelViewMode::wall) {
            layout.viewMode = PanelViewMode::wall;
            layoutStore().setLayout(layout);
        }
    }
    if (fullScreen)
        navigation().setFullScreen(on);
}

void OperatorConsole::installKeyMonitor()
{
    if (m_keyMonitorInstalled)
        return;
    // Set even when there is no installer, so the installer must be supplied before the first
    // call; later calls return early.
    m_keyMonitorInstalled = true;
    if (m_installKeyMonitor)
        m_installKeyMonitor();
}
