#include "settings/views/SIPConfigSheet.h"

#include "session/KeychainManager.h"
#include "sip/SIPManager.h"
#include "ui/Theme.h"
#include "ui/views/CardDivider.h"
#include "ui/views/SheetHeader.h"

#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QKeyEvent>
#include <QShowEvent>
#include <QVBoxLayout>

#include <limits>

SIPConfigSheet::SIPConfigSheet(KeychainManager &keychain, Save save, QWidget *parent)
    : QDialog(parent)
    , m_keychain(keychain)
    , m_saveFn(std::move(save))
{
    setMinimumSize(440, 400);
    setWindowModality(Qt::WindowModal);
    auto *col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    auto *header = new SheetHeader(QStringLiteral("Configuración SIP"), QStringLiteral("phone.connection.fill"),
                                   ui::colorFromHex(u"00B894"), QStringLiteral("Cancelar"), [this] { reject(); }, this);
    m_cancel = header->closeButton();
    col->addWidget(header);

    auto *form = new QWidget(this);
    auto *fl = new QVBoxLayout(form);
    fl->setContentsMargins(16, 12, 16, 12);
    fl->setSpacing(12);

    // The theme's face for every label and field of the form.
    form->setFont(ui::poppinsFont(QFont::Normal, 13));
    auto *account = new QGroupBox(QStringLiteral("Cuenta SIP"), form);
    auto *al = new QFormLayout(account);
    m_user = new QLineEdit(account);
    m_password = new QLineEdit(account);
    m_password->setEchoMode(QLineEdit::Password);
    al->addRow(QStringLiteral("Usuario SIP"), m_user);
    al->addRow(QStringLiteral("Contraseña SIP"), m_password);
    fl->addWidget(account);
    for (QGroupBox *box : {account}) {
        box->setFlat(true);
        box->setFont(ui::poppinsFont(QFont::DemiBold, 12));
    }
    for (QLineEdit *e : {m_user, m_password})
        e->setFont(ui::poppinsFont(QFont::Normal, 13));

    auto *server = new QGroupBox(QStringLiteral("Servidor"), form);
    auto *sl = new QFormLayout(server);
    m_domain = new QLineEdit(server);
    m_port = new QLineEdit(QStringLiteral("5060"), server);
    m_transport = new QComboBox(server);
    for (SIPTransport t : allSIPTransports)
        m_transport->addItem(rawText(t), int(t));
    sl->addRow(QStringLiteral("Dominio SIP"), m_domain);
    sl->addRow(QStringLiteral("Puerto"), m_port);
    sl->addRow(QStringLiteral("Transporte"), m_transport);
    fl->addWidget(server);
    server->setFlat(true);
    server->setFont(ui::poppinsFont(QFont::DemiBold, 12));
    for (QWidget *w : std::initializer_list<QWidget *>{m_domain, m_port, m_transport})
        w->setFont(ui::poppinsFont(QFont::Normal, 13));
    // Both sections' labels in one column width.
    for (QFormLayout *f : {al, sl}) {
        f->setLabelAlignment(Qt::AlignRight | Qt::AlignVCenter);
        for (int row = 0; row < f->rowCount(); ++row) {
            if (QLayoutItem *item = f->itemAt(row, QFormLayout::LabelRole)) {
                item->widget()->setFont(ui::poppinsFont(QFont::Normal, 13));
                item->widget()->setMinimumWidth(120);
            }
        }
    }

    auto *footer = new QLabel(QStringLiteral("Estos datos se obtienen de la configuración de tu extensión en Corvalto. "
                                             "Contacta con tu administrador si no los conoces."),
                              form);
    footer->setWordWrap(true);
    footer->setFont(ui::poppinsFont(QFont::Normal, 11));
    footer->setStyleSheet(QStringLiteral("color: #B2BEC3"));
    fl->addWidget(footer);
    fl->addStretch(1);
    col->addWidget(form, 1);

    col->addWidget(new CardDivider(0, this));
    auto *bar = new QHBoxLayout;
    bar->setContentsMargins(16, 16, 16, 16);
    bar->addStretch(1);
    m_save = new QPushButton(QStringLiteral("Guardar"), this);
    m_save->setObjectName(QStringLiteral("save"));
    m_save->setToolTip(QStringLiteral("Guardar (") + QKeySequence(Qt::CTRL | Qt::Key_Return).toString(QKeySequence::NativeText)
                       + QStringLiteral(")"));
    {
        // The prominent look: brand fill and white title; greyed when disabled.
        QPalette pal = m_save->palette();
        for (const auto group : {QPalette::Active, QPalette::Inactive}) {
            pal.setColor(group, QPalette::Button, ui::Color::brand());
            pal.setColor(group, QPalette::ButtonText, ui::Color::surface());
        }
        pal.setColor(QPalette::Disabled, QPalette::Button, ui::Color::divider());
        pal.setColor(QPalette::Disabled, QPalette::ButtonText, ui::Color::textTertiary());
        m_save->setPalette(pal);
        m_save->setMinimumHeight(30);
        m_save->setFont(ui::poppinsFont(QFont::DemiBold, 12));
    }
    // Return alone in a field does not save.
    m_save->setAutoDefault(false);
    m_save->setDefault(false);
    connect(m_save, &QPushButton::clicked, this, &SIPConfigSheet::save);
    bar->addWidget(m_save);
    col->addLayout(bar);

    for (QLineEdit *e : {m_user, m_password, m_domain})
        connect(e, &QLineEdit::textChanged, this, &SIPConfigSheet::updateEnabled);
    updateEnabled();
}

