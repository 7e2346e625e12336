/*
 * Shows the pairing screen: it asks the provisioning manager for a code and displays the stage the
 * pairing has reached. The constructor builds the blocks once, connects the manager's change
 * signals to refresh() and calls it. refresh() rereads the state it shows on each signal, so their
 * order does not matter, and showBlock() leaves one block visible. The first show requests a code;
 * the buttons go through restart(), whose timer lets refresh() keep the progress block up briefly.
 * Five clicks on the product name reveal a demo entry that checks a typed code against the one
 * given at construction.
 */
#include "settings/views/CodeProvisionView.h"

#include "session/ProvisioningManager.h"
#include "ui/Icons.h"
#include "ui/Metrics.h"
#include "ui/Theme.h"
#include "ui/views/IconTile.h"
#include "ui/views/KitSupport.h"
#include "ui/views/PillButton.h"
#include "ui/views/Spinner.h"
#include "ui/views/SymbolView.h"

#include <QEvent>
#include <QKeyEvent>

#include <QGraphicsDropShadowEffect>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QShowEvent>
#include <QPainter>
#include <QPushButton>
#include <QRadialGradient>
#include <QTimer>
#include <QVBoxLayout>

using Status = ProvisioningManager::CodeProvisionStatus;

namespace {
// Margin kept free around a button for its focus ring (3 out, 2 wide).
constexpr int kRingRoom = 6;
} // namespace

namespace {

// Makes a centred label in one colour. The colour is written as #rrggbb, which drops any alpha, so
// a translucent colour needs its own style sheet as the code label has. Callers that want another
// alignment set it afterwards.
QLabel *text(const QString &s, const QFont &font, const QColor &color, QWidget *parent, bool wrap = false)
{
    auto *l = new QLabel(parent);
    // The server's words (errors, the user's name, the code) are shown as
    // written, never as markup.
    l->setTextFormat(Qt::PlainText);
    l->setText(s);
    l->setFont(font);
    l->setStyleSheet(QStringLiteral("color: %1").arg(color.name()));
    l->setAlignment(Qt::AlignHCenter);
    l->setWordWrap(wrap);
    return l;
}

QFont poppins(QFont::Weight w, qreal size)
{
    return ui::poppinsFont(w, size);
}

// A label that acts like a plain button. It runs its callback when the left button is released
// inside it, so dragging off before letting go cancels the click.
class ClickLabel final : public QLabel {
public:
    ClickLabel(const QString &t, std::function<void()> onClick, QWidget *parent)
        : QLabel(parent), m_onClick(std::move(onClick))
    {
        setTextFormat(Qt::PlainText);
        setText(t);
    }

protected:
    void mouseReleaseEvent(QMouseEvent *e) override
    {
        if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()))
            m_onClick();
    }

private:
    std::function<void()> m_onClick;
};

// A box of a fixed width whose height is what its layout needs at that
// width: the wrapped texts inside wrap at the box's width, and nothing is
// squeezed when a block's text takes a second line.
class FixedWidthBox : public QWidget {
public:
    FixedWidthBox(int width, QWidget *parent) : QWidget(parent) { setFixedWidth(width); }
    QSize sizeHint() const override
    {
        // With a wrapping label inside, the layout's height depends on its width, so it is asked
        // for the height at the fixed width. For a 460 wide box that is totalHeightForWidth(460);
        // a layout without wrapped text gives its plain height.
        const QLayout *l = layout();
        if (!l)
            return QWidget::sizeHint();
        const int h = l->hasHeightForWidth() ? l->totalHeightForWidth(width()) : l->totalSizeHint().height();
        return {width(), h};
    }
    // The minimum equals the hint, so a short window cannot make the outer layout squeeze the box
    // below its text.
    QSize minimumSizeHint() const override { return sizeHint(); }
    // The parent lays it out by sizeHint; asked by another width it would
    // answer for a width it never has.
    bool hasHeightForWidth() const override { return false; }
};

// The white panel behind the pairing blocks. Its border is 0.5 wide and drawn centred on the path,
// so the rectangle is inset by half of that, 0.25, to keep the whole stroke inside the widget.
class Card final : public FixedWidthBox {
public:
    using FixedWidthBox::FixedWidthBox;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setBrush(Qt::white);
        p.setPen(QPen(ui::Color::borderSoft(), 0.5));
        p.drawRoundedRect(QRectF(rect()).adjusted(0.25, 0.25, -0.25, -0.25), ui::Radius::r22, ui::Radius::r22);
    }
};

