/*
 * Builds a row of presence chips with counts, a department menu and a connection pill. Choices are
 * written to the console as filters, and refresh() repaints the row from the console, its panel
 * store and the connection watch, so the widgets hold no filter state of their own. Service and
 * console may each be null: the row still shows, with zero counts or a pill at its default state,
 * and clicks change nothing.
 */
#include "operator/views/panel/PanelFilterRow.h"

#include "operator/OperatorConsole.h"
#include "operator/OperatorLayoutStore.h"
#include "operator/OperatorService.h"
#include "operator/PanelStore.h"
#include "operator/views/OperatorChipButton.h"
#include "operator/views/OperatorViewKit.h"
#include "operator/views/panel/PanelConnection.h"
#include "operator/views/panel/PresenceFilterChip.h"
#include "ui/Icons.h"
#include "ui/Metrics.h"
#include "ui/Theme.h"

#include <QHBoxLayout>
#include <QMenu>
#include <QPainter>

PanelFilterRow::Services PanelFilterRow::Services::of(OperatorConsole &console)
{
    Services s;
    s.service = &console.service();
    s.store = &console.layoutStore();
    s.console = &console;
    return s;
}

// The small "En vivo" / "Conectando…" / "Sin conexión" pill at the row's end.
class ConnectionPill final : public QWidget {
public:
    explicit ConnectionPill(QWidget *parent) : QWidget(parent)
    {
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        setObjectName(QStringLiteral("connectionPill"));
        setFont(ui::poppinsFont(QFont::Medium, ui::FontSize::f11));
    }

    void setState(bool loaded, bool online)
    {
        // `online` wins whatever `loaded` says. Offline, `loaded` picks the wording: false gives
        // "Conectando…", true gives "Sin conexión".
        const bool connecting = !loaded && !online;
        QString text = online ? QStringLiteral("En vivo") : connecting ? QStringLiteral("Conectando…") : QStringLiteral("Sin conexión");
        // Each of the three states has its own text, so comparing texts is enough to detect a
        // change. The text starts empty, which lets the first call through.
        if (text == m_text)
            return;
        m_symbol = (online || connecting) ? QStringLiteral("dot.radiowaves.left.and.right")
                                          : QStringLiteral("wifi.exclamationmark");
        m_symbolColor = online ? ui::Color::success() : connecting ? ui::Color::textTertiary() : ui::Color::alert();
        m_text = std::move(text);
        m_textColor = (online || connecting) ? ui::Color::textSecondary() : ui::Color::alert();
        setAccessibleName(m_text);
        // The size policy is fixed, so the width comes from sizeHint(), which depends on the text;
        // the layout has to ask again.
        updateGeometry();
        update();
    }

    QString text() const { return m_text; }
    QString symbol() const { return m_symbol; }
    QColor symbolColor() const { return m_symbolColor; }

    QSize sizeHint() const override
    {
        const QFontMetrics fm(font());
        return {kGlyph + kSpacing + fm.horizontalAdvance(m_text) + 2, std::max(fm.height(), kGlyph)};
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.drawPixmap(QPointF(0, (height() - kGlyph) / 2.0), ui::icon(m_symbol, m_symbolColor, kGlyph, devicePixelRatioF()));
        p.setFont(font());
        p.setPen(m_textColor);
        p.drawText(QRect(kGlyph + kSpacing, 0, width() - kGlyph - kSpacing, height()), Qt::AlignVCenter | Qt::AlignLeft, m_text);
    }

private:
    static constexpr int kGlyph = ui::Size::icon11;
    static constexpr int kSpacing = ui::Space::s6;
    QString m_symbol;
    QColor m_symbolColor;
    QString m_text;
    QColor m_textColor;
};