SIPConfigSheet::Save SIPConfigSheet::engineSave()
{
    return [](const SIPAccountConfig &config) {
        SIPManager::shared().configure(config);
        SIPManager::shared().registerAccount();
    };
}

qint64 SIPConfigSheet::portNumber(const QString &text)
{
    // An optional sign and digits only: no spaces, no "0x".
    static const auto valid = [](const QString &t) {
        if (t.isEmpty())
            return false;
        qsizetype i = (t[0] == u'+' || t[0] == u'-') ? 1 : 0;
        if (i == t.size())
            return false;
        for (; i < t.size(); ++i) {
            if (t[i] < u'0' || t[i] > u'9')
                return false;
        }
        return true;
    };
    if (!valid(text))
        return 5060;
    bool ok = false;
    const qint64 value = text.toLongLong(&ok, 10);
    return ok ? value : 5060;
}

void SIPConfigSheet::load()
{
    using Key = KeychainManager::Key;
    m_user->setText(m_keychain.get(Key::sipUsername).value_or(QString()));
    m_password->setText(m_keychain.get(Key::sipPassword).value_or(QString()));
    m_domain->setText(m_keychain.get(Key::sipDomain).value_or(QString()));
    m_port->setText(m_keychain.get(Key::sipPort).value_or(QStringLiteral("5060")));
    // Only the exact raw values; anything else leaves the picker where it is.
    if (const auto stored = m_keychain.get(Key::sipTransport)) {
        if (const auto t = sipTransportFromRaw(*stored))
            m_transport->setCurrentIndex(m_transport->findData(int(*t)));
    }
    updateEnabled();
}

void SIPConfigSheet::save()
{
    if (!m_save->isEnabled())
        return;
    SIPAccountConfig config;
    config.username = m_user->text();
    config.password = m_password->text();
    config.domain = m_domain->text();
    config.port = portNumber(m_port->text());
    config.transport = SIPTransport(m_transport->currentData().toInt());
    if (m_saveFn)
        m_saveFn(config);
    accept();
}

void SIPConfigSheet::updateEnabled()
{
    // Nothing is trimmed: a single space counts as content.
    m_save->setEnabled(!m_user->text().isEmpty() && !m_password->text().isEmpty() && !m_domain->text().isEmpty());
}

void SIPConfigSheet::keyPressEvent(QKeyEvent *event)
{
    // Ctrl+Return saves (fields pass Return on to the sheet). Return alone
    // neither saves nor closes: QDialog would press a default button, and
    // the only one it could find throws the input away.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        event->accept();
        if ((event->modifiers() & ~Qt::KeypadModifier) == Qt::ControlModifier)
            save();
        return;
    }
    QDialog::keyPressEvent(event);
}

void SIPConfigSheet::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (!event->spontaneous())
        load();
}