// The tinted strip under the card for an error that is reported while another block is on show. It
// has no outline, so its rectangle needs no inset.
class Banner final : public FixedWidthBox {
public:
    using FixedWidthBox::FixedWidthBox;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(ui::withOpacity(ui::Color::alert(), 0.08));
        p.drawRoundedRect(QRectF(rect()), ui::Radius::r12, ui::Radius::r12);
    }
};

// Children span the column's width (wrapped texts wrap at the card's
// width); fixed-size pieces are centred one by one. The bottom margin keeps
// a focused button's ring inside the column.
QWidget *column(QWidget *parent, int spacing, int bottom = 0)
{
    auto *w = new QWidget(parent);
    auto *l = new QVBoxLayout(w);
    l->setContentsMargins(ui::Space::none, ui::Space::none, ui::Space::none, bottom);
    l->setSpacing(spacing);
    return w;
}

// A title over its explanation, 6 apart, as one item of a block.
QWidget *titled(QWidget *page, QLabel *title, QLabel *subtitle)
{
    // The labels arrive as children of the page and move into the pair, which then owns them. The
    // block's wider spacing applies around the pair, not between its two lines.
    auto *pair = column(page, ui::Space::s6);
    title->setParent(pair);
    subtitle->setParent(pair);
    pair->layout()->addWidget(title);
    pair->layout()->addWidget(subtitle);
    return pair;
}

void addCentred(QWidget *columnWidget, QWidget *child)
{
    // Alignment per widget is a feature of box layouts, not of QLayout, hence the cast. It holds
    // because column() gives its widget a QVBoxLayout; pass only widgets made there.
    static_cast<QVBoxLayout *>(columnWidget->layout())->addWidget(child, 0, Qt::AlignHCenter);
}

// The waiting dot: swells from 0.8 to 1.3 and fades from 0.5 to full and
// back, easing in and out over a second each way.
class PulseDot final : public QWidget {
public:
    explicit PulseDot(QWidget *parent) : QWidget(parent)
    {
        // The dot is at its largest 7 × 1.3 = 9.1 across, so 11 leaves room for it without
        // clipping.
        setFixedSize(11, 11);
        m_anim.setStartValue(0.0);
        m_anim.setEndValue(1.0);
        m_anim.setDuration(1000);
        m_anim.setEasingCurve(QEasingCurve::InOutSine);
        connect(&m_anim, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
            m_t = v.toReal();
            update();
        });
        // Reverses on every repetition.
        connect(&m_anim, &QVariantAnimation::finished, this, [this] {
            // start() begins at the end that suits the direction: a backward run goes from 1 down
            // to 0. The flip therefore continues from where the last run stopped, without a jump.
            m_anim.setDirection(m_anim.direction() == QAbstractAnimation::Forward ? QAbstractAnimation::Backward
                                                                                  : QAbstractAnimation::Forward);
            m_anim.start();
        });
    }
    qreal phase() const { return m_t; }

protected:
    void showEvent(QShowEvent *) override
    {
        // An animation already under way is left alone, so showing the dot again does not restart
        // its swell.
        if (m_anim.state() != QAbstractAnimation::Running)
            m_anim.start();
    }
    // Stopping here spares the timer ticks and repaints while another block is on show. A stop in
    // mid-run does not emit finished(), so the handler above does not start it again.
    void hideEvent(QHideEvent *) override { m_anim.stop(); }
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The diameter goes from 7 × 0.8 = 5.6 at phase 0 to 9.1 at phase 1, and the ellipse is
        // placed from the widget's centre so that it grows evenly on all sides.
        const qreal d = 7 * ui::mix(0.8, 1.3, m_t);
        p.setOpacity(ui::mix(0.5, 1.0, m_t));
        p.setPen(Qt::NoPen);
        p.setBrush(ui::Color::success());
        p.drawEllipse(QRectF(width() / 2.0 - d / 2, height() / 2.0 - d / 2, d, d));
    }

private:
    QVariantAnimation m_anim;
    qreal m_t = 0;
};

} // namespace

