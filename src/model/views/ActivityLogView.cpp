/*
 * Builds a live log screen in which the model holds the rows and filters and the widgets follow
 * it. The chips' menus and the search field set filters on m_model; its signals lead to refresh(),
 * which reads what is shown anew from the model. A change of the total passes through
 * onTotalChanged, which also announces the subtitle and, while following is on, brings the list to
 * its end through scrollToLast. Copy and clear go past the model straight to m_log, so the filters
 * have no part in them.
 */
#include "model/views/ActivityLogView.h"

#include "model/ActivityLogManager.h"
#include "model/ActivityLogModel.h"
#include "model/views/ActivityLogDelegate.h"
#include "model/views/ActivityLogList.h"
#include "model/views/LogFilterChip.h"
#include "ui/Metrics.h"
#include "ui/ShellNavigation.h"
#include "ui/Theme.h"
#include "ui/views/CardFrame.h"
#include "ui/views/CircleIconButton.h"
#include "ui/views/EmptyStateView.h"
#include "ui/views/KitSupport.h"
#include "ui/views/SearchField.h"

#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QMenu>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QStackedWidget>

namespace {

using Level = LogEntry::LogLevel;

// The order of the level menu's entries. A level left out here could not be picked as a filter.
constexpr Level kMenuOrder[] = {Level::sent, Level::received, Level::info, Level::warning, Level::error};

} // namespace

