/*
 * Builds the fixed-size about sheet from top to bottom in its constructor: icon, name, purpose,
 * version, an optional server card and a bottom row with the close button. The keychain is
 * consulted once during construction and its pointer is not kept, so a server provisioned later
 * shows up only in a newly built sheet. Stretches above and below the content keep it vertically
 * centred in the space over the bottom row.
 */
#include "settings/views/AboutSheet.h"

#include "session/KeychainManager.h"
#include "ui/Icons.h"
#include "ui/Metrics.h"
#include "ui/Theme.h"
#include "ui/views/CardFrame.h"
#include "ui/views/PillButton.h"

#include <QDate>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace {

// The application icon at the label's pixel ratio.
class AppIconView final : public QWidget {
public:
    AppIconView(int size, QWidget *parent) : QWidget(parent), m_size(size) { setFixedSize(size, size); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        // The size is in logical pixels: at a ratio of 2, a 48 by 48 view asks for up to 96 by 96
        // device pixels and draws them into the same 48 by 48 rectangle, which keeps the icon
        // sharp.
        p.drawPixmap(rect(), ui::appIcon().pixmap(QSize(m_size, m_size), devicePixelRatioF()));
    }

private:
    int m_size;
};

QLabel *line(const QString &text, const QFont &font, const QColor &color, QWidget *parent)
{
    auto *l = new QLabel(text, parent);
    // Plain text keeps QLabel from detecting rich text, so a stored server value containing tags
    // is shown literally.
    l->setTextFormat(Qt::PlainText);
    l->setFont(font);
    QPalette pal = l->palette();
    // WindowText is the role QLabel draws its text with; the label's other palette colours stay as
    // they are.
    pal.setColor(QPalette::WindowText, color);
    l->setPalette(pal);
    l->setAlignment(Qt::AlignHCenter);
    return l;
}

} // namespace

AboutSheet::AboutSheet(QWidget *parent, KeychainManager *keychain) : QDialog(parent)
{
    setObjectName(QStringLiteral("about"));
    setWindowTitle(QStringLiteral("Acerca de Corvalto"));
    setWindowModality(Qt::WindowModal);
    setFixedSize(400, 340);
    auto *col = new QVBoxLayout(this);
    col->setContentsMargins(ui::margins(ui::Space::s24));
    col->setSpacing(ui::Space::s20);
    col->addStretch(1);
    auto *icon = new AppIconView(48, this);
    col->addWidget(icon, 0, Qt::AlignHCenter);

    auto *texts = new QVBoxLayout;
    texts->setSpacing(ui::Space::s6);
    texts->addWidget(line(QStringLiteral("Corvalto"), ui::poppinsFont(QFont::DemiBold, ui::FontSize::f18),
                          ui::Color::textPrimary(), this));
    texts->addWidget(line(QStringLiteral("Softphone y consola de operadora para Linux"),
                          ui::poppinsFont(QFont::Normal, ui::FontSize::f14),
                          ui::Color::textSecondary(), this));
    m_version = line(versionLine(), ui::poppinsFont(QFont::Normal, ui::FontSize::f12), ui::Color::textTertiary(), this);
    m_version->setTextInteractionFlags(Qt::TextSelectableByMouse);
    texts->addWidget(m_version);
    col->addLayout(texts);
    // Present also when empty: the entry is there.
    if (const auto server = keychain ? keychain->get(KeychainManager::Key::provisionedServer) : std::nullopt) {
        // Tighter rhythm so the server card fits the fixed sheet.
        col->setSpacing(ui::Space::s10);
        auto *card = new CardFrame(ui::Radius::r16, this);
        auto *inner = new QVBoxLayout;
        inner->setContentsMargins(ui::margins(ui::Space::s16, ui::Space::s10));
        inner->setSpacing(ui::Space::s4);
        inner->addWidget(line(QStringLiteral("Servidor"), ui::poppinsFont(QFont::Normal, ui::FontSize::f11),
                              ui::Color::textTertiary(), card));
        m_server = line(*server, ui::poppinsFont(QFont::Normal, ui::FontSize::f14), ui::Color::textSecondary(), card);
        m_server->setObjectName(QStringLiteral("aboutServer"));
        m_server->setTextFormat(Qt::PlainText);
        m_server->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        inner->addWidget(m_server);
        card->contentLayout()->addLayout(inner);
        col->addWidget(card);
    }
    col->addStretch(1);

    auto *bottom = new QHBoxLayout;
    bottom->setSpacing(ui::Space::s8);
    // The year is read when the sheet is built and does not change while it stays open.
    bottom->addWidget(line(QStringLiteral("© ") + QString::number(QDate::currentDate().year()) + QStringLiteral(" Corvalto"),
                           ui::poppinsFont(QFont::Normal, ui::FontSize::f10), ui::Color::textTertiary(), this),
                      0, Qt::AlignVCenter);
    bottom->addStretch(1);
    m_close = new PillButton(QStringLiteral("Cerrar"), ui::Color::brand(), true, false, this);
    m_close->setObjectName(QStringLiteral("aboutClose"));
    connect(m_close, &QAbstractButton::clicked, this, &QDialog::accept);
    bottom->addWidget(m_close);
    col->addLayout(bottom);
    // Escape is QDialog's reject; Return closes as well, nothing to lose here.
    m_close->setFocus();
}

QString AboutSheet::versionLine()
{
    // Version "1.2" with build "7" would read "Versión 1.2 (Build 7)".
    return QStringLiteral("Versión ") + ui::appVersion() + QStringLiteral(" (Build ") + ui::appBuild()
           + QStringLiteral(")");
}

void AboutSheet::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    // Covers the full sheet with the application's own background colour in place of the desktop
    // style's dialog colour.
    p.fillRect(rect(), ui::Color::appBackground());
}