CodeProvisionView::CodeProvisionView(ProvisioningManager &provisioning, QString demoAccessCode, QWidget *parent)
    : QWidget(parent)
    , m_pm(provisioning)
    , m_demoCode(std::move(demoAccessCode))
{
    setMinimumSize(520, 600);
    auto *col = new QVBoxLayout(this);
    col->setContentsMargins(ui::margins(ui::Space::s24, ui::Space::none));
    col->setSpacing(ui::Space::none);
    // This stretch and its equal below the banner share the spare height, which keeps the card
    // centred while the product name stays at the bottom.
    col->addStretch(1);
    col->addSpacing(ui::Space::s24);
    col->addWidget(buildCard(), 0, Qt::AlignHCenter);

    // As wide as the card, so their edges line up. refresh() decides whether it shows.
    m_banner = new Banner(460, this);
    auto *bl = new QHBoxLayout(m_banner);
    bl->setContentsMargins(ui::margins(ui::Space::s12));
    bl->setSpacing(ui::Space::s10);
    bl->addWidget(new SymbolView(QStringLiteral("exclamationmark.triangle.fill"), ui::Color::alert(), ui::Size::icon14,
                                 m_banner),
                  0, Qt::AlignTop);
    m_bannerText = text(QString(), poppins(QFont::Normal, ui::FontSize::f12), ui::Color::alert(), m_banner, true);
    // Overrides the centring that text() sets: beside an icon, a message of several lines reads
    // from the left.
    m_bannerText->setAlignment(Qt::AlignLeft);
    bl->addWidget(m_bannerText, 1);
    col->addSpacing(ui::Space::s16);
    col->addWidget(m_banner, 0, Qt::AlignHCenter);

    col->addStretch(1);
    col->addSpacing(ui::Space::s24);
    // The entry carries its own 16 below, so nothing is left while hidden.
    m_demo = buildDemoEntry();
    m_demo->hide();
    col->addWidget(m_demo, 0, Qt::AlignHCenter);
    auto *product = new ClickLabel(QStringLiteral("Corvalto para Linux"), [this] { registerSecretTap(); }, this);
    product->setFont(poppins(QFont::Normal, ui::FontSize::f11));
    product->setStyleSheet(QStringLiteral("color: %1").arg(ui::Color::textTertiary().name()));
    m_product = product;
    col->addWidget(product, 0, Qt::AlignHCenter);
    col->addSpacing(ui::Space::s24);

    // Connected only after the widgets exist, because refresh() uses the pages, labels and buttons
    // without null checks.
    connect(&m_pm, &ProvisioningManager::codeStatusChanged, this, &CodeProvisionView::refresh);
    connect(&m_pm, &ProvisioningManager::provisionCodeFormattedChanged, this, &CodeProvisionView::refresh);
    connect(&m_pm, &ProvisioningManager::codeRemainingSecondsChanged, this, &CodeProvisionView::refresh);
    connect(&m_pm, &ProvisioningManager::errorChanged, this, &CodeProvisionView::refresh);
    connect(&m_pm, &ProvisioningManager::errorIsKeyringChanged, this, &CodeProvisionView::refresh);
    connect(&m_pm, &ProvisioningManager::waitingForKeyringChanged, this, &CodeProvisionView::refresh);
    connect(&m_pm, &ProvisioningManager::currentUserChanged, this, &CodeProvisionView::refresh);
    // No signal may have come yet, so the first block is chosen from the manager's present state.
    refresh();
}

