/*
 * Builds the scrolling pane for one contact and routes its buttons and menus to replaceable
 * callbacks. The constructor sets up a centred column and calls the builders in display order:
 * header, phones, data, notes; the last three add no card when they have nothing to show. Clicks
 * carry a number or address, captured when the pane was built, into call(), copy() or mail().
 * These run the matching callback in ContactActions, and copy and mail then report the outcome
 * through tell. Callbacks are tested before use, so any of them may be unset.
 */
#include "contacts/views/ContactDetailView.h"

#include "contacts/ContactSections.h"
#include "ui/Metrics.h"
#include "ui/Notices.h"
#include "ui/Theme.h"
#include "ui/views/AvatarView.h"
#include "ui/views/CardFrame.h"
#include "ui/views/CardSection.h"
#include "ui/views/CircleIconButton.h"
#include "ui/views/KitSupport.h"
#include "ui/views/PillButton.h"
#include "ui/views/SettingsRow.h"

#include <QClipboard>
#include <QContextMenuEvent>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

namespace {

QLabel *textLabel(const QString &text, const QFont &font, const QColor &color, QWidget *parent)
{
    auto *l = new QLabel(text, parent);
    // Contact data is shown literally: QLabel's default format would detect markup in a name or
    // note and render it.
    l->setTextFormat(Qt::PlainText);
    l->setFont(font);
    QPalette pal = l->palette();
    pal.setColor(QPalette::WindowText, color);
    pal.setColor(QPalette::Text, color);
    l->setPalette(pal);
    return l;
}

// A long title (an address, a company) gives way to the pane's width
// instead of widening the card past it, ending in "…"; the whole text stays
// in the tooltip.
void letTitleShrink(SettingsRow *row)
{
    // An Ignored width policy stops the layout from reserving room for the whole text, and an
    // explicit minimum above 0 replaces the one the label would derive from that text. The
    // vertical policy is kept, so row height is unaffected.
    QLabel *title = row->titleLabel();
    title->setMinimumWidth(1);
    title->setSizePolicy(QSizePolicy::Ignored, title->sizePolicy().verticalPolicy());
    title->setToolTip(ui::plainToolTip(title->text()));
}

// A phone row's menu: call or copy that number.
class PhoneRow final : public SettingsRow {
public:
    // The number is copied because the menu needs it long after the constructor's argument is
    // gone. The detail pointer is not owned and has to outlive the row, which holds while the row
    // sits inside that view.
    PhoneRow(const Contact::LabeledPhone &phone, QWidget *trailing, ContactDetailView *detail, QWidget *parent)
        : SettingsRow(QStringLiteral("phone.fill"), ui::Color::success(), phone.number, phone.label,
                      ui::Color::textSecondary(), trailing, parent),
          m_number(phone.number), m_detail(detail)
    {
    }

protected:
    void contextMenuEvent(QContextMenuEvent *event) override
    {
        // exec() blocks until the menu closes, so the menu can live on the stack. Both actions go
        // through the detail view rather than the callbacks, which gives them the same contact
        // name and the same notice as the buttons.
        QMenu menu(this);
        menu.addAction(QStringLiteral("Llamar"), this, [this] { m_detail->call(m_number); });
        menu.addAction(QStringLiteral("Copiar número"), this, [this] { m_detail->copy(m_number); });
        menu.exec(event->globalPos());
    }

private:
    QString m_number;
    ContactDetailView *m_detail;
};

// Buttons centred in a row that wraps onto further rows when the pane is
// too narrow for all of them (the window's minimum width leaves little room).
class WrapRow final : public QWidget {
public:
    static constexpr int kSpacing = ui::Space::s8;
    using QWidget::QWidget;

