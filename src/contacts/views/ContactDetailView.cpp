#include "contacts/views/ContactDetailView.h"

#include "contacts/ContactSections.h"
#include "contacts/views/ThinScrollBar.h"
#include "sip/SIPManager.h"
#include "ui/Theme.h"
#include "ui/views/AvatarView.h"
#include "ui/views/CardFrame.h"
#include "ui/views/CardSection.h"
#include "ui/views/CircleIconButton.h"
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
    l->setTextFormat(Qt::PlainText);
    l->setFont(font);
    QPalette pal = l->palette();
    pal.setColor(QPalette::WindowText, color);
    pal.setColor(QPalette::Text, color);
    l->setPalette(pal);
    return l;
}

// A phone row's menu: call or copy that number.
class PhoneRow final : public SettingsRow {
public:
    PhoneRow(const Contact::LabeledPhone &phone, QWidget *trailing, ContactDetailView *detail, QWidget *parent)
        : SettingsRow(QStringLiteral("phone.fill"), ui::Color::success(), phone.number, phone.label,
                      ui::Color::textSecondary(), trailing, parent),
          m_number(phone.number), m_detail(detail)
    {
    }

protected:
    void contextMenuEvent(QContextMenuEvent *event) override
    {
        QMenu menu(this);
        menu.addAction(QStringLiteral("Llamar"), this, [this] { m_detail->call(m_number); });
        menu.addAction(QStringLiteral("Copiar número"), this, [this] { m_detail->copy(m_number); });
        menu.exec(event->globalPos());
    }

private:
    QString m_number;
    ContactDetailView *m_detail;
};

} // namespace

ContactActions ContactActions::defaults()
{
    ContactActions a;
    a.call = [](const QString &number, const QString &name) { SIPManager::shared().makeCall(number, name); };
    a.copy = [](const QString &number) {
        QClipboard *clipboard = QGuiApplication::clipboard();
        clipboard->clear();
        clipboard->setText(number);
    };
    a.openURL = [](const QUrl &url) { QDesktopServices::openUrl(url); };
    return a;
}

std::optional<QUrl> ContactDetailView::mailURL(const QString &address)
{
    // Built from parts: the address is one encoded path, never a query.
    const QByteArray encoded = QUrl::toPercentEncoding(address, QByteArrayLiteral("@+"));
    QUrl url = QUrl::fromEncoded(QByteArrayLiteral("mailto:") + encoded, QUrl::StrictMode);
    if (!url.isValid() || url.hasQuery() || url.hasFragment())
        return std::nullopt;
    return url;
}

ContactDetailView::ContactDetailView(const Contact &contact, ContactActions actions, QWidget *parent)
    : QWidget(parent), m_contact(contact), m_actions(std::move(actions))
{
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, ui::Color::appBackground());
    setPalette(pal);

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_scroll = new QScrollArea(this);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    contactviews::makeThin(m_scroll->verticalScrollBar());
    m_scroll->viewport()->setAutoFillBackground(false);
    outer->addWidget(m_scroll);

    auto *canvas = new QWidget;
    canvas->setAutoFillBackground(true);
    canvas->setPalette(pal);
    auto *centre = new QHBoxLayout(canvas);
    centre->setContentsMargins(24, 24, 24, 24);
    auto *column = new QWidget(canvas);
    column->setMaximumWidth(640);
    auto *stack = new QVBoxLayout(column);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(20);
    centre->addStretch(1);
    centre->addWidget(column, 100);
    centre->addStretch(1);

    stack->addWidget(buildHeader());
    buildPhones(column);
    buildData(column);
    buildNotes(column);
    stack->addStretch(1);
    m_scroll->setWidget(canvas);
}