QWidget *CodeProvisionView::buildCard()
{
    // Builds the card with its fixed heading and the stack of status blocks below it. The texts
    // and icons that change are kept in members for refresh(); the rest is left to its parent
    // widgets.
    auto *card = new Card(460, this);
    auto *shadow = new QGraphicsDropShadowEffect(card);
    shadow->setColor(ui::Color::brandTint());
    shadow->setBlurRadius(30);
    shadow->setOffset(0, 12);
    card->setGraphicsEffect(shadow);
    auto *col = new QVBoxLayout(card);
    col->setContentsMargins(ui::margins(ui::Space::s32, ui::Space::s36));
    col->setSpacing(ui::Space::s20);

    auto *head = column(card, ui::Space::s12);
    addCentred(head, new SymbolView(QStringLiteral("phone.fill"), ui::Color::brand(), ui::Size::icon40, head));
    head->layout()->addWidget(
        text(QStringLiteral("Vincula este equipo"), poppins(QFont::DemiBold, ui::FontSize::f18),
             ui::Color::textPrimary(), head));
    col->addWidget(head);

    // One block at a time; the hidden ones take no room, so the card is as
    // tall as the block on show.
    m_status = new QWidget(card);
    auto *blocks = new QVBoxLayout(m_status);
    blocks->setContentsMargins({});
    blocks->setSpacing(ui::Space::none);
    // Registers a block: sets its least height, hides it and adds it to m_pages. A new block has
    // to be made through here, since showBlock() only switches the widgets in that list. Its
    // object name is what statusBlockName() returns.
    const auto page = [this, blocks](QWidget *w, int minHeight) {
        w->setMinimumHeight(minHeight);
        w->hide();
        blocks->addWidget(w);
        m_pages.append(w);
        return w;
    };

    // Generating.
    m_progressPage = page(column(m_status, ui::Space::s16), 160);
    m_progressPage->setObjectName(QStringLiteral("requesting"));
    static_cast<QVBoxLayout *>(m_progressPage->layout())->addStretch(1);
    addCentred(m_progressPage, new Spinner(ui::Size::icon32, Spinner::tinted(ui::Color::brand(), 3), m_progressPage));
    m_progressText = text(QStringLiteral("Generando código…"), poppins(QFont::Normal, ui::FontSize::f13),
                          ui::Color::textSecondary(),
                          m_progressPage);
    m_progressPage->layout()->addWidget(m_progressText);
    // Shown while the keyring holds pairing: its password prompt may sit
    // behind this window, and nothing else would move meanwhile.
    m_keyringHint = text(QStringLiteral("Si el escritorio te pide la contraseña del llavero, escríbela para continuar."),
                         poppins(QFont::Normal, ui::FontSize::f12), ui::Color::textSecondary(), m_progressPage, true);
    m_keyringHint->hide();
    m_progressPage->layout()->addWidget(m_keyringHint);
    static_cast<QVBoxLayout *>(m_progressPage->layout())->addStretch(1);

    // Waiting: the code block.
    m_waitingPage = page(column(m_status, ui::Space::s16, kRingRoom), 0);
    m_waitingPage->setObjectName(QStringLiteral("waiting"));
    m_waitingPage->layout()->addWidget(
        text(QStringLiteral("Introduce este código en el panel de administración de tu centralita"),
             poppins(QFont::Normal, ui::FontSize::f13), ui::Color::textSecondary(), m_waitingPage, true));
    m_code = new QLabel(m_waitingPage);
    // Digits of equal width, so the code takes the same room whatever its numbers are.
    QFont codeFont = ui::withTabularDigits(ui::systemFont(ui::FontSize::f40, QFont::DemiBold));
    codeFont.setLetterSpacing(QFont::AbsoluteSpacing, 3);
    m_code->setTextFormat(Qt::PlainText);
    m_code->setFont(codeFont);
    m_code->setAlignment(Qt::AlignCenter);
    // The 34 is what the style sheet below adds to the text line: 16 of padding and 1 of border,
    // above and below, so 2 × 17. Change the two together, or the large digits may be cut.
    m_code->setMinimumHeight(QFontMetrics(codeFont).height() + 34);
    // Lets the user select the code with the mouse to copy it into the panel.
    m_code->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_code->setStyleSheet(QStringLiteral("color: %1; background: %2; border: 1px solid %3; border-radius: 16px;"
                                         " padding: 16px 0px;")
                              .arg(ui::Color::brandDark().name(), ui::Color::brandWash().name(QColor::HexArgb),
                                   ui::withOpacity(ui::Color::brand(), 0.15).name(QColor::HexArgb)));
    m_waitingPage->layout()->addWidget(m_code);
    auto *waitRow = new QWidget(m_waitingPage);
    auto *wr = new QHBoxLayout(waitRow);
    wr->setContentsMargins({});
    wr->setSpacing(ui::Space::s8);
    // With its partner at the end of the row, this stretch centres the dot, the text and the
    // countdown as one group.
    wr->addStretch(1);
    auto *dot = new PulseDot(waitRow);
    m_pulseDot = dot;
    wr->addWidget(dot);
    wr->addWidget(text(QStringLiteral("Esperando verificación…"), poppins(QFont::Normal, ui::FontSize::f12),
                       ui::Color::textSecondary(), waitRow));
    wr->addWidget(text(QStringLiteral("·"), poppins(QFont::Normal, ui::FontSize::f12), ui::Color::textTertiary(),
                       waitRow));
    m_clock = new SymbolView(QStringLiteral("clock"), ui::Color::textTertiary(), ui::Size::icon11, waitRow);
    // A layout of its own keeps the clock closer to its number than the row's other items are to
    // each other.
    auto *countdownRow = new QHBoxLayout;
    countdownRow->setSpacing(ui::Space::s4);
    countdownRow->addWidget(m_clock);
    // Starts empty and is filled by refresh(). Tabular digits stop the centred row from shifting
    // sideways as the seconds change.
    m_countdown =
        text(QString(), ui::withTabularDigits(poppins(QFont::Medium, ui::FontSize::f12)), ui::Color::textTertiary(),
             waitRow);
    m_countdown->setToolTip(QStringLiteral("El código caduca al llegar a cero"));
    countdownRow->addWidget(m_countdown);
    wr->addLayout(countdownRow);
    wr->addStretch(1);
    m_waitingPage->layout()->addWidget(waitRow);
    // Lets the user drop a code that is still valid. It gets no Return shortcut, so a stray key
    // press does not replace a code being typed into the panel.
    auto *newCode =
        new PillButton(QStringLiteral("Generar nuevo código"), ui::Color::brand(), false, false, m_waitingPage);
    newCode->setSymbol(QStringLiteral("arrow.clockwise"));
    newCode->setObjectName(QStringLiteral("newCodeWaiting"));
    connect(newCode, &QAbstractButton::clicked, this, &CodeProvisionView::restart);
    addCentred(m_waitingPage, newCode);

    // Verified.
    m_verifiedPage = page(column(m_status, ui::Space::s16), 160);
    m_verifiedPage->setObjectName(QStringLiteral("verified"));
    static_cast<QVBoxLayout *>(m_verifiedPage->layout())->addStretch(1);
    addCentred(m_verifiedPage, new Spinner(ui::Size::icon32, Spinner::tinted(ui::Color::brand(), 3), m_verifiedPage));
    m_verifiedPage->layout()->addWidget(
        titled(m_verifiedPage,
               text(QStringLiteral("Configurando el equipo…"), poppins(QFont::DemiBold, ui::FontSize::f16),
                    ui::Color::textPrimary(),
                    m_verifiedPage),
               text(QStringLiteral("Código verificado. Conectando con el servidor."),
                    poppins(QFont::Normal, ui::FontSize::f12),
                    ui::Color::textSecondary(), m_verifiedPage, true)));
    static_cast<QVBoxLayout *>(m_verifiedPage->layout())->addStretch(1);

    // Activated.
    m_activatedPage = page(column(m_status, ui::Space::s16), 160);
    m_activatedPage->setObjectName(QStringLiteral("activated"));
    auto *check = makeIconCircle(QStringLiteral("checkmark"), ui::Color::success(), 72, m_activatedPage);
    static_cast<QVBoxLayout *>(m_activatedPage->layout())->addStretch(1);
    addCentred(m_activatedPage, check);
    // Empty until refresh() writes the current user's name and address; it is hidden while there
    // is no user, leaving the title alone.
    m_activatedUser = text(QString(), poppins(QFont::Normal, ui::FontSize::f12), ui::Color::textSecondary(),
                           m_activatedPage, true);
    m_activatedPage->layout()->addWidget(titled(m_activatedPage,
                                                text(QStringLiteral("Equipo vinculado"),
                                                     poppins(QFont::DemiBold, ui::FontSize::f16),
                                                     ui::Color::textPrimary(), m_activatedPage),
                                                m_activatedUser));
    static_cast<QVBoxLayout *>(m_activatedPage->layout())->addStretch(1);

    // Expired or cancelled.
    m_expiredPage = page(column(m_status, ui::Space::s16, kRingRoom), 0);
    m_expiredPage->setObjectName(QStringLiteral("expired"));
    auto *clock =
        makeIconCircle(QStringLiteral("clock.badge.exclamationmark"), ui::Color::warning(), 64, m_expiredPage);
    addCentred(m_expiredPage, clock);
    m_expiredPage->layout()->addWidget(
        titled(m_expiredPage,
               text(QStringLiteral("Código caducado"), poppins(QFont::DemiBold, ui::FontSize::f16),
                    ui::Color::textPrimary(),
                    m_expiredPage),
               text(QStringLiteral("Genera uno nuevo para vincular este equipo."),
                    poppins(QFont::Normal, ui::FontSize::f12),
                    ui::Color::textSecondary(), m_expiredPage, true)));
    // Kept in a member because refresh() gives it the Return shortcut and takes it away again.
    m_expiredButton =
        new PillButton(QStringLiteral("Generar nuevo código"), ui::Color::brand(), true, false, m_expiredPage);
    m_expiredButton->setSymbol(QStringLiteral("arrow.clockwise"));
    connect(m_expiredButton, &QAbstractButton::clicked, this, &CodeProvisionView::restart);
    addCentred(m_expiredPage, m_expiredButton);

    // Error.
    m_errorPage = page(column(m_status, ui::Space::s16, kRingRoom), 0);
    m_errorPage->setObjectName(QStringLiteral("error"));
    // The network's failures and the keyring's look apart: each says where to look.
    m_networkIcon = makeIconCircle(QStringLiteral("wifi.exclamationmark"), ui::Color::alert(), 64, m_errorPage);
    addCentred(m_errorPage, m_networkIcon);
    m_keyringIcon = makeIconCircle(QStringLiteral("lock.shield"), ui::Color::alert(), 64, m_errorPage);
    addCentred(m_errorPage, m_keyringIcon);
    m_keyringIcon->hide();
    // The text and the title are made in this order, but titled() decides how they are stacked:
    // title first.
    m_errorText = text(QString(), poppins(QFont::Normal, ui::FontSize::f12), ui::Color::textSecondary(), m_errorPage,
                       true);
    m_errorTitle =
        text(QStringLiteral("Error de conexión"), poppins(QFont::DemiBold, ui::FontSize::f16), ui::Color::textPrimary(),
             m_errorPage);
    m_errorPage->layout()->addWidget(titled(m_errorPage, m_errorTitle, m_errorText));
    m_retryButton = new PillButton(QStringLiteral("Reintentar"), ui::Color::brand(), true, false, m_errorPage);
    m_retryButton->setSymbol(QStringLiteral("arrow.clockwise"));
    connect(m_retryButton, &QAbstractButton::clicked, this, &CodeProvisionView::restart);
    addCentred(m_errorPage, m_retryButton);

    col->addWidget(m_status);
    // The ring room under the last button is part of the card's padding.
    col->setContentsMargins(ui::Space::s32, ui::Space::s36, ui::Space::s32, ui::Space::s36 - kRingRoom);
    return card;
}