    void add(QWidget *w)
    {
        // The row becomes the owner of the widget. Nothing is positioned here: updateGeometry()
        // only tells the parent layout that the hints changed, and the item gets its place at the
        // next resize.
        w->setParent(this);
        m_items.append(w);
        updateGeometry();
    }
    bool isEmpty() const { return m_items.isEmpty(); }
    bool hasHeightForWidth() const override { return true; }
    // Measuring and positioning share place(), so the height promised to the layout always matches
    // the lines that resizeEvent() later produces for the same width.
    int heightForWidth(int width) const override { return place(width, false); }
    QSize sizeHint() const override
    {
        // The preferred size is everything on one line. The gap is added only once w is nonzero:
        // widths 100 and 120 give 100 + 120 + kSpacing, and place() then fits them without a
        // break.
        int w = 0;
        for (QWidget *item : m_items)
            w += item->sizeHint().width() + (w ? kSpacing : 0);
        return {w, place(w, false)};
    }
    QSize minimumSizeHint() const override
    {
        // The narrowest useful width is that of the widest single item; the height is what
        // wrapping at that width takes.
        int w = 0;
        for (QWidget *item : m_items)
            w = qMax(w, item->sizeHint().width());
        return {w, place(w, false)};
    }

protected:
    // The only call that moves the items; the size queries pass false and leave the geometry
    // alone.
    void resizeEvent(QResizeEvent *) override { place(width(), true); }

private:
    // Lays the items out in lines for `width`; returns the height used.
    int place(int width, bool apply) const
    {
        // Greedy line filling: the inner loop takes items i up to end for one line, the apply step
        // positions them, and the next line starts at end. With a gap of 8, a width of 240 and
        // items 100, 120 and 80 wide, the second reaches 228 and fits, while the third would reach
        // 316 and starts a new line. Without items the height is 0.
        int y = 0;
        qsizetype i = 0;
        while (i < m_items.size()) {
            qsizetype end = i;
            int lineWidth = 0;
            int lineHeight = 0;
            while (end < m_items.size()) {
                const QSize hint = m_items.at(end)->sizeHint();
                const int next = lineWidth + (end > i ? kSpacing : 0) + hint.width();
                // The first item of a line is accepted even when it is wider than the row.
                // Otherwise end would stay at i and the outer loop would never finish.
                if (end > i && next > width)
                    break;
                lineWidth = next;
                lineHeight = qMax(lineHeight, hint.height());
                ++end;
            }
            if (apply) {
                // Centres the line: 228 used out of 240 starts at x = 6. A line wider than the row
                // starts at 0 rather than at a negative x, so its beginning stays visible.
                int x = qMax(0, (width - lineWidth) / 2);
                for (qsizetype k = i; k < end; ++k) {
                    const QSize hint = m_items.at(k)->sizeHint();
                    // Items lower than the tallest one are centred vertically in the line: 30 high
                    // in a line of 36 sits 3 down.
                    m_items.at(k)->setGeometry(x, y + (lineHeight - hint.height()) / 2, hint.width(), hint.height());
                    x += hint.width() + kSpacing;
                }
            }
            // The gap goes between lines only, so the returned height has no trailing space.
            y += lineHeight + (end < m_items.size() ? kSpacing : 0);
            i = end;
        }
        return y;
    }

    QList<QWidget *> m_items;
};

} // namespace

ContactActions ContactActions::defaults(std::function<void(const QString &number, const QString &name)> call,
                                        Notices *notices)
{
    ContactActions a;
    a.call = std::move(call);
    a.copy = [](const QString &number) {
        QClipboard *clipboard = QGuiApplication::clipboard();
        clipboard->clear();
        clipboard->setText(number);
    };
    a.openURL = [](const QUrl &url) { return QDesktopServices::openUrl(url); };
    // With null notices, tell stays empty and actions finish silently. The lambda keeps the raw
    // pointer, so the Notices object must live as long as any copy of these actions.
    if (notices) {
        a.tell = [notices](const QString &text, bool failed) {
            Notice notice;
            notice.text = text;
            notice.kind = failed ? Notice::Kind::error : Notice::Kind::success;
            notice.icon = failed ? QStringLiteral("exclamationmark.triangle.fill")
                                 : QStringLiteral("checkmark.circle.fill");
            notices->post(notice);
        };
    }
    return a;
}

std::optional<QUrl> ContactDetailView::mailURL(const QString &address)
{
    // Built from parts: the address is one encoded path, never a query.
    const QByteArray encoded = QUrl::toPercentEncoding(address, QByteArrayLiteral("@+"));
    QUrl url = QUrl::fromEncoded(QByteArrayLiteral("mailto:") + encoded, QUrl::StrictMode);
    // A second check on the result: anything that still parsed with a query or fragment is refused
    // instead of being handed to the mail client.
    if (!url.isValid() || url.hasQuery() || url.hasFragment())
        return std::nullopt;
    return url;
}

ContactDetailView::ContactDetailView(const Contact &contact, ContactActions actions, RemoteImages &images,
                                     QWidget *parent)
    : QWidget(parent), m_contact(contact), m_actions(std::move(actions)), m_images(images)
{
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, ui::Color::appBackground());
    setPalette(pal);

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins({});
    m_scroll = new QScrollArea(this);
    m_scroll->setFrameShape(QFrame::NoFrame);
    // The canvas follows the viewport's width, which is what lets labels wrap and the button row
    // break; with the horizontal bar off, there is no way to scroll to anything wider.
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    ui::makeThinScrollBar(m_scroll->verticalScrollBar());
    m_scroll->viewport()->setAutoFillBackground(false);
    outer->addWidget(m_scroll);

    // Created without a parent because setWidget() takes ownership further down.
    auto *canvas = new QWidget;
    canvas->setAutoFillBackground(true);
    canvas->setPalette(pal);
    auto *centre = new QHBoxLayout(canvas);
    centre->setContentsMargins(ui::margins(ui::Space::s24));
    auto *column = new QWidget(canvas);
    column->setMaximumWidth(640);
    // The phones, data and notes builders reach this layout through column->layout(), so it has to
    // exist before they run.
    auto *stack = new QVBoxLayout(column);
    stack->setContentsMargins({});
    stack->setSpacing(ui::Space::s20);
    // The column takes the whole pane up to its greatest width, and is
    // centred past it: the sides get nothing while it can still grow (a
    // narrow pane has no room to spare there).
    centre->addStretch(0);
    centre->addWidget(column, 1);
    centre->addStretch(0);

    stack->addWidget(buildHeader());
    buildPhones(column);
    buildData(column);
    buildNotes(column);
    // Takes up the leftover height, keeping the cards at the top of a tall pane instead of
    // spreading them out.
    stack->addStretch(1);
    // Set last, once the canvas has its layout and contents, as QScrollArea expects of the widget
    // it is given.
    m_scroll->setWidget(canvas);
}