ActivityLogView::ActivityLogView(ActivityLogManager &log, ShellNavigation &navigation, QWidget *parent)
    : QWidget(parent)
    , m_log(log)
    , m_model(new ActivityLogModel(log, this))
    , m_levelChip(new LogFilterChip(this))
    , m_sourceChip(new LogFilterChip(this))
    , m_search(new SearchField(QStringLiteral("Buscar en los registros…"), this))
    , m_count(new QLabel(this))
    , m_follow(new CircleIconButton(QStringLiteral("arrow.down.to.line"), ui::Color::brand(), ui::Size::iconButton,
                                    false, this))
    , m_copy(new CircleIconButton(QStringLiteral("doc.on.clipboard"), ui::Color::brand(), ui::Size::iconButton, false,
                                  this))
    , m_clear(new CircleIconButton(QStringLiteral("trash"), ui::Color::alert(), ui::Size::iconButton, false, this))
    , m_stack(new QStackedWidget(this))
    , m_list(new ActivityLogList(this))
    , m_empty(new EmptyStateView(QStringLiteral("list.bullet.clipboard"), QString(), QString(), this))
{
    setWindowTitle(title());
    m_levelChip->setObjectName(QStringLiteral("levelFilter"));
    m_sourceChip->setObjectName(QStringLiteral("sourceFilter"));

    // Toolbar.
    auto *toolbar = new QHBoxLayout;
    // The card keeps margins for its shadow, so that space is taken off the gaps around it, here
    // and on the card's page. max() prevents a negative margin: a gap of 12 with a shadow of 15
    // gives 0, not -3.
    const QMargins shadow = CardFrame::shadowMargins();
    toolbar->setContentsMargins(ui::Space::s24, ui::Space::s16, ui::Space::s24,
                                std::max(0, ui::Space::s12 - shadow.top()));
    toolbar->setSpacing(ui::Space::s8);
    toolbar->addWidget(m_levelChip);
    toolbar->addWidget(m_sourceChip);
    m_search->setMaximumWidth(320);
    toolbar->addWidget(m_search, 1);
    toolbar->addStretch(0);
    toolbar->addSpacing(ui::Space::s8);
    // Digits of equal width keep the label from shifting as the count runs, say from 111 to 118.
    m_count->setFont(ui::withTabularDigits(ui::Font::regular11()));
    QPalette countPalette = m_count->palette();
    countPalette.setColor(QPalette::WindowText, ui::Color::textTertiary());
    m_count->setPalette(countPalette);
    m_count->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Fixed);
    toolbar->addWidget(m_count);
    toolbar->addWidget(m_follow);
    toolbar->addWidget(m_copy);
    toolbar->addWidget(m_clear);
    m_copy->setToolTip(QStringLiteral("Copiar al portapapeles"));
    m_clear->setToolTip(QStringLiteral("Limpiar registros"));

    // Content: the list on a card, or the empty state.
    auto *card = new CardFrame(ui::Radius::r16, this);
    card->contentLayout()->setContentsMargins(card->contentLayout()->contentsMargins() + ui::margins(ui::Space::s8));
    m_list->setModel(m_model);
    // setItemDelegate() takes no ownership; the delegate is deleted because the list is its
    // parent.
    m_list->setItemDelegate(new ActivityLogDelegate(m_list));
    m_list->setFrameShape(QFrame::NoFrame);
    // Without tracking, moves arrive only while a button is held, and the list could not change
    // the cursor as the pointer passes over a message.
    m_list->setMouseTracking(true);
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->setResizeMode(QListView::Adjust);
    // Rows are laid out 100 at a time with a return to the event loop in between, so a long log
    // does not block the window: 250 rows take three passes.
    m_list->setLayoutMode(QListView::Batched);
    m_list->setBatchSize(100);
    m_list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_list->setAttribute(Qt::WA_Hover);
    QPalette listPalette = m_list->palette();
    listPalette.setColor(QPalette::Base, ui::Color::surface());
    m_list->setPalette(listPalette);
    // Neither the viewport nor the list fills its background, so the card behind them shows
    // through.
    m_list->viewport()->setAutoFillBackground(false);
    m_list->setAutoFillBackground(false);
    card->contentLayout()->addWidget(m_list);
    auto *cardPage = new QWidget(this);
    auto *cardBox = new QVBoxLayout(cardPage);
    cardBox->setContentsMargins(ui::Space::s24 - shadow.left(), ui::Space::none, ui::Space::s24 - shadow.right(),
                                std::max(0, ui::Space::s24 - shadow.bottom()));
    cardBox->addWidget(card);

    auto *emptyPage = new QWidget(this);
    auto *emptyBox = new QVBoxLayout(emptyPage);
    emptyBox->addStretch(1);
    emptyBox->addWidget(m_empty, 0, Qt::AlignHCenter);
    emptyBox->addStretch(1);
    // The order matters: page 0 is the list and page 1 the empty state, and refresh() and
    // showsList() go by these numbers.
    m_stack->addWidget(cardPage);
    m_stack->addWidget(emptyPage);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins({});
    column->setSpacing(ui::Space::none);
    column->addLayout(toolbar);
    column->addWidget(m_stack, 1);

    buildLevelMenu();
    // The sources depend on the log's content, so their menu is filled anew each time it is about
    // to open. The levels are fixed and their menu is built once.
    connect(m_sourceChip->menu(), &QMenu::aboutToShow, this, &ActivityLogView::rebuildSourceMenu);
    rebuildSourceMenu();

    connect(m_search, &SearchField::textChanged, m_model, &ActivityLogModel::setSearch);
    // Changes to rows or filters end in refresh(), so code that sets a filter need not touch the
    // chips or the count itself.
    connect(m_model, &ActivityLogModel::filtersChanged, this, &ActivityLogView::refresh);
    connect(m_model, &QAbstractItemModel::rowsInserted, this, &ActivityLogView::refresh);
    connect(m_model, &QAbstractItemModel::rowsRemoved, this, &ActivityLogView::refresh);
    connect(m_model, &QAbstractItemModel::modelReset, this, &ActivityLogView::refresh);
    connect(m_model, &ActivityLogModel::totalCountChanged, this, &ActivityLogView::onTotalChanged);

    connect(m_follow, &QAbstractButton::clicked, this, [this] { setAutoScroll(!m_autoScroll); });
    connect(m_copy, &QAbstractButton::clicked, this, &ActivityLogView::copyAll);
    connect(m_clear, &QAbstractButton::clicked, this, &ActivityLogView::askToClear);

    connect(&navigation, &ShellNavigation::sectionSearchRequest, this, [this](SidebarItem item) {
        if (item == SidebarItem::activityLog)
            m_search->setFocused(true);
    });

    m_scroll.setDuration(150);
    m_scroll.setEasingCurve(QEasingCurve::OutCubic);
    // The animation only writes the scroll bar's value, so stopping it leaves the list where it is
    // at that moment.
    connect(&m_scroll, &QVariantAnimation::valueChanged, this,
            [this](const QVariant &v) { m_list->verticalScrollBar()->setValue(v.toInt()); });

    // m_autoScroll is already true; the call is for the button, which has no tooltip until now.
    setAutoScroll(true);
    // No signal has arrived yet, so the chips, the count and the page are set here once from the
    // model as it stands.
    refresh();
    // The list, not the first chip, holds the keyboard at first, and
    // whenever the screen is given the keys.
    setFocusProxy(m_list);
    m_list->setFocus();
}