// Builds the demo entry: a password field, a button and a line for a wrong code. Return in the
// field and a click on the button both lead to verifyDemoCode().
QWidget *CodeProvisionView::buildDemoEntry()
{
    auto *box = column(this, ui::Space::s8, ui::Space::s16);
    box->layout()->addWidget(
        text(QStringLiteral("Modo demostración"), poppins(QFont::DemiBold, ui::FontSize::f11),
             ui::Color::textSecondary(), box));
    auto *row = new QWidget(box);
    auto *r = new QHBoxLayout(row);
    // Room for the focus rings of the field and the button.
    r->setContentsMargins(ui::margins(kRingRoom));
    r->setSpacing(ui::Space::s8);
    // Typed characters are masked. The style sheet below keeps the text still when focus thickens
    // the border: 1 of border and 10 of padding become 2 and 9, which is 11 either way.
    m_demoField = new QLineEdit(row);
    m_demoField->setEchoMode(QLineEdit::Password);
    m_demoField->setPlaceholderText(QStringLiteral("Código"));
    m_demoField->setFixedSize(140, ui::Size::buttonHeight);
    m_demoField->setFont(poppins(QFont::Normal, ui::FontSize::f12));
    // The rounded field of the kit's search box; the border takes the brand
    // colour while the field has the keyboard.
    m_demoField->setStyleSheet(
        QStringLiteral("QLineEdit { background: %1; border: 1px solid %2; border-radius: 8px; padding: 0 10px; color: %3; }"
                       " QLineEdit:focus { border: 2px solid %4; padding: 0 9px; }")
            .arg(ui::Color::surface().name(), ui::Color::border().name(), ui::Color::textPrimary().name(),
                 ui::Color::brandMuted().name(QColor::HexArgb)));
    // Return here is the demo check, even while a block's button answers
    // Return elsewhere on the screen.
    m_demoField->installEventFilter(this);
    connect(m_demoField, &QLineEdit::returnPressed, this, &CodeProvisionView::verifyDemoCode);
    r->addWidget(m_demoField);
    m_activate = new PillButton(QStringLiteral("Activar"), ui::Color::brand(), true, false, row);
    m_activate->setObjectName(QStringLiteral("activate"));
    connect(m_activate, &QAbstractButton::clicked, this, &CodeProvisionView::verifyDemoCode);
    r->addWidget(m_activate);
    addCentred(box, row);
    m_demoError = text(QStringLiteral("Código no válido"), poppins(QFont::Normal, ui::FontSize::f11),
                       ui::Color::alert(), box);
    // Stays hidden until a check fails; a successful one hides it again.
    m_demoError->hide();
    box->layout()->addWidget(m_demoError);
    return box;
}