QWidget *ContactDetailView::buildHeader()
{
    // Made without a parent; the constructor's addWidget() gives it one.
    auto *card = new CardFrame(ui::Radius::r16);
    card->setObjectName(QStringLiteral("contactHeader"));
    QVBoxLayout *v = card->contentLayout();
    v->setContentsMargins(ui::margins(ui::Space::s16, ui::Space::s24));
    v->setSpacing(ui::Space::s12);
    const QString name = m_contact.fullName();
    v->addWidget(new AvatarView(name, m_contact.avatarURL, ui::Size::avatarHero, ui::Color::brand(), &m_images, card),
                 0, Qt::AlignHCenter);

    auto *names = new QVBoxLayout;
    names->setSpacing(ui::Space::s3);
    QLabel *title = textLabel(name, ui::poppinsFont(QFont::DemiBold, ui::FontSize::f18), ui::Color::textPrimary(),
                              card);
    title->setObjectName(QStringLiteral("contactName"));
    title->setAlignment(Qt::AlignHCenter);
    title->setWordWrap(true);
    title->setTextInteractionFlags(Qt::TextSelectableByMouse);
    names->addWidget(title);
    if (m_contact.company) {
        QLabel *company = textLabel(*m_contact.company, ui::poppinsFont(QFont::Normal, ui::FontSize::f13),
                                    ui::Color::textSecondary(), card);
        company->setObjectName(QStringLiteral("contactCompany"));
        company->setAlignment(Qt::AlignHCenter);
        company->setWordWrap(true);
        names->addWidget(company);
    }
    v->addLayout(names);

    auto *actions = new WrapRow(card);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // The layout has to ask for a height per width, or a row that wraps onto a second line would
    // get the height of one.
    policy.setHeightForWidth(true);
    actions->setSizePolicy(policy);
    // Without a primary number neither button is made, and callButton() and copyButton() stay
    // null. The lambdas capture the number by value since primary ends with this block.
    if (const std::optional<QString> primary = contactlist::primaryNumber(m_contact)) {
        m_callButton = new PillButton(QStringLiteral("Llamar"), ui::Color::success(), true, false, card);
        m_callButton->setSymbol(QStringLiteral("phone.fill"));
        m_callButton->setToolTip(ui::plainToolTip(QStringLiteral("Llamar a ") + *primary));
        connect(m_callButton, &QAbstractButton::clicked, this, [this, number = *primary] { call(number); });
        actions->add(m_callButton);
        m_copyButton = new PillButton(QStringLiteral("Copiar número"), ui::Color::brand(), false, false, card);
        m_copyButton->setSymbol(QStringLiteral("doc.on.doc"));
        connect(m_copyButton, &QAbstractButton::clicked, this, [this, number = *primary] { copy(number); });
        actions->add(m_copyButton);
    }
    if (m_contact.email) {
        m_emailButton = new PillButton(QStringLiteral("Email"), ui::Color::brand(), false, false, card);
        m_emailButton->setSymbol(QStringLiteral("envelope.fill"));
        connect(m_emailButton, &QAbstractButton::clicked, this, [this, address = *m_contact.email] { mail(address); });
        actions->add(m_emailButton);
    }
    // 4 more above the buttons than between the other parts.
    v->addSpacing(ui::Space::s4);
    // Added even without buttons; the row then has a height of 0.
    v->addWidget(actions);
    return card;
}