QWidget *ContactDetailView::buildHeader()
{
    auto *card = new CardFrame(16);
    card->setObjectName(QStringLiteral("contactHeader"));
    QVBoxLayout *v = card->contentLayout();
    v->setContentsMargins(16, 24, 16, 24);
    v->setSpacing(12);
    const QString name = m_contact.fullName();
    v->addWidget(new AvatarView(name, m_contact.avatarURL, 76, ui::Color::brand(), card), 0, Qt::AlignHCenter);

    auto *names = new QVBoxLayout;
    names->setSpacing(3);
    QLabel *title = textLabel(name, ui::poppinsFont(QFont::DemiBold, 18), ui::Color::textPrimary(), card);
    title->setObjectName(QStringLiteral("contactName"));
    title->setAlignment(Qt::AlignHCenter);
    title->setWordWrap(true);
    title->setTextInteractionFlags(Qt::TextSelectableByMouse);
    names->addWidget(title);
    if (m_contact.company) {
        QLabel *company = textLabel(*m_contact.company, ui::poppinsFont(QFont::Normal, 13), ui::Color::textSecondary(), card);
        company->setObjectName(QStringLiteral("contactCompany"));
        company->setAlignment(Qt::AlignHCenter);
        company->setWordWrap(true);
        names->addWidget(company);
    }
    v->addLayout(names);

    auto *actions = new QHBoxLayout;
    actions->setContentsMargins(0, 4, 0, 0);
    actions->setSpacing(8);
    actions->addStretch(1);
    if (const std::optional<QString> primary = contactlist::primaryNumber(m_contact)) {
        m_callButton = new PillButton(QStringLiteral("Llamar"), ui::Color::success(), true, false, card);
        m_callButton->setSymbol(QStringLiteral("phone.fill"));
        m_callButton->setToolTip(QStringLiteral("Llamar a ") + *primary);
        connect(m_callButton, &QAbstractButton::clicked, this, [this, number = *primary] { call(number); });
        actions->addWidget(m_callButton);
        m_copyButton = new PillButton(QStringLiteral("Copiar número"), ui::Color::brand(), false, false, card);
        m_copyButton->setSymbol(QStringLiteral("doc.on.doc"));
        connect(m_copyButton, &QAbstractButton::clicked, this, [this, number = *primary] { copy(number); });
        actions->addWidget(m_copyButton);
    }
    if (m_contact.email) {
        m_emailButton = new PillButton(QStringLiteral("Email"), ui::Color::brand(), false, false, card);
        m_emailButton->setSymbol(QStringLiteral("envelope.fill"));
        connect(m_emailButton, &QAbstractButton::clicked, this, [this, address = *m_contact.email] { mail(address); });
        actions->addWidget(m_emailButton);
    }
    actions->addStretch(1);
    v->addLayout(actions);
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
    for (const Contact::LabeledPhone &phone : phones) {
        auto *button = new CircleIconButton(QStringLiteral("phone.fill"), ui::Color::success(), 30, false);
        button->setToolTip(QStringLiteral("Llamar a ") + phone.number);
        button->setAccessibleName(QStringLiteral("Llamar a ") + phone.number);
        connect(button, &QAbstractButton::clicked, this, [this, number = phone.number] { call(number); });
        rows.append(new PhoneRow(phone, button, this, nullptr));
    }
    m_phones->addRows(rows);
    column->layout()->addWidget(m_phones);
}

void ContactDetailView::buildData(QWidget *column)
{
    if (!m_contact.email && !m_contact.company)
        return;
    m_data = new CardSection(QStringLiteral("Datos"), std::nullopt, column);
    m_data->setObjectName(QStringLiteral("dataCard"));
    QList<QWidget *> rows;
    if (m_contact.email) {
        auto *button = new CircleIconButton(QStringLiteral("paperplane.fill"), ui::Color::brand(), 28, false);
        button->setToolTip(QStringLiteral("Escribir a ") + *m_contact.email);
        button->setAccessibleName(QStringLiteral("Escribir a ") + *m_contact.email);
        connect(button, &QAbstractButton::clicked, this, [this, address = *m_contact.email] { mail(address); });
        rows.append(new SettingsRow(QStringLiteral("envelope.fill"), ui::Color::sky(), *m_contact.email,
                                    QStringLiteral("Email"), ui::Color::textSecondary(), button));
    }
    if (m_contact.company) {
        rows.append(new SettingsRow(QStringLiteral("building.2.fill"), ui::Color::brand(), *m_contact.company,
                                    QStringLiteral("Empresa"), ui::Color::textSecondary()));
    }
    m_data->addRows(rows);
    column->layout()->addWidget(m_data);
}

void ContactDetailView::buildNotes(QWidget *column)
{
    if (!m_contact.notes || m_contact.notes->isEmpty())
        return;
    m_notes = new CardSection(QStringLiteral("Notas"), std::nullopt, column);
    m_notes->setObjectName(QStringLiteral("notesCard"));
    QLabel *text = textLabel(*m_contact.notes, ui::poppinsFont(QFont::Normal, 14), ui::Color::textPrimary(), m_notes);
    text->setObjectName(QStringLiteral("contactNotes"));
    text->setWordWrap(true);
    text->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    text->setContentsMargins(16, 16, 16, 16);
    m_notes->addRow(text);
    column->layout()->addWidget(m_notes);
}

void ContactDetailView::call(const QString &number)
{
    if (m_actions.call)
        m_actions.call(number, m_contact.fullName());
}

void ContactDetailView::copy(const QString &number)
{
    if (m_actions.copy)
        m_actions.copy(number);
}

void ContactDetailView::mail(const QString &address)
{
    const std::optional<QUrl> url = mailURL(address);
    if (url && m_actions.openURL)
        m_actions.openURL(*url);
}
