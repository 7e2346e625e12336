/*
 * Builds a modal form for a SIP account, fills it from the keychain and hands the edited values to
 * a callback. showEvent calls load, which overwrites the fields; a change to the user, password or
 * domain runs updateEnabled, which gates the save button. save, reached by a click or by
 * Ctrl+Return, gathers the fields into a SIPAccountConfig, runs the callback and then accepts the
 * dialog. Port text is converted by portNumber, and the transport travels through the picker as an
 * integer id.
 */
#include "settings/views/SIPConfigSheet.h"

#include "session/KeychainManager.h"
#include "ui/Metrics.h"
#include "ui/Theme.h"
#include "ui/views/CardDivider.h"
#include "ui/views/CardSection.h"
#include "ui/views/PillButton.h"
#include "ui/views/SegmentedPills.h"
#include "ui/views/SheetHeader.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QKeyEvent>
#include <QPainter>
#include <QShowEvent>
#include <QVBoxLayout>

#include <limits>

// The keychain is held by reference, so it must outlive the sheet. The fields keep their defaults
// until the first show, when load runs.
SIPConfigSheet::SIPConfigSheet(KeychainManager &keychain, Save save, QWidget *parent)
    : QDialog(parent)
    , m_keychain(keychain)
    , m_saveFn(std::move(save))
{
    setMinimumSize(440, 400);
    setWindowModality(Qt::WindowModal);
    auto *col = new QVBoxLayout(this);
    col->setContentsMargins({});
    col->setSpacing(ui::Space::none);
    auto *header = new SheetHeader(QStringLiteral("Configuración SIP"), QStringLiteral("phone.connection.fill"),
                                   ui::Color::success(), QStringLiteral("Cancelar"), [this] { reject(); }, this);
    m_cancel = header->closeButton();
    col->addWidget(header);

    auto *form = new QWidget(this);
    auto *fl = new QVBoxLayout(form);
    fl->setContentsMargins(ui::margins(ui::Space::s16, ui::Space::s12));
    fl->setSpacing(ui::Space::s12);

    // Kit-looking fields: a hairline rounded box that turns brand on focus.
    const QString fieldStyle =
        QStringLiteral("QLineEdit { background: %1; border: 1px solid %2; border-radius: 8px; padding: 5px 10px;"
                       " color: %3; selection-background-color: %4; }"
                       "QLineEdit:focus { border: 1px solid %5; }")
            .arg(ui::Color::surface().name(QColor::HexArgb), ui::Color::border().name(QColor::HexArgb),
                 ui::Color::textPrimary().name(QColor::HexArgb), ui::Color::brandTint().name(QColor::HexArgb),
                 ui::Color::brand().name(QColor::HexArgb));
    const auto field = [&](QWidget *owner) {
        auto *e = new QLineEdit(owner);
        e->setFont(ui::poppinsFont(QFont::Normal, ui::FontSize::f13));
        e->setStyleSheet(fieldStyle);
        e->setMinimumHeight(ui::Size::fieldHeight);
        return e;
    };
    // Wraps a control in a row with its label. The control becomes a child of that row and is
    // destroyed with it, and the buddy link ties the label to the control.
    const auto labelled = [&](const QString &text, QWidget *control, QWidget *owner) {
        auto *row = new QWidget(owner);
        auto *h = new QHBoxLayout(row);
        h->setContentsMargins(ui::margins(ui::Space::s16, ui::Space::s8));
        h->setSpacing(ui::Space::s12);
        auto *l = new QLabel(text, row);
        l->setTextFormat(Qt::PlainText);
        l->setFont(ui::poppinsFont(QFont::Normal, ui::FontSize::f13));
        l->setMinimumWidth(120);
        QPalette pal = l->palette();
        pal.setColor(QPalette::WindowText, ui::Color::textPrimary());
        l->setPalette(pal);
        l->setBuddy(control);
        h->addWidget(l);
        control->setParent(row);
        h->addWidget(control, 1);
        return row;
    };

    auto *account = new CardSection(QStringLiteral("Cuenta SIP"), std::nullopt, form);
    m_user = field(account);
    m_password = field(account);
    m_password->setEchoMode(QLineEdit::Password);
    account->addRow(labelled(QStringLiteral("Usuario SIP"), m_user, account));
    account->addRow(labelled(QStringLiteral("Contraseña SIP"), m_password, account));
    fl->addWidget(account);

    auto *server = new CardSection(QStringLiteral("Servidor"),
                                   QStringLiteral("Estos datos se obtienen de la configuración de tu extensión en "
                                                  "Corvalto. Contacta con tu administrador si no los conoces."),
                                   form);
    m_domain = field(server);
    m_port = field(server);
    // Same default that portNumber falls back to and that load uses when no port is stored.
    m_port->setText(QStringLiteral("5060"));
    QList<SegmentedPills::Option> options;
    // The enum value serves as the option id, so transport can cast the selection straight back
    // and load can select by int(*t).
    for (SIPTransport t : allSIPTransports)
        options.append({int(t), rawText(t)});
    m_transport = new SegmentedPills(options, int(SIPTransport::udp), server);
    m_transport->setObjectName(QStringLiteral("transport"));
    m_transport->setAccessibleName(QStringLiteral("Transporte"));
    server->addRow(labelled(QStringLiteral("Dominio SIP"), m_domain, server));
    server->addRow(labelled(QStringLiteral("Puerto"), m_port, server));
    server->addRow(labelled(QStringLiteral("Transporte"), m_transport, server));
    fl->addWidget(server);
    fl->addStretch(1);
    col->addWidget(form, 1);

    col->addWidget(new CardDivider(0, this));
    auto *bar = new QHBoxLayout;
    bar->setContentsMargins(ui::margins(ui::Space::s16, ui::Space::s12));
    bar->addStretch(1);
    m_save = new PillButton(QStringLiteral("Guardar"), ui::Color::brand(), true, false, this);
    m_save->setObjectName(QStringLiteral("save"));
    m_save->setToolTip(QStringLiteral("Guardar (") + QKeySequence(Qt::CTRL | Qt::Key_Return).toString(QKeySequence::NativeText)
                       + QStringLiteral(")"));
    connect(m_save, &QAbstractButton::clicked, this, &SIPConfigSheet::save);
    bar->addWidget(m_save);
    col->addLayout(bar);

    // The port is left out because empty or malformed port text still yields 5060, and the picker
    // starts with udp selected. These three texts alone decide whether saving is possible.
    for (QLineEdit *e : {m_user, m_password, m_domain})
        connect(e, &QLineEdit::textChanged, this, &SIPConfigSheet::updateEnabled);
    updateEnabled();
}