// Qt sends ShortcutOverride to the focused widget before it looks for a matching shortcut.
// Accepting it makes Return arrive as an ordinary key press, so the field emits returnPressed()
// instead of the retry or expired button being clicked.
bool CodeProvisionView::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_demoField && event->type() == QEvent::ShortcutOverride) {
        const auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            event->accept(); // the field takes the key; no shortcut fires
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// Makes one block visible and hides the others. refresh() runs on each countdown tick, so a call
// for the block already on show returns at once and does not touch the layout.
void CodeProvisionView::showBlock(QWidget *block)
{
    if (m_current == block)
        return;
    m_current = block;
    for (QWidget *page : std::as_const(m_pages))
        page->setVisible(page == block);
}

QString CodeProvisionView::countdownText(qint64 seconds)
{
    // Minutes are not padded and seconds have two digits: 125 gives 125 / 60 = 2 and 125 % 60 = 5,
    // so "2:05", and 59 gives "0:59". There are no hours, so 3600 reads "60:00".
    return QString::asprintf("%lld:%02lld", seconds / 60, seconds % 60);
}

QString CodeProvisionView::statusBlockName() const
{
    // Empty only until the first block is shown, which the constructor's refresh() does.
    return m_current ? m_current->objectName() : QString();
}

// Common slot of the three buttons that ask for another code.
void CodeProvisionView::restart()
{
    // The timer has to run before the request: if the manager changes its status during the call,
    // refresh() already needs the time of the press.
    m_sinceRestart.start();
    m_pm.restartCodeRequest();
}

// Brings the whole screen in line with the manager. It can run at any time and as often as needed,
// since it derives what it shows from the current state; only the hold after a restart depends on
// earlier calls.
void CodeProvisionView::refresh()
{
    const Status status = m_pm.codeStatus();
    // An answer that came back at once waits on the progress block until the
    // press has been seen to do something.
    const bool busy = status == Status::idle || status == Status::requesting;
    // Without a pending restart the full time counts as already shown, so nothing is held. This
    // covers the first request and later changes of status.
    const qint64 shown = m_sinceRestart.isValid() ? m_sinceRestart.elapsed() : retryShownMs;
    // Holds only a result that would replace the progress block. If the answer comes 100 ms after
    // the press, the block stays for the remaining retryShownMs - 100 and the timer then calls
    // refresh() again. Once a result is let through, the timer is invalidated so that the next
    // change shows at once. While the status is still busy it keeps running, so the time counts
    // from the press.
    const bool holdProgress = !busy && m_current == m_progressPage && shown < retryShownMs;
    if (holdProgress)
        QTimer::singleShot(int(retryShownMs - shown), this, &CodeProvisionView::refresh);
    else if (!busy)
        m_sinceRestart.invalidate();
    // A held result is drawn as requesting; the real status is still used for the shortcuts and
    // texts below.
    switch (holdProgress ? Status::requesting : status) {
    case Status::idle:
    case Status::requesting:
        showBlock(m_progressPage);
        break;
    case Status::waiting:
        showBlock(m_waitingPage);
        break;
    case Status::verified:
        showBlock(m_verifiedPage);
        break;
    case Status::activated:
        showBlock(m_activatedPage);
        break;
    case Status::expired:
    case Status::cancelled:
        showBlock(m_expiredPage);
        break;
    case Status::error:
        showBlock(m_errorPage);
        break;
    }
    // Return picks the block's own button; the waiting block has none.
    m_expiredButton->setShortcut(status == Status::expired || status == Status::cancelled ? QKeySequence(Qt::Key_Return)
                                                                                           : QKeySequence());
    // Set again on each refresh, so Return belongs to at most one of the two buttons and to
    // neither in the other states.
    m_retryButton->setShortcut(status == Status::error ? QKeySequence(Qt::Key_Return) : QKeySequence());

    const auto &formatted = m_pm.provisionCodeFormatted();
    // Dashes in groups of three stand in while there is no code, so the box does not look empty.
    m_code->setText(formatted.value_or(QStringLiteral("--- --- ---")));
    m_code->setAccessibleName(QStringLiteral("Código de vinculación ") + formatted.value_or(QString()));
    const qint64 remaining = m_pm.codeRemainingSeconds();
    // The last minute is drawn in the alert colour: 60 seconds, "1:00", is still muted, and 59,
    // "0:59", is not. The clock icon takes the same ink.
    const QColor &ink = remaining > 59 ? ui::Color::textTertiary() : ui::Color::alert();
    m_countdown->setText(countdownText(remaining));
    m_countdown->setStyleSheet(QStringLiteral("color: %1").arg(ink.name()));
    m_clock->setColor(ink);

    const bool keyring = m_pm.errorIsKeyring();
    m_errorTitle->setText(keyring ? QStringLiteral("Llavero del sistema no disponible") : QStringLiteral("Error de conexión"));
    // The manager's own message wins; the general sentence is for an error that came without one.
    m_errorText->setText(m_pm.error().value_or(QStringLiteral("No se pudo conectar con el servidor.")));
    m_networkIcon->setVisible(!keyring);
    m_keyringIcon->setVisible(keyring);
    // Tied to requesting, so the keyring wording appears only on the progress block while a code
    // is being asked for.
    const bool waitingForKeyring = status == Status::requesting && m_pm.waitingForKeyring();
    m_progressText->setText(waitingForKeyring ? QStringLiteral("Esperando al llavero del sistema…")
                                              : QStringLiteral("Generando código…"));
    m_keyringHint->setVisible(waitingForKeyring);
    // The error block already prints the message, so the banner is kept for an error that comes
    // with any other status, for instance while a code is still waiting.
    const bool banner = m_pm.error().has_value() && status != Status::error;
    m_banner->setVisible(banner);
    m_bannerText->setText(m_pm.error().value_or(QString()));

    const auto &user = m_pm.currentUser();
    m_activatedUser->setVisible(user.has_value());
    if (user)
        m_activatedUser->setText(user->name + QStringLiteral(" (") + user->email + QStringLiteral(")"));
}

// Counts clicks on the product name. The count has no time limit and is not reset, so five clicks
// over the life of the view are enough. The isHidden() test means the entry is revealed and faded
// in once; a sixth click changes nothing.
void CodeProvisionView::registerSecretTap()
{
    ++m_secretTaps;
    if (m_secretTaps >= 5 && m_demo->isHidden()) {
        m_demo->show();
        ui::fadeIn(m_demo, 250);
    }
}

void CodeProvisionView::verifyDemoCode()
{
    // Only spaces and tabs are forgiven, not line breaks.
    QString typed = m_demoField->text();
    qsizetype start = 0;
    qsizetype end = typed.size();
    // Moves both ends inwards past blanks and leaves those in the middle. With a space, "AB", a
    // space and a tab, start stops at 1 and end at 3, so mid(1, 2) is "AB". If the input is all
    // blanks, start meets end and the result is empty.
    while (start < end && (typed[start] == u' ' || typed[start] == u'\t'))
        ++start;
    while (end > start && (typed[end - 1] == u' ' || typed[end - 1] == u'\t'))
        --end;
    typed = typed.mid(start, end - start);
    // Without a configured demo code no input is accepted, not even an empty field. Otherwise the
    // match is exact, including upper and lower case.
    if (!m_demoCode.isEmpty() && typed == m_demoCode) {
        m_demoError->hide();
        m_pm.activateDemoMode();
        return;
    }
    // What was typed stays in the field so that it can be corrected.
    m_demoError->show();
}

void CodeProvisionView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Spontaneous events come from the window system, for example when a minimised window returns,
    // and must not ask for a code. The idle test keeps the present code or result when the view is
    // hidden and shown again.
    if (!event->spontaneous() && m_pm.codeStatus() == Status::idle)
        m_pm.requestCode();
}

void CodeProvisionView::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), ui::Color::appBackground());
    // A glow from the top left corner that fades out at a radius of 520. Beyond its last stop a
    // gradient goes on with that stop's colour, here transparent, so filling the whole rectangle
    // leaves the background as it is.
    QRadialGradient tl(QPointF(0, 0), 520);
    tl.setColorAt(0, ui::withOpacity(ui::Color::accent(), 0.16));
    tl.setColorAt(1, Qt::transparent);
    p.fillRect(rect(), tl);
    // Its counterpart starts at the bottom right corner. The centre is taken from the current
    // size, so it follows the corner when the window is resized.
    QRadialGradient br(QPointF(width(), height()), 560);
    br.setColorAt(0, ui::Color::brandTint());
    br.setColorAt(1, Qt::transparent);
    p.fillRect(rect(), br);
}
