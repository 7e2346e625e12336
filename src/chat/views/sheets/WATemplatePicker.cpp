/*
 * Builds the sheet that lists the templates, fills in a chosen one and sends it. Nearly everything
 * on screen derives from m_selected, m_values and the view model: content() picks the page from
 * them, refresh() applies it to header, stack and footer, and updateFooter() recomputes the send
 * button and the preview. select() and back() move between list and form by changing m_selected
 * and then rebuilding the form. Typing writes to m_values and goes through updateFooter() alone,
 * so the fields stay in place. send() and cancel() both end in finish(), where m_done makes sure
 * that onDone runs once.
 */
#include "chat/views/sheets/WATemplatePicker.h"

#include "chat/WAChatReplyWindow.h"
#include "chat/WAChatViewModel.h"
#include "chat/data/WAChatDisplay.h"
#include "chat/views/messages/WABubbleShape.h"
#include "chat/views/sheets/WASheetStyle.h"
#include "platform/Clock.h"
#include "platform/Required.h"
#include "ui/Icons.h"
#include "ui/Metrics.h"
#include "ui/Theme.h"
#include "ui/views/KitSupport.h"
#include "ui/views/PillButton.h"
#include "ui/views/PlainButton.h"
#include "ui/views/SheetHeader.h"
#include "ui/views/SheetKit.h"
#include "ui/views/Spinner.h"
#include "ui/views/SymbolView.h"

#include <QAbstractButton>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QShowEvent>
#include <QStackedWidget>
#include <QTextLayout>
#include <QVBoxLayout>

namespace {

// Least width of a {{name}} tag, so the fields beside short names line up; a longer name widens
// only its own row.
constexpr int kPlaceholderBox = 44;
constexpr int kPreviewPad = ui::Space::s14;
constexpr int kBubblePad = ui::Space::s10;
// Kept free to the left of the bubble even when the body is long, so the bubble never spans the
// whole panel.
constexpr int kBubbleLead = 60;
// The outgoing bubble's tail reaches this far past its rectangle.
constexpr int kTail = 7;

QFont bodyFont()
{
    return ui::systemFont(ui::FontSize::f13_5);
}
QFont smallFont(QFont::Weight weight = QFont::Normal)
{
    return ui::systemFont(ui::FontSize::f10_5, weight);
}

// Only spaces and tabs count as blank. An empty value never enters the loop and so is blank too,
// while " a" is not.
bool isBlankValue(const QString &value)
{
    for (const QChar c : value) {
        if (c != u' ' && c != u'\t')
            return false;
    }
    return true;
}

// The scroll area takes ownership of the content. The content follows the viewport's width, and
// with the horizontal bar off anything that insists on being wider is cut, so the content has to
// be able to shrink or wrap.
QScrollArea *scrollFor(QWidget *content, QWidget *parent)
{
    auto *scroll = new QScrollArea(parent);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    ui::makeThinScrollBar(scroll->verticalScrollBar());
    ui::setFill(content, ui::WAPalette::sheetFill());
    scroll->setWidget(content);
    return scroll;
}

} // namespace

// The outgoing bubble of the form, on the chat's wallpaper: label, filled
// body and the time, redrawn on every keystroke.
class WATemplatePreview final : public QWidget {
public:
    // The time is a function because it is asked for whenever the bubble is measured or painted.
    // No timer drives it, so the hour shown is that of the latest repaint.
    WATemplatePreview(std::function<QString()> time, QWidget *parent) : QWidget(parent), m_time(std::move(time))
    {
        setObjectName(QStringLiteral("templatePreview"));
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        // Without this flag the layout would not ask heightForWidth(), and the panel would not
        // grow as the body wraps onto more lines.
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }

    // updateFooter() calls this on each refresh, often with the same body, hence the early return.
    // A changed body needs both calls: updateGeometry() for a new number of lines, update() for
    // new text of the same height.
    void setBody(const QString &body)
    {
        if (body == m_body)
            return;
        m_body = body;
        updateGeometry();
        update();
    }
    QString body() const { return m_body; }