// Checks the characters first, then converts. "+5061" gives 5061, while "", "+", " 5061" and
// "0x10" give 5060.
qint64 SIPConfigSheet::portNumber(const QString &text)
{
    // An optional sign and digits only: no spaces, no "0x".
    static const auto valid = [](const QString &t) {
        if (t.isEmpty())
            return false;
        // Skips one leading sign; if nothing follows it, i equals the size and the text is
        // refused.
        qsizetype i = (t[0] == u'+' || t[0] == u'-') ? 1 : 0;
        if (i == t.size())
            return false;
        for (; i < t.size(); ++i) {
            // Compares with the ASCII digits, so digits of other scripts are refused, which
            // QChar::isDigit would accept.
            if (t[i] < u'0' || t[i] > u'9')
                return false;
        }
        return true;
    };
    if (!valid(text))
        return 5060;
    // Digits alone can still overflow: 99999999999999999999 passes the check, exceeds qint64,
    // leaves ok false and gives 5060.
    bool ok = false;
    const qint64 value = text.toLongLong(&ok, 10);
    return ok ? value : 5060;
}

// Replaces the four texts with the stored values, discarding edits. A missing user, password or
// domain becomes an empty field, which leaves saving disabled.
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
            m_transport->setSelection(int(*t));
    }
    updateEnabled();
}

void SIPConfigSheet::save()
{
    // Ctrl+Return gets here without passing through the button, so the enabled state is checked
    // again.
    if (!m_save->isEnabled())
        return;
    SIPAccountConfig config;
    config.username = m_user->text();
    config.password = m_password->text();
    config.domain = m_domain->text();
    config.port = portNumber(m_port->text());
    config.transport = transport();
    // An empty callback is allowed; the sheet then just closes. The callback runs before accept,
    // so whoever listens to finished is told after it has returned.
    if (m_saveFn)
        m_saveFn(config);
    accept();
}

SIPTransport SIPConfigSheet::transport() const
{
    return SIPTransport(m_transport->selection().toInt());
}

void SIPConfigSheet::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), ui::Color::appBackground());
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
        // Accepted even when nothing is saved, so Return goes no further than the sheet.
        event->accept();
        // The keypad's Enter carries KeypadModifier, so that bit is dropped before the comparison.
        // Ctrl with keypad Enter saves; Ctrl+Shift+Return does not.
        if ((event->modifiers() & ~Qt::KeypadModifier) == Qt::ControlModifier)
            save();
        return;
    }
    QDialog::keyPressEvent(event);
}

void SIPConfigSheet::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Spontaneous show events come from the window system, for example when a minimised window is
    // restored. Loading then would wipe what the user has typed.
    if (!event->spontaneous())
        load();
}