void ContactDetailView::buildPhones(QWidget *column)
{
    const QList<Contact::LabeledPhone> phones = m_contact.labeledPhones();
    if (phones.isEmpty())
        return;
    m_phones = new CardSection(QStringLiteral("Teléfonos"), std::nullopt, column);
    m_phones->setObjectName(QStringLiteral("phonesCard"));
    QList<QWidget *> rows;
    // One row per number, including the primary one that the header already offers. The round
    // button's icon carries no text, so the number goes into its accessible name for screen
    // readers.
    for (const Contact::LabeledPhone &phone : phones) {
        auto *button = new CircleIconButton(QStringLiteral("phone.fill"), ui::Color::success(), ui::Size::buttonHeight,
                                            false);
        button->setToolTip(ui::plainToolTip(QStringLiteral("Llamar a ") + phone.number));
        button->setAccessibleName(QStringLiteral("Llamar a ") + phone.number);
        connect(button, &QAbstractButton::clicked, this, [this, number = phone.number] { call(number); });
        // No parent yet: the rows are collected first and handed to the card together by
        // addRows().
        auto *row = new PhoneRow(phone, button, this, nullptr);
        letTitleShrink(row);
        rows.append(row);
    }
    m_phones->addRows(rows);
    column->layout()->addWidget(m_phones);
}

void ContactDetailView::buildData(QWidget *column)
{
    // One card serves both fields, and either is enough to show it; the missing one simply gets no
    // row.
    if (!m_contact.email && !m_contact.company)
        return;
    m_data = new CardSection(QStringLiteral("Datos"), std::nullopt, column);
    m_data->setObjectName(QStringLiteral("dataCard"));
    QList<QWidget *> rows;
    if (m_contact.email) {
        auto *button = new CircleIconButton(QStringLiteral("paperplane.fill"), ui::Color::brand(), ui::Size::iconButton,
                                            false);
        button->setToolTip(ui::plainToolTip(QStringLiteral("Escribir a ") + *m_contact.email));
        button->setAccessibleName(QStringLiteral("Escribir a ") + *m_contact.email);
        connect(button, &QAbstractButton::clicked, this, [this, address = *m_contact.email] { mail(address); });
        auto *row = new SettingsRow(QStringLiteral("envelope.fill"), ui::Color::sky(), *m_contact.email,
                                    QStringLiteral("Email"), ui::Color::textSecondary(), button);
        letTitleShrink(row);
        rows.append(row);
    }
    if (m_contact.company) {
        // No trailing button here: a company has nothing to act on.
        auto *row = new SettingsRow(QStringLiteral("building.2.fill"), ui::Color::brand(), *m_contact.company,
                                    QStringLiteral("Empresa"), ui::Color::textSecondary());
        letTitleShrink(row);
        rows.append(row);
    }
    m_data->addRows(rows);
    column->layout()->addWidget(m_data);
}

void ContactDetailView::buildNotes(QWidget *column)
{
    // Notes that are present but empty are treated like absent ones, so no blank card appears.
    if (!m_contact.notes || m_contact.notes->isEmpty())
        return;
    m_notes = new CardSection(QStringLiteral("Notas"), std::nullopt, column);
    m_notes->setObjectName(QStringLiteral("notesCard"));
    // The label starts without a parent and is adopted by the box once it enters the inset layout.
    // The box exists only to supply the margins around the text.
    QLabel *text = textLabel(*m_contact.notes, ui::poppinsFont(QFont::Normal, ui::FontSize::f14),
                             ui::Color::textPrimary(), nullptr);
    text->setObjectName(QStringLiteral("contactNotes"));
    text->setWordWrap(true);
    text->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    auto *box = new QWidget;
    auto *inset = new QVBoxLayout(box);
    inset->setContentsMargins(ui::margins(ui::Space::s16));
    inset->addWidget(text);
    m_notes->addRow(box);
    column->layout()->addWidget(m_notes);
}

void ContactDetailView::call(const QString &number)
{
    // The name goes along with the number whichever of the contact's numbers was chosen. Nothing
    // is reported here, unlike copy() and mail().
    if (m_actions.call)
        m_actions.call(number, m_contact.fullName());
}

void ContactDetailView::copy(const QString &number)
{
    // Without a copy callback the method ends before tell, so it cannot announce a copy that did
    // not happen.
    if (!m_actions.copy)
        return;
    m_actions.copy(number);
    if (m_actions.tell)
        m_actions.tell(QStringLiteral("Número copiado: ") + number, false);
}

void ContactDetailView::mail(const QString &address)
{
    const std::optional<QUrl> url = mailURL(address);
    if (!m_actions.openURL)
        return;
    // An address that gives no URL never reaches openURL. That leaves three outcomes to report:
    // opened, address not valid (url is empty), and URL refused by the desktop (url is set but
    // opened is false).
    const bool opened = url && m_actions.openURL(*url);
    if (!m_actions.tell)
        return;
    if (opened)
        m_actions.tell(QStringLiteral("Abriendo el correo para ") + address, false);
    else if (!url)
        m_actions.tell(QStringLiteral("La dirección de correo no es válida: ") + address, true);
    else
        m_actions.tell(QStringLiteral("No hay ninguna aplicación de correo para escribir a ") + address, true);
}