ActivityLogView::~ActivityLogView() = default;

QString ActivityLogView::levelLabel(Level level)
{
    // There is no default, so a compiler can warn when a level is added without a label. A value
    // outside the enum gives an empty string.
    switch (level) {
    case Level::info:
        return QStringLiteral("INFO");
    case Level::sent:
        return QStringLiteral("ENVÍO");
    case Level::received:
        return QStringLiteral("RECIBE");
    case Level::warning:
        return QStringLiteral("AVISO");
    case Level::error:
        return QStringLiteral("ERROR");
    }
    return {};
}

QColor ActivityLogView::levelColor(Level level)
{
    switch (level) {
    case Level::info:
        return ui::Color::textSecondary();
    case Level::sent:
        return ui::Color::accent();
    case Level::received:
        return ui::Color::success();
    case Level::warning:
        return ui::Color::warning();
    case Level::error:
        return ui::Color::alert();
    }
    // Reached only by a value outside the enum, which gets the same neutral colour as info.
    return ui::Color::textSecondary();
}

QColor ActivityLogView::sourceColor(const QString &source)
{
    // The comparison is exact, case included: "sip" gets the neutral colour at the end, as does a
    // source not named here.
    if (source == u"SIP")
        return ui::Color::brand();
    if (source == u"CALL")
        return ui::Color::success();
    if (source == u"APP")
        return ui::Color::sky();
    return ui::Color::textSecondary();
}

QString ActivityLogView::countText(int count)
{
    return count == 1 ? QStringLiteral("1 registro") : QString::number(count) + QStringLiteral(" registros");
}

QString ActivityLogView::title() const
{
    return QStringLiteral("Registros");
}

QString ActivityLogView::subtitle() const
{
    // The filters do not count here: with 3 of 50 entries shown this reads "50 eventos" while the
    // count label reads "3 registros".
    return QString::number(m_model->totalCount()) + QStringLiteral(" eventos");
}

QMessageBox *ActivityLogView::clearConfirmation() const
{
    // Null before the first question and again after the box has closed, because the box deletes
    // itself and m_confirm is a QPointer.
    return m_confirm.data();
}

bool ActivityLogView::showsList() const
{
    return m_stack->currentIndex() == 0;
}

void ActivityLogView::buildLevelMenu()
{
    QMenu *menu = m_levelChip->menu();
    // nullopt lifts the level filter. The action changes the model alone; the chip's label follows
    // through filtersChanged.
    menu->addAction(QStringLiteral("Todos los niveles"), this, [this] { m_model->setFilterLevel(std::nullopt); });
    menu->addSeparator();
    for (Level level : kMenuOrder)
        menu->addAction(levelLabel(level), this, [this, level] { m_model->setFilterLevel(level); });
}

void ActivityLogView::rebuildSourceMenu()
{
    QMenu *menu = m_sourceChip->menu();
    // This also deletes the old actions, which belong to the menu, so no source is listed twice
    // after a rebuild.
    menu->clear();
    menu->addAction(QStringLiteral("Todas las fuentes"), this, [this] { m_model->setFilterSource(std::nullopt); });
    menu->addSeparator();
    for (const QString &source : m_model->sources()) {
        // Sources come from callers: keep "&" literal in the menu.
        QString label = source;
        // A single "&" would mark a shortcut letter: "R&D" becomes "R&&D" and is displayed as
        // "R&D". The action captures `source`, not `label`, so the filter gets the name without
        // the doubling.
        label.replace(QLatin1Char('&'), QStringLiteral("&&"));
        menu->addAction(label, this, [this, source] { m_model->setFilterSource(source); });
    }
}

