/*
 * Builds the extension settings dialog and keeps it in step with its model. The constructor lays
 * out header, pill bar, page stack and banner in one column, then connects the model's signals to
 * two refresh methods. Both read the model afresh on every call, so they can run in any order and
 * as often as needed. Showing the dialog starts the first read, and the change signals then move
 * the stack from the spinner page to the chosen tab. Pill index, tab list and stack pages share
 * one order, with the pages shifted by one for the spinner.
 */
#include "settings/views/ExtensionSettingsView.h"

#include "settings/ExtensionSettingsViewModel.h"
#include "settings/views/ExtensionSettingsForm.h"
#include "settings/views/ExtensionSettingsTabs.h"
#include "ui/Metrics.h"
#include "ui/Theme.h"
#include "ui/views/CardDivider.h"
#include "ui/views/FilterPill.h"
#include "ui/views/KitSupport.h"
#include "ui/views/LoadingView.h"
#include "ui/views/PillButton.h"
#include "ui/views/SheetHeader.h"
#include "ui/views/Spinner.h"
#include "ui/views/SymbolView.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QShowEvent>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {

struct Tab {
    QString title;
    QString icon;
};
// The order here must match the order in which the constructor adds the tab pages, since a pill's
// index alone decides which page it opens.
const QList<Tab> &tabs()
{
    static const QList<Tab> list{{QStringLiteral("General"), QStringLiteral("slider.horizontal.3")},
                                 {QStringLiteral("Buzón"), QStringLiteral("recordingtape")},
                                 {QStringLiteral("Grabación"), QStringLiteral("circle.fill")},
                                 {QStringLiteral("SIP"), QStringLiteral("antenna.radiowaves.left.and.right")}};
    return list;
}

// A plain child widget paints no background of its own until autoFillBackground is on. The palette
// is copied and only its Window role replaced, so the other roles stay as they were.
void fill(QWidget *w, const QColor &color)
{
    w->setAutoFillBackground(true);
    QPalette pal = w->palette();
    pal.setColor(QPalette::Window, color);
    w->setPalette(pal);
}

// The scroll area takes ownership of `tab`, which is why the tabs can be created with a null
// parent.
QScrollArea *scrolled(QWidget *tab, QWidget *parent)
{
    auto *scroll = new QScrollArea(parent);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    fill(tab, ui::Color::appBackground());
    scroll->setWidget(tab);
    extform::styleScrollArea(scroll);
    return scroll;
}

} // namespace

ExtensionSettingsView::ExtensionSettingsView(ExtensionSettingsViewModel *vm, QWidget *parent)
    : QDialog(parent)
    , m_vm(vm)
{
    // Ties the model's lifetime to the dialog. The tabs are handed a reference to it, so it must
    // not be deleted while the sheet is alive.
    m_vm->setParent(this);
    setWindowTitle(QStringLiteral("Ajustes Extensión"));
    setWindowModality(Qt::WindowModal);
    setMinimumSize(540, 520);
    resize(560, 680);
    fill(this, ui::Color::appBackground());

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins({});
    column->setSpacing(ui::Space::none);
    column->addWidget(new SheetHeader(QStringLiteral("Ajustes de la extensión"), QStringLiteral("slider.horizontal.3"),
                                      ui::Color::brand(), QStringLiteral("Cerrar"), [this] { close(); }, this));

    auto *bar = new QWidget(this);
    fill(bar, ui::Color::surface());
    auto *barRow = new QHBoxLayout(bar);
    barRow->setContentsMargins(ui::margins(ui::Space::s20, ui::Space::s12));
    barRow->setSpacing(ui::Space::s8);
    for (qsizetype i = 0; i < tabs().size(); ++i) {
        // Pill 0 starts selected to agree with the initial m_selectedTab of 0. setSelectedTab
        // ignores the current index, so it would not correct a mismatch.
        auto *pill = new FilterPill(tabs().at(i).title, std::nullopt, tabs().at(i).icon, i == 0, bar);
        connect(pill, &QAbstractButton::clicked, this, [this, i] { setSelectedTab(int(i)); });
        m_pills.append(pill);
        barRow->addWidget(pill);
    }
    barRow->addStretch(1);
    m_savingSpinner = new Spinner(ui::Size::icon16, Spinner::tinted(ui::Color::brand()), bar);
    barRow->addWidget(m_savingSpinner);
    column->addWidget(bar);
    column->addWidget(new CardDivider(0, this));

    // Page 0 is the loading page and has to be added first: showsLoading() tests for index 0 and
    // updateContent() adds 1 to the tab index.
    m_stack = new QStackedWidget(this);
    auto *loading = new QWidget(m_stack);
    auto *lv = new QVBoxLayout(loading);
    lv->addStretch(1);
    lv->addWidget(new LoadingView(QStringLiteral("Cargando ajustes..."), loading), 0, Qt::AlignHCenter);
    lv->addStretch(1);
    m_stack->addWidget(loading);
    m_stack->addWidget(scrolled(exttabs::general(*m_vm, nullptr), m_stack));
    m_stack->addWidget(scrolled(exttabs::voicemail(*m_vm, nullptr), m_stack));
    m_stack->addWidget(scrolled(exttabs::recording(*m_vm, nullptr), m_stack));
    m_stack->addWidget(scrolled(exttabs::sip(*m_vm, nullptr), m_stack));
    column->addWidget(m_stack, 1);

    // A first banner must already sit in the column, because updateBanner() finds its insertion
    // point by looking up the old one.
    m_banner = extform::panel(Qt::transparent, this);
    column->addWidget(m_banner);

    // The banner is refreshed too, as its retry button is enabled or disabled by the loading
    // state.
    connect(m_vm, &ExtensionSettingsViewModel::isLoadingChanged, this, [this] {
        updateContent();
        updateBanner();
    });
    connect(m_vm, &ExtensionSettingsViewModel::isSavingChanged, this, &ExtensionSettingsView::updateContent);
    connect(m_vm, &ExtensionSettingsViewModel::errorChanged, this, &ExtensionSettingsView::updateBanner);
    connect(m_vm, &ExtensionSettingsViewModel::successMessageChanged, this, &ExtensionSettingsView::updateBanner);
    // The signals report later changes only, so the model's present state is applied once by hand.
    updateContent();
    updateBanner();
}