PanelFilterRow::PanelFilterRow(Services services, QWidget *parent)
    : QWidget(parent)
    , m_s(services)
    , m_department(nullptr)
    , m_departmentMenu(new QMenu(this))
    , m_pill(new ConnectionPill(this))
{
    setObjectName(QStringLiteral("panelFilterRow"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins({});
    row->setSpacing(ui::Space::s8);

    // Every chip shows whole: where the row runs out of room they go on to
    // a second line instead of scrolling out of sight.
    m_strip = new QWidget(this);
    m_strip->setObjectName(QStringLiteral("presenceChips"));
    auto *chips = new opview::FlowLayout(ui::Space::s5, m_strip);
    chips->setContentsMargins(ui::margins(ui::Space::s4)); // room for the focus ring
    for (PresenceFilter f : allPresenceFilters) {
        auto *chip = new PresenceFilterChip(f, m_strip);
        connect(chip, &QAbstractButton::clicked, this, [this, f] { chipClicked(f); });
        chips->addWidget(chip);
        m_chips.append(chip);
    }
    // The strip's height depends on its width, because a narrower row wraps the chips onto more
    // lines; the policy tells the outer layout so.
    QSizePolicy flow(QSizePolicy::Preferred, QSizePolicy::Preferred);
    flow.setHeightForWidth(true);
    m_strip->setSizePolicy(flow);
    // The stretch gives the strip all spare width, which pushes the pill to the trailing end.
    row->addWidget(m_strip, 1);

    OperatorChipButton::Look look;
    look.symbol = QStringLiteral("building.2");
    look.trailingSymbol = QStringLiteral("chevron.down");
    look.font = ui::poppinsFont(QFont::Normal, ui::FontSize::f11);
    look.padding = ui::margins(ui::Space::s9, ui::Space::s4);
    look.symbolSize = ui::Size::icon11;
    look.trailingSize = ui::Size::icon8;
    m_department = new OperatorChipButton(QStringLiteral("Departamento"), look, m_strip);
    m_department->setObjectName(QStringLiteral("departmentMenu"));
    m_department->setToolTip(QStringLiteral("Filtrar por departamento"));
    m_departmentMenu->setFont(ui::poppinsFont(QFont::Normal, ui::FontSize::f13));
    // Filled at each opening rather than in refresh(), so the free counts are those of the moment
    // the menu opens.
    connect(m_departmentMenu, &QMenu::aboutToShow, this, &PanelFilterRow::fillDepartmentMenu);
    connect(m_department, &QAbstractButton::clicked, this, [this] {
        m_departmentMenu->popup(m_department->mapToGlobal(QPoint(0, m_department->height() + 4)));
    });
    // The menu follows the chips, on their line; the pill keeps the row's
    // trailing end, on the first line.
    chips->addWidget(m_department);
    row->addSpacing(ui::Space::s6);
    auto *pillBox = new QWidget(this);
    auto *pillLine = new QHBoxLayout(pillBox);
    pillLine->setContentsMargins({});
    pillLine->addWidget(m_pill, 0, Qt::AlignVCenter);
    // One chip's height plus the strip's top and bottom margins, so the pill is centred on the
    // first line however many lines the chips take. A chip of 22 with margins of 4 gives 30. Needs
    // at least one chip in the list.
    pillBox->setFixedHeight(m_chips.first()->sizeHint().height() + 2 * ui::Space::s4);
    row->addWidget(pillBox, 0, Qt::AlignTop);

    if (m_s.service) {
        m_connection = new PanelConnectionWatch(*m_s.service, this);
        connect(m_connection, &PanelConnectionWatch::changed, this, &PanelFilterRow::refresh);
    }
    if (m_s.console) {
        connect(m_s.console, &OperatorConsole::presenceFilterChanged, this, &PanelFilterRow::refresh);
        connect(m_s.console, &OperatorConsole::departmentFilterChanged, this, &PanelFilterRow::refresh);
        connect(&m_s.console->panelStore(), &PanelStore::panelChanged, this, &PanelFilterRow::refresh);
    }
    // Must come last: it reads the chips, the department button, the pill and the watch created
    // above.
    refresh();
}

PresenceFilterChip *PanelFilterRow::chip(PresenceFilter filter) const
{
    for (PresenceFilterChip *c : m_chips) {
        if (c->filter() == filter)
            return c;
    }
    return nullptr;
}

void PanelFilterRow::chipClicked(PresenceFilter filter)
{
    if (!m_s.console)
        return;
    // Clicking the active filter's chip switches back to `all`; any other chip replaces the
    // filter, so one presence filter holds at a time.
    m_s.console->setPresenceFilter(m_s.console->presenceFilter() == filter ? PresenceFilter::all : filter);
    // A click that leaves the filter as it was still toggled the chip: put it back.
    refresh();
}

void PanelFilterRow::refresh()
{
    // Stands in for the panel when there is no console; static, so the reference below stays
    // valid.
    static const PanelData none;
    const PanelData &panel = m_s.console ? m_s.console->panelStore().panel() : none;
    const PresenceFilter current = m_s.console ? m_s.console->presenceFilter() : PresenceFilter::all;
    bool counted = false;
    for (PresenceFilterChip *c : m_chips) {
        const int count = panel.counts.value(c->filter(), 0);
        // Compared before setState() hands the chip its new count, or the difference would be
        // lost.
        counted = counted || count != c->count();
        c->setState(c->filter() == current, count);
    }
    if (counted)
        m_strip->updateGeometry(); // counts change the chips' widths

    const std::optional<QString> department = m_s.console ? m_s.console->departmentFilter() : std::nullopt;
    // The button needs both the switchboard experience and at least one department to offer.
    m_department->setVisible(panel.experience == ConsoleExperience::switchboard && !panel.departments.isEmpty());
    OperatorChipButton::Look look = m_department->look();
    look.foreground = department ? QColor(Qt::white) : ui::Color::textSecondary();
    look.fill = department ? ui::Color::brand() : ui::Color::surfaceMuted();
    m_department->setLook(look);
    m_department->setText(department ? *department : QStringLiteral("Departamento"));
    m_department->setAccessibleName(QStringLiteral("Departamento: ") + department.value_or(QStringLiteral("todos")));

    // With no service there is no watch, and the default value (not loaded, not online) makes the
    // pill read "Conectando…".
    const PanelConnection c = m_connection ? m_connection->value() : PanelConnection{};
    m_pill->setState(c.loaded, c.online);
}

void PanelFilterRow::fillDepartmentMenu()
{
    // Also deletes the menu's old actions and with them their connections, so repeated openings
    // don't pile up entries.
    m_departmentMenu->clear();
    if (!m_s.console)
        return;
    const PanelData &panel = m_s.console->panelStore().panel();
    const std::optional<QString> current = m_s.console->departmentFilter();
    const QIcon check = ui::iconSet(QStringLiteral("checkmark"), ui::Color::textPrimary(), 14);
    // A single ampersand in a menu text marks a shortcut letter, so "Ventas & Soporte" must be
    // passed as "Ventas && Soporte" to show as written.
    const auto escaped = [](QString text) { return text.replace(QLatin1Char('&'), QStringLiteral("&&")); };

    QAction *all = m_departmentMenu->addAction(QStringLiteral("Todos los departamentos"));
    if (!current)
        all->setIcon(check);
    connect(all, &QAction::triggered, this, [this] { m_s.console->setDepartmentFilter(std::nullopt); });
    m_departmentMenu->addSeparator();
    for (const DepartmentInfo &d : panel.departments) {
        QAction *a = m_departmentMenu->addAction(escaped(d.name + QStringLiteral(" — ") + QString::number(d.free)
                                                         + QStringLiteral(" libres de ") + QString::number(d.total)));
        // Keeps the plain name, since the visible text adds the counts and doubled ampersands, as
        // in "Ventas — 3 libres de 8".
        a->setData(d.name);
        if (current == d.name)
            a->setIcon(check);
        // Copied because the action fires after this loop has ended, when `d` no longer exists and
        // the panel may have been replaced.
        const QString name = d.name;
        connect(a, &QAction::triggered, this, [this, name] { m_s.console->setDepartmentFilter(name); });
    }
}

// ConnectionPill is defined only in this source file, so other code reads the pill's state through
// these three forwarding methods.
QString PanelFilterRow::pillText() const
{
    return m_pill->text();
}

QString PanelFilterRow::pillSymbol() const
{
    return m_pill->symbol();
}

QColor PanelFilterRow::pillSymbolColor() const
{
    return m_pill->symbolColor();
}