    bool hasHeightForWidth() const override { return true; }
    // bubbleRect() starts at y = 0, so the padding above and below is added here; paintEvent()
    // moves the bubble down by the same kPreviewPad.
    int heightForWidth(int width) const override
    {
        const QRectF bubble = bubbleRect(width);
        return int(std::ceil(bubble.height())) + 2 * kPreviewPad;
    }
    QSize sizeHint() const override { return {480, heightForWidth(480)}; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::TextAntialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(ui::WAPalette::wallpaper());
        p.drawRoundedRect(QRectF(rect()), ui::Radius::r10, ui::Radius::r10);

        const QRectF bubble = bubbleRect(width()).translated(0, kPreviewPad);
        const QPainterPath shape = WABubbleShape{true, true}.path(bubble);
        p.setBrush(ui::WAPalette::bubbleShadow());
        // The shadow is the same path one pixel lower. It goes first, so that the bubble covers
        // all but its lower edge.
        p.drawPath(shape.translated(0, 1));
        p.setBrush(ui::WAPalette::outgoingBubble());
        p.drawPath(shape);

        const QRectF inner = bubble.adjusted(kBubblePad, kBubblePad, -kBubblePad, -kBubblePad);
        const QFontMetricsF small(smallFont(QFont::Medium));
        const qreal ratio = devicePixelRatioF();
        const int glyph = ui::Size::icon11;
        // The target is in logical units and the source in the pixmap's own pixels: at a ratio of
        // 2 the source square has twice the glyph's side.
        p.drawPixmap(QRectF(inner.left(), inner.top() + (small.height() - glyph) / 2, glyph, glyph),
                     ui::icon(QStringLiteral("text.badge.checkmark"), ui::WAPalette::textSecondary(), glyph, ratio),
                     QRectF(0, 0, glyph * ratio, glyph * ratio));
        p.setFont(smallFont(QFont::Medium));
        p.setPen(ui::WAPalette::textSecondary());
        p.drawText(QRectF(inner.left() + glyph + ui::Space::s4, inner.top(), inner.width(), small.height()),
                   Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Plantilla"));
        // From here y walks down the same stack that bubbleRect() adds up: label, gap, body, gap,
        // time. A change to one has to be made in the other, or the text no longer fits the
        // bubble.
        qreal y = inner.top() + small.height() + ui::Space::s4;
        // The inner width is the text width that bubbleRect() measured with, so the body wraps
        // here at the same places.
        const qreal bodyHeight = bodyRect(inner.width()).height();
        p.setFont(bodyFont());
        p.setPen(ui::WAPalette::textPrimary());
        p.drawText(QRectF(inner.left(), y, inner.width(), bodyHeight), Qt::AlignLeft | Qt::TextWordWrap, m_body);
        y += bodyHeight + ui::Space::s4;
        p.setFont(smallFont());
        p.setPen(ui::WAPalette::textSecondary());
        p.drawText(QRectF(inner.left(), y, inner.width(), QFontMetricsF(smallFont()).height()),
                   Qt::AlignRight | Qt::AlignVCenter, m_time());
    }

private:
    // The height of 100000 only leaves the text room to wrap freely; the result is the space it
    // really takes. The width is held to at least 1 for panels narrower than their paddings.
    QRectF bodyRect(qreal width) const
    {
        return QFontMetricsF(bodyFont()).boundingRect(QRectF(0, 0, std::max<qreal>(width, 1), 100000),
                                                     Qt::AlignLeft | Qt::TextWordWrap, m_body);
    }
    // In the panel's coordinates but for its top padding.
    QRectF bubbleRect(int width) const
    {
        // What is left for the bubble. For a width of 480, the lead and the tail leave 480 - 60 -
        // 7 = 413, from which the two paddings still come off.
        const qreal room = width - 2 * kPreviewPad - kBubbleLead - kTail;
        const QFontMetricsF small(smallFont(QFont::Medium));
        // The widest of the three lines decides, with the body measured as if it never wrapped. A
        // short body thus still leaves room for the label with its glyph and for the time.
        const qreal natural = std::max({QFontMetricsF(bodyFont()).horizontalAdvance(m_body),
                                        small.horizontalAdvance(QStringLiteral("Plantilla")) + ui::Size::icon11 + 4,
                                        QFontMetricsF(smallFont()).horizontalAdvance(m_time())});
        // The extra 1 keeps a line that just fits from wrapping through rounding. The inner max
        // keeps the upper bound from falling below the lower one, which std::clamp requires.
        const qreal textWidth = std::clamp(natural + 1, qreal(1), std::max<qreal>(room - 2 * kBubblePad, 1));
        const qreal height = 2 * kBubblePad + small.height() + ui::Space::s4 + bodyRect(textWidth).height()
                             + ui::Space::s4 + QFontMetricsF(smallFont()).height();
        const qreal w = textWidth + 2 * kBubblePad;
        // The right edge is fixed, with the tail's reach kept free beside it, so the bubble grows
        // to the left as text is typed.
        return QRectF(width - kPreviewPad - kTail - w, 0, w, height);
    }

    std::function<QString()> m_time;
    QString m_body;
};

// Creates all four pages up front and only switches between them later. The view model is held by
// reference and must outlive the dialog. Loading the templates is left to the first showEvent().
WATemplatePicker::WATemplatePicker(WAChatViewModel &vm, const WAChatScreenServices &services,
                                   std::function<void()> onDone, QWidget *parent)
    : QDialog(parent)
    , m_vm(vm)
    , m_services(services)
    , m_onDone(std::move(onDone))
{
    setObjectName(QStringLiteral("waTemplatePicker"));
    ui::makeSheet(this, QStringLiteral("Enviar una plantilla"));
    setFixedSize(sheetWidth, sheetHeight);
    auto *col = new QVBoxLayout(this);
    col->setContentsMargins({});
    col->setSpacing(ui::Space::none);

    // Header: its title and line follow the step; "Cancelar" closes from
    // the footer, Escape from here.
    SheetHeader::Look look = wa::sheetHeaderLook(ui::margins(ui::Space::s18, ui::Space::s14));
    look.spacing = ui::Space::s8;
    look.close = SheetHeader::CloseStyle::footer;
    m_header = new SheetHeader(QStringLiteral("Enviar una plantilla"), std::nullopt, QColor(),
                               QStringLiteral("Cancelar"), [this] { cancel(); }, look, this);
    m_back = m_header->addBack(QStringLiteral("Volver a las plantillas"), [this] { back(); });
    col->addWidget(m_header);

    // Content.
    m_stack = new QStackedWidget(this);
    ui::setFill(m_stack, ui::WAPalette::sheetFill());
    // An empty form to begin with. rebuildForm() swaps the widget inside m_formPage, while the
    // page itself stays in the stack.
    auto *form = new QWidget;
    m_formLayout = new QVBoxLayout(form);
    m_formLayout->setContentsMargins(ui::margins(ui::Space::s18));
    m_formLayout->setSpacing(ui::Space::s16);
    m_formPage = scrollFor(form, m_stack);
    m_loadingPage = new QWidget(m_stack);
    ui::setFill(m_loadingPage, ui::WAPalette::sheetFill());
    auto *ll = new QVBoxLayout(m_loadingPage);
    ll->addWidget(new Spinner(ui::Size::icon22, Spinner::tinted(ui::WAPalette::textSecondary()), m_loadingPage), 0,
                  Qt::AlignCenter);
    auto *list = new QWidget;
    m_listLayout = new QVBoxLayout(list);
    m_listLayout->setContentsMargins(ui::margins(ui::Space::s16));
    m_listLayout->setSpacing(ui::Space::s8);
    m_listPage = scrollFor(list, m_stack);
    m_emptyPage = new QWidget(m_stack);
    ui::setFill(m_emptyPage, ui::WAPalette::sheetFill());
    auto *el = new QVBoxLayout(m_emptyPage);
    el->setContentsMargins(ui::margins(ui::Space::s30));
    el->setSpacing(ui::Space::s10);
    el->addStretch(1);
    auto *emptySymbol = new SymbolView(QStringLiteral("text.bubble"), ui::WAPalette::textTertiary(), ui::Size::icon34,
                                       m_emptyPage);
    emptySymbol->setObjectName(QStringLiteral("emptySymbol"));
    el->addWidget(emptySymbol, 0, Qt::AlignHCenter);
    // As wide as the page, so a line wraps only when the page is too narrow for it.
    for (const auto &[text, size] : {std::pair{QStringLiteral("No hay plantillas aprobadas"), ui::FontSize::f13},
                                     std::pair{QStringLiteral("Créalas en el panel de administración → WhatsApp → "
                                                              "Plantillas."),
                                               ui::FontSize::f12}}) {
        auto *line = ui::plainLabel(text, ui::systemFont(size), ui::WAPalette::textSecondary(), m_emptyPage);
        line->setAlignment(Qt::AlignHCenter);
        line->setWordWrap(true);
        el->addWidget(line);
    }
    el->addStretch(1);
    // The order carries no meaning, since refresh() picks the page by pointer and not by index.
    for (QWidget *page : {m_formPage, m_loadingPage, m_listPage, m_emptyPage})
        m_stack->addWidget(page);
    col->addWidget(m_stack, 1);
    col->addWidget(ui::hairline(Qt::Horizontal, ui::WAPalette::divider(), this));

    // Footer.
    auto *footer = new QHBoxLayout;
    footer->setContentsMargins(ui::margins(ui::Space::s18, ui::Space::s12));
    footer->setSpacing(ui::Space::s10);
    m_windowNotice = new QWidget(this);
    m_windowNotice->setObjectName(QStringLiteral("windowNotice"));
    auto *nl = new QHBoxLayout(m_windowNotice);
    nl->setContentsMargins({});
    nl->setSpacing(ui::Space::s5);
    nl->addWidget(new SymbolView(QStringLiteral("clock.badge.exclamationmark"), ui::WAPalette::windowAmber(),
                                 ui::Size::icon13, m_windowNotice));
    nl->addWidget(ui::plainLabel(QStringLiteral("Ventana de 24 h cerrada"), ui::systemFont(ui::FontSize::f12),
                                 ui::WAPalette::windowAmber(), m_windowNotice));
    footer->addWidget(m_windowNotice);
    footer->addStretch(1);
    m_cancel = new PillButton(QStringLiteral("Cancelar"), ui::WAPalette::textSecondary(), false, false, this);
    m_cancel->setObjectName(QStringLiteral("cancel"));
    m_cancel->setToolTip(QStringLiteral("Cancelar (Esc)"));
    connect(m_cancel, &QAbstractButton::clicked, this, &WATemplatePicker::cancel);
    footer->addWidget(m_cancel);
    m_send = new PillButton(QStringLiteral("Enviar plantilla"), ui::WAPalette::green(), true, false, this);
    m_send->setObjectName(QStringLiteral("send"));
    m_send->setToolTip(QStringLiteral("Enviar plantilla (↩)"));
    connect(m_send, &QAbstractButton::clicked, this, &WATemplatePicker::send);
    footer->addWidget(m_send);
    col->addLayout(footer);

    // New templates need new rows, and rebuildList() ends in refresh() itself. The signals below
    // leave the rows alone: they affect the page shown, the contact in the subtitle or the window
    // notice.
    connect(&m_vm, &WAChatViewModel::templatesChanged, this, &WATemplatePicker::rebuildList);
    connect(&m_vm, &WAChatViewModel::templatesLoadingChanged, this, &WATemplatePicker::refresh);
    for (auto signal : {&WAChatViewModel::windowChanged, &WAChatViewModel::windowExpiredChanged,
                        &WAChatViewModel::conversationChanged})
        connect(&m_vm, signal, this, &WATemplatePicker::refresh);
    // Has to come after every widget exists: these calls reach the header, the back button, the
    // stack and the footer, whose pointers have no value before they are assigned above.
    rebuildList();
    refresh();
}

// The empty result for zero tells rebuildList() to leave the label out altogether.
QString WATemplatePicker::variableCount(qsizetype count)
{
    if (count <= 0)
        return {};
    return count == 1 ? QStringLiteral("1 variable") : QString::number(count) + QStringLiteral(" variables");
}

// The name from the services wins. Without that service, or when it gives no name or an empty one,
// the conversation's own title is used.
QString WATemplatePicker::contactName() const
{
    if (m_services.contactName) {
        const std::optional<QString> name = m_services.contactName(m_vm.conversation());
        if (name && !name->isEmpty())
            return *name;
    }
    return m_vm.conversation().displayTitle();
}

// A variable that was never typed in has no entry in m_values, and value() then gives an empty
// string, which is blank. With variables "1" and "2" and only "1" filled, the loop stops at "2"
// with false. A template without variables can be sent at once.
bool WATemplatePicker::canSend() const
{
    if (!m_selected)
        return false;
    for (const QString &name : m_selected->variables) {
        if (isBlankValue(m_values.value(name)))
            return false;
    }
    return true;
}

// Works on the same m_selected and m_values that send() hands to the view model.
QString WATemplatePicker::filledBody() const
{
    return m_selected ? WAChatReplyWindow::renderTemplate(m_selected->body, m_values) : QString();
}

// The order of the checks is the rule: a chosen template keeps its form even while the list loads
// again, and loading hides rows that are already there.
WATemplatePicker::Content WATemplatePicker::content() const
{
    if (m_selected)
        return Content::form;
    if (m_vm.templatesLoading())
        return Content::loading;
    return m_vm.templates().isEmpty() ? Content::empty : Content::list;
}

// Finds the field by the "variable" property that rebuildForm() sets. The result is null without a
// match and is valid only until the form is next rebuilt.
QLineEdit *WATemplatePicker::variableField(const QString &name) const
{
    for (QLineEdit *e : m_formPage->findChildren<QLineEdit *>()) {
        if (e->property("variable").toString() == name)
            return e;
    }
    return nullptr;
}

// Rows sit in the layout in template order, followed by a stretch. With two templates, index 2 is
// the stretch, which has no widget, and index 3 has no item; both give null.
QAbstractButton *WATemplatePicker::templateRow(int index) const
{
    QLayoutItem *item = m_listLayout->itemAt(index);
    return item ? qobject_cast<QAbstractButton *>(item->widget()) : nullptr;
}

// Derives everything from the current state and changes neither m_selected nor m_values, so it can
// be called again at no cost to what was typed.
void WATemplatePicker::refresh()
{
    const bool form = m_selected.has_value();
    m_back->setVisible(form);
    if (form) {
        m_header->setTitle(wa::capitalisedWords(m_selected->name));
        m_header->setSubtitle(QStringLiteral("Rellena las variables y revisa la vista previa"));
    } else {
        m_header->setTitle(QStringLiteral("Enviar una plantilla"));
        m_header->setSubtitle(QStringLiteral("Plantillas aprobadas por WhatsApp para ") + contactName());
    }
    switch (content()) {
    case Content::form:
        m_stack->setCurrentWidget(m_formPage);
        break;
    case Content::loading:
        m_stack->setCurrentWidget(m_loadingPage);
        break;
    case Content::list:
        m_stack->setCurrentWidget(m_listPage);
        break;
    case Content::empty:
        m_stack->setCurrentWidget(m_emptyPage);
        break;
    }
    updateFooter();
}

// The light path for a keystroke. It leaves the fields untouched, so focus and cursor stay where
// they are. m_preview is null while no form is built.
void WATemplatePicker::updateFooter()
{
    m_windowNotice->setVisible(m_vm.isWindowClosed());
    m_send->setVisible(m_selected.has_value());
    m_send->setEnabled(canSend());
    if (m_preview)
        m_preview->setBody(filledBody());
}

void WATemplatePicker::rebuildList()
{
    // takeAt() hands over the item but not its widget, so both are deleted; for the stretch the
    // widget is null, which delete accepts. Rows go at once rather than later, so this must not
    // run from a row's own click. select(), which does, leaves the list alone.
    while (QLayoutItem *item = m_listLayout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    const QList<WATemplate> &templates = m_vm.templates();
    for (qsizetype i = 0; i < templates.size(); ++i) {
        const WATemplate &t = templates.at(i);
        RowButton::Look look;
        look.fill = ui::Color::surface();
        look.border = ui::WAPalette::divider();
        look.hover = ui::WAPalette::panelFill();
        look.radius = ui::Radius::r10;
        auto *row = new RowButton(look);
        row->setObjectName(QStringLiteral("template%1").arg(i));
        row->setAccessibleName(wa::capitalisedWords(t.name));
        auto *v = new QVBoxLayout(row);
        v->setContentsMargins(ui::margins(ui::Space::s12));
        v->setSpacing(ui::Space::s6);
        auto *top = new QHBoxLayout;
        top->setSpacing(ui::Space::s6);
        auto *name = ui::plainLabel(wa::capitalisedWords(t.name),
                                    ui::systemFont(ui::FontSize::f14, QFont::DemiBold), ui::WAPalette::textPrimary(),
                                    row);
        // Lets a long name shrink below its text; otherwise it would push the row past the
        // viewport, where no horizontal bar can reach.
        name->setMinimumWidth(1);
        top->addWidget(name, 0);
        if (!t.language.isEmpty()) {
            auto *chip = ui::plainLabel(t.language.toUpper(), ui::systemFont(ui::FontSize::f10, QFont::DemiBold),
                                        ui::WAPalette::textSecondary(), row);
            chip->setObjectName(QStringLiteral("languageChip"));
            chip->setAttribute(Qt::WA_StyledBackground);
            // name() gives the colour as #rrggbb, so any transparency of the palette colour would
            // not reach the chip.
            chip->setStyleSheet(QStringLiteral("QLabel { background: %1; border-radius: 7px; padding: 1px 5px; }")
                                    .arg(ui::WAPalette::panelFill().name()));
            top->addWidget(chip, 0, Qt::AlignVCenter);
        }
        top->addStretch(1);
        const QString count = variableCount(t.variables.size());
        if (!count.isEmpty())
            top->addWidget(ui::plainLabel(count, ui::systemFont(ui::FontSize::f11), ui::WAPalette::textTertiary(), row));
        top->addWidget(new SymbolView(QStringLiteral("chevron.right"), ui::WAPalette::textTertiary(), ui::Size::icon11,
                                      row));
        v->addLayout(top);
        v->addWidget(new ClampedText(t.body, ui::systemFont(ui::FontSize::f12_5), ui::WAPalette::textSecondary(), 3,
                                       row));
        row->sealContent();
        // The template is captured as a copy, because t refers into the view model's list, which
        // may have changed by the time of the click.
        connect(row, &QAbstractButton::clicked, this, [this, t] { select(t); });
        m_listLayout->addWidget(row);
    }
    // Keeps a few rows at the top instead of spreading them over the page.
    m_listLayout->addStretch(1);
    refresh();
    // The keyboard starts on the first template (Return opens it).
    if (QAbstractButton *first = templateRow(0); first && !m_selected) {
        // A row added to a parent already on screen stays hidden until the event loop turns, so it
        // is shown before it takes the focus. The check for m_selected keeps a reloaded list from
        // pulling the focus out of a form being filled in.
        first->show();
        first->setFocus(Qt::OtherFocusReason);
    }
}

void WATemplatePicker::rebuildForm()
{
    // A new form each time: nothing typed for another template survives.
    auto *form = new QWidget;
    ui::setFill(form, ui::WAPalette::sheetFill());
    m_formLayout = new QVBoxLayout(form);
    m_formLayout->setContentsMargins(ui::margins(ui::Space::s18));
    m_formLayout->setSpacing(ui::Space::s16);
    // setWidget() destroys the previous form with its fields and preview. The layout is set on the
    // new form beforehand, as QScrollArea expects.
    static_cast<QScrollArea *>(m_formPage)->setWidget(form);
    // The old preview has just been destroyed. This comes before the early return because
    // updateFooter() uses any pointer that is not null.
    m_preview = nullptr;
    if (!m_selected)
        return;
    const auto caption = [form](const QString &text) {
        return ui::plainLabel(text, ui::systemFont(ui::FontSize::f11, QFont::DemiBold), ui::WAPalette::textSecondary(),
                              form);
    };
    m_formLayout->addWidget(caption(QStringLiteral("VISTA PREVIA")));
    // The clock is looked up on each call, when the bubble is measured or painted, and its time is
    // turned into local time: 12:05 UTC reads 14:05 at UTC+2.
    m_preview = new WATemplatePreview(
        [this] {
            const QDateTime now = required(m_services.clock, "WATemplatePicker: clock").now();
            return now.toLocalTime().toString(QStringLiteral("HH:mm"));
        },
        form);
    m_preview->setBody(filledBody());
    m_formLayout->addWidget(m_preview);
    QLineEdit *first = nullptr;
    if (!m_selected->variables.isEmpty()) {
        m_formLayout->addWidget(caption(QStringLiteral("VARIABLES")));
        auto *rows = new QVBoxLayout;
        rows->setSpacing(ui::Space::s8);
        for (const QString &name : m_selected->variables) {
            auto *h = new QHBoxLayout;
            h->setSpacing(ui::Space::s10);
            const QString placeholder = QStringLiteral("{{") + name + QStringLiteral("}}");
            auto *tag = ui::plainLabel(placeholder, ui::monospaceFont(ui::FontSize::f12), ui::WAPalette::teal(), form);
            tag->setMinimumWidth(kPlaceholderBox);
            h->addWidget(tag);
            auto *field = wa::field(QStringLiteral("Valor de ") + placeholder, form);
            field->setProperty("variable", name);
            field->setObjectName(QStringLiteral("variable-") + name);
            field->setAccessibleName(QStringLiteral("Valor de ") + placeholder);
            field->setText(m_values.value(name));
            // textEdited comes from typing only, so setText() never writes back into m_values. The
            // name is copied because it refers into m_selected, which back() and select() replace.
            connect(field, &QLineEdit::textEdited, this, [this, name](const QString &text) {
                m_values.insert(name, text);
                updateFooter();
            });
            h->addWidget(field, 1);
            rows->addLayout(h);
            if (!first)
                first = field;
        }
        m_formLayout->addLayout(rows);
    }
    m_formLayout->addStretch(1);
    // Shown now rather than on the next turn, so the focus can land.
    form->show();
    // Children of a form that is already visible stay hidden until shown. The nested layouts own
    // no widgets, so all of them are direct children of the form.
    for (QWidget *w : form->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
        w->show();
    if (first)
        first->setFocus(Qt::OtherFocusReason);
    else
        m_send->setFocus(Qt::OtherFocusReason);
}

// Starts the form for a template. Variable names can repeat between templates, so the values are
// cleared; otherwise one template's text would fill another's.
void WATemplatePicker::select(const WATemplate &templ)
{
    m_selected = templ;
    m_values.clear();
    m_focusedVariable = templ.variables.isEmpty() ? std::nullopt : std::optional(templ.variables.first());
    // Goes before rebuildForm(), which ends by setting the focus: the form page must be current by
    // then, and without variables the focus goes to the send button, which cannot take it while
    // disabled.
    refresh();
    rebuildForm();
    updateFooter();
}

// Returns to the list and does nothing when already there. The typed values stay in m_values until
// the next select() clears them.
void WATemplatePicker::back()
{
    if (!m_selected)
        return;
    m_selected.reset();
    // Runs with m_selected already empty, so it leaves a bare form and no preview for refresh() to
    // fill.
    rebuildForm();
    refresh();
    // Only after refresh() is the list page current again. With no templates there is no row, and
    // the focus is left alone.
    if (QWidget *row = templateRow(0))
        row->setFocus(Qt::OtherFocusReason);
}

// Checks canSend() again because Return gets here without going through the button's enabled
// state. m_done stops a second press from sending twice.
void WATemplatePicker::send()
{
    if (!canSend() || m_done)
        return;
    // Has to precede finish(), since onDone may destroy this dialog along with m_selected and
    // m_values.
    m_vm.sendTemplate(*m_selected, m_values);
    finish(QDialog::Accepted);
}

void WATemplatePicker::cancel()
{
    if (m_done)
        return;
    finish(QDialog::Rejected);
}

void WATemplatePicker::finish(int result)
{
    // Set before onDone runs: if the opener closes the sheet from there, reject() sees it and
    // hides the dialog instead of cancelling again.
    m_done = true;
    // onDone may delete this dialog. The pointer then turns null, and the test below stops before
    // it touches a member.
    QPointer<WATemplatePicker> self(this);
    if (m_onDone)
        m_onDone();
    // The opener closes the sheet; one that did not still leaves nothing
    // modal on screen.
    if (self && isVisible())
        QDialog::done(result);
}

// QDialog calls this for Escape and for the window's close. The first time it leads through
// cancel() to finish(), so onDone is told of these too.
void WATemplatePicker::reject()
{
    // Escape and the window's close are "Cancelar"; once finished, a close
    // only hides what is left.
    if (!m_done)
        cancel();
    else
        QDialog::reject();
}

// Loads once per dialog, on its first real show. Spontaneous events come from the window system,
// for example when a minimised window is restored.
void WATemplatePicker::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (event->spontaneous() || m_loadStarted)
        return;
    m_loadStarted = true;
    // The view model is passed as an argument and not captured: arguments are copied into the
    // coroutine, whereas captures would die with this temporary lambda at its first suspension.
    // Nothing awaits the task; its results arrive through the view model's signals.
    [](QPointer<WAChatViewModel> vm) -> QCoro::Task<> {
        if (vm)
            co_await vm->loadTemplates();
    }(&m_vm);
    // The task has already run up to its first suspension, so a loading state set by then shows at
    // once.
    refresh();
}

void WATemplatePicker::keyPressEvent(QKeyEvent *event)
{
    // Return sends when it can and otherwise does nothing: never a default
    // button that closes the sheet over what was typed.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        event->accept();
        // On a focused button Return presses that button, "Cancelar" included.
        if (auto *button = qobject_cast<QAbstractButton *>(focusWidget()); button && button->isEnabled()) {
            // The click may run send() or cancel() and with them onDone, so nothing of this object
            // is used afterwards. On a row of the list it opens that template.
            button->click();
            return;
        }
        // Reached from a text field, which passes Return on, or from a disabled button. send()
        // itself refuses while a value is blank.
        if (m_selected)
            send();
        return;
    }
    // Escape goes on from here to reject().
    QDialog::keyPressEvent(event);
}