ExtensionSettingsView *ExtensionSettingsView::open(ExtensionSettingsViewModel *vm, QWidget *parent)
{
    auto *sheet = new ExtensionSettingsView(vm, parent);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->show();
    return sheet;
}

void ExtensionSettingsView::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Read once per opening: each opening builds a new sheet.
    if (!m_loadStarted)
        load();
}

void ExtensionSettingsView::load()
{
    // Set before the read starts, so hiding and showing the same sheet does not read again. The
    // retry button calls load() directly and is not held back by this flag.
    m_loadStarted = true;
    m_vm->loadExtensionSettings();
}

void ExtensionSettingsView::setSelectedTab(int index)
{
    // With four pills, -1 and 4 are ignored, and choosing the current tab again starts no
    // animation.
    if (index < 0 || index >= m_pills.size() || index == m_selectedTab)
        return;
    // The pills' looks and the tab shown change inside one ease-in-out of
    // 0.2 s, the tab dissolving from the one it was (not the spinner into
    // itself while the PBX is read).
    constexpr int duration = 200;
    const auto choose = [this, index] {
        m_selectedTab = index;
        for (qsizetype i = 0; i < m_pills.size(); ++i)
            m_pills.at(i)->setSelected(i == index, duration);
        updateContent();
    };
    // During a read the stack stays on page 0, so only the pills change. The new tab is remembered
    // and appears once loading ends.
    if (m_vm->isLoading())
        choose();
    else
        ui::dissolve(m_stack, QStringLiteral("tabFade"), duration, QEasingCurve::InOutQuad, choose);
}

bool ExtensionSettingsView::showsLoading() const
{
    return m_stack->currentIndex() == 0;
}

QString ExtensionSettingsView::bannerText() const
{
    return m_bannerText ? m_bannerText->text() : QString();
}

void ExtensionSettingsView::updateContent()
{
    // With tab 2 selected, the stack shows page 3 when idle and page 0 while loading.
    m_stack->setCurrentIndex(m_vm->isLoading() ? 0 : m_selectedTab + 1);
    m_savingSpinner->setVisible(m_vm->isSaving());
}

void ExtensionSettingsView::updateBanner()
{
    // The position must be read before the delete, which also takes the banner out of the layout.
    // The icon, label and retry button are children of the banner and die with it, hence the
    // pointers cleared below.
    const int index = layout()->indexOf(m_banner);
    delete m_banner;
    m_bannerText = nullptr;
    m_bannerIcon = nullptr;
    m_retry = nullptr;
    const auto error = m_vm->error();
    const auto success = m_vm->successMessage();
    if (!error && !success) {
        // An empty widget of zero height holds the banner's place, so the next call still finds an
        // index.
        m_banner = new QWidget(this);
        m_banner->setFixedHeight(0);
        static_cast<QVBoxLayout *>(layout())->insertWidget(index, m_banner);
        return;
    }
    // If the model holds both an error and a success message, the error wins in colour, icon and
    // text.
    m_bannerIsError = error.has_value();
    const QColor color = m_bannerIsError ? ui::Color::alert() : ui::Color::success();
    // A band as wide as the sheet, on the colour at 8 %.
    m_banner = new QWidget(this);
    fill(m_banner, ui::mix(ui::Color::appBackground(), color, 0.08));
    auto *row = new QHBoxLayout(m_banner);
    row->setContentsMargins(ui::margins(ui::Space::s10));
    row->setSpacing(ui::Space::s10);
    m_bannerIcon = new SymbolView(m_bannerIsError ? QStringLiteral("exclamationmark.triangle.fill")
                                                  : QStringLiteral("checkmark.circle.fill"),
                                  color, ui::Size::icon14, m_banner);
    row->addWidget(m_bannerIcon);
    m_bannerText = extform::label(error.value_or(success.value_or(QString())), ui::Font::regular12(), color, m_banner);
    m_bannerText->setWordWrap(true);
    row->addWidget(m_bannerText, 1);
    // Retry is offered only when the read itself failed; other errors show their text alone.
    if (m_bannerIsError && m_vm->loadFailed()) {
        m_retry = new PillButton(QStringLiteral("Reintentar"), ui::Color::alert(), false, true, m_banner);
        m_retry->setSymbol(QStringLiteral("arrow.clockwise"));
        m_retry->setEnabled(!m_vm->isLoading());
        connect(m_retry, &QAbstractButton::clicked, this, &ExtensionSettingsView::load);
        row->addWidget(m_retry);
    }
    static_cast<QVBoxLayout *>(layout())->insertWidget(index, m_banner);
    // A child created under a parent that is already visible starts hidden, so it is shown
    // explicitly.
    m_banner->show();
}