void ActivityLogView::refresh()
{
    // Nothing is remembered between calls; all is derived from the model, so several signals for
    // one change give the same result.
    const auto level = m_model->filterLevel();
    m_levelChip->setLook(level ? levelLabel(*level) : QStringLiteral("Nivel"), level.has_value(),
                         level ? std::optional<QColor>(levelColor(*level)) : std::nullopt);
    const auto source = m_model->filterSource();
    m_sourceChip->setLook(source ? *source : QStringLiteral("Fuente"), source.has_value(), std::nullopt);

    const int shown = m_model->rowCount();
    m_count->setText(countText(shown));
    const int total = m_model->totalCount();
    // Goes by the total and not by the rows shown: clearing empties the log, so it stays possible
    // while the filters hide every entry.
    m_clear->setEnabled(total > 0);
    if (shown > 0) {
        m_stack->setCurrentIndex(0);
    } else {
        // An empty list has two causes. With 40 entries and no match, total is 40 and the text
        // points to the filters; with a total of 0 the log itself is empty.
        if (total > 0)
            m_empty->setContent(QStringLiteral("list.bullet.clipboard"), QStringLiteral("Sin resultados"),
                                QStringLiteral("Ningún registro coincide con los filtros."));
        else
            m_empty->setContent(QStringLiteral("list.bullet.clipboard"), QStringLiteral("Sin registros"),
                                QStringLiteral("Los eventos SIP y de llamada aparecen aquí en tiempo real."));
        m_stack->setCurrentIndex(1);
    }
}

void ActivityLogView::onTotalChanged()
{
    refresh();
    Q_EMIT subtitleChanged(subtitle());
    // The count and the subtitle above are brought up to date even with following off; only the
    // scrolling depends on it.
    if (!m_autoScroll || m_model->rowCount() == 0)
        return;
    // Out of sight there is nothing to animate or to group, so the bar is set at once.
    if (!isVisible()) {
        scrollToLast();
        return;
    }
    // A burst of events scrolls once, after the list has laid out the burst.
    if (!m_scrollPending) {
        m_scrollPending = true;
        // Of 20 entries arriving together the first posts this call and the other 19 find the flag
        // set. The conditions are tested again inside, since following may have been switched off
        // or the rows filtered away before the call runs.
        QMetaObject::invokeMethod(this, [this] {
            m_scrollPending = false;
            if (m_autoScroll && m_model->rowCount() > 0)
                scrollToLast();
        }, Qt::QueuedConnection);
    }
}

void ActivityLogView::scrollToLast()
{
    // Must come before the maximum is read, as rows still waiting for layout are not yet part of
    // the scroll range.
    m_list->layoutNow();
    QScrollBar *bar = m_list->verticalScrollBar();
    const int target = bar->maximum();
    // A running animation would go on writing values towards its old target over the one set here.
    m_scroll.stop();
    if (!ui::animationsEnabled() || !isVisible() || bar->value() == target) {
        bar->setValue(target);
        return;
    }
    // Starts from where the bar is now, so entries that arrive in mid-scroll extend the movement
    // without a jump back.
    m_scroll.setStartValue(bar->value());
    m_scroll.setEndValue(target);
    m_scroll.start();
}

void ActivityLogView::setAutoScroll(bool on)
{
    // Turning it on does not move the list; the next new event does.
    m_autoScroll = on;
    m_follow->setSymbol(on ? QStringLiteral("arrow.down.to.line") : QStringLiteral("pause"));
    m_follow->setTint(on ? ui::Color::brand() : ui::Color::textSecondary());
    m_follow->setToolTip(on ? QStringLiteral("Seguir los nuevos: activado")
                            : QStringLiteral("Seguir los nuevos: desactivado"));
    // Switched off in mid-scroll, the list stays where it is instead of running on to the end.
    if (!on)
        m_scroll.stop();
}

void ActivityLogView::copyAll()
{
    QClipboard *clipboard = QGuiApplication::clipboard();
    clipboard->clear();
    clipboard->setText(m_log.exportText());
}

void ActivityLogView::askToClear()
{
    // A box still open is kept, so a second click does not stack another on it. Once the box is
    // deleted m_confirm is null and the next click asks anew.
    if (m_confirm)
        return;
    auto *box = new QMessageBox(QMessageBox::Warning, QStringLiteral("Limpiar registros"),
                                QStringLiteral("Se borrarán los registros de actividad de este equipo."),
                                QMessageBox::NoButton, this);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::WindowModal);
    box->addButton(QStringLiteral("Cancelar"), QMessageBox::RejectRole);
    QPushButton *clear = box->addButton(QStringLiteral("Limpiar"), QMessageBox::DestructiveRole);
    // open() returns at once, so the clearing hangs on this button's click. "Cancelar", the only
    // button with RejectRole, also answers to Esc, and both just close the box.
    connect(clear, &QPushButton::clicked, this, [this] { m_log.clearEntries(); });
    m_confirm = box;
    box->open();
}

void ActivityLogView::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), ui::Color::appBackground());
}
