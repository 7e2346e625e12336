/*
 * Builds a dimmed backdrop with a centred card of tips, and closes it by changing the console's
 * navigation state instead of hiding itself. The painting is split: the overlay draws the dimming,
 * the shadow and the card's rounded shape, while an opaque child with its corners masked off draws
 * the body over it. Both buttons clear the tips flag and then record the tips as seen in the
 * layout store, and Return goes through the same button click. The card has a fixed width, so its
 * height follows from how the texts wrap, and it is centred again on every resize.
 */
#include "app/OperatorTipsOverlay.h"

#include "app/AppShortcuts.h"

#include "operator/OperatorConsole.h"
#include "operator/OperatorLayoutStore.h"
#include "ui/Metrics.h"
#include "ui/ShellNavigation.h"
#include "ui/Theme.h"
#include "ui/views/PillButton.h"
#include "ui/views/PlainButton.h"
#include "ui/views/SymbolView.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPaintEvent>
#include <QPainter>
#include <QVBoxLayout>

#include <cmath>

namespace {

constexpr int cardWidth = 700;

// Plain text format keeps Qt from reading the content as rich text. Word wrap makes the label's
// height depend on its width, which is why placeCard() asks for a height at the card's width.
QLabel *text(const QString &content, const QFont &font, const QColor &color, QWidget *parent)
{
    auto *label = new QLabel(content, parent);
    label->setTextFormat(Qt::PlainText);
    label->setFont(font);
    label->setWordWrap(true);
    QPalette p = label->palette();
    p.setColor(QPalette::WindowText, color);
    label->setPalette(p);
    return label;
}

// One tip: its symbol on a tinted square, the title and the text, on a
// faint rounded cell.
class TipCell final : public QWidget {
public:
    TipCell(const OperatorTipsOverlay::Tip &tip, QWidget *parent) : QWidget(parent)
    {
        setObjectName(QStringLiteral("tipCell"));
        setMinimumHeight(96);
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(ui::margins(ui::Space::s12));
        row->setSpacing(ui::Space::s12);
        auto *icon = new QWidget(this);
        icon->setFixedSize(ui::Size::iconTileLarge, ui::Size::iconTileLarge);
        auto *centre = new QHBoxLayout(icon);
        centre->setContentsMargins({});
        centre->addWidget(new SymbolView(tip.icon, ui::Color::brand(), ui::Size::icon18, icon), 0, Qt::AlignCenter);
        // Kept because the icon widget only reserves space: paintEvent() reads its geometry to
        // draw the tinted square behind the symbol.
        m_icon = icon;
        row->addWidget(icon, 0, Qt::AlignTop);
        auto *col = new QVBoxLayout;
        col->setSpacing(ui::Space::s3);
        col->addWidget(text(tip.title, ui::poppinsFont(QFont::DemiBold, ui::FontSize::f13), ui::Color::textPrimary(),
                            this));
        col->addWidget(text(tip.text, ui::Font::regular11(), ui::Color::textSecondary(), this));
        // Takes up the spare height when the other cell in the row is taller, so the title and
        // text stay together at the top.
        col->addStretch(1);
        row->addLayout(col, 1);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(ui::withOpacity(ui::Color::surfaceMuted(), 0.6));
        painter.drawRoundedRect(QRectF(rect()), ui::Radius::r12, ui::Radius::r12);
        painter.setBrush(ui::withOpacity(ui::Color::brand(), 0.1));
        painter.drawRoundedRect(QRectF(m_icon->geometry()), ui::Radius::r10, ui::Radius::r10);
    }

private:
    QWidget *m_icon;
};

// The card's body, opaque but for its rounded corners, which the overlay
// draws: what changes beneath the body (a clock, a pulse) is neither drawn
// nor animated, and the card is not drawn again over it.
class TipsCard final : public QWidget {
public:
    // The attribute tells Qt not to clear the background first, so paintEvent() has to fill the
    // whole rectangle; a gap there would show stale pixels.
    explicit TipsCard(QWidget *parent) : QWidget(parent) { setAttribute(Qt::WA_OpaquePaintEvent); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), ui::Color::surface());
    }
    void resizeEvent(QResizeEvent *event) override
    {
        QWidget::resizeEvent(event);
        // Rounded up, so a fractional radius can't leave a strip of the body over the curve the
        // overlay paints.
        const int r = int(std::ceil(ui::Radius::r18));
        // Two crossing rectangles leave out an r by r square at each corner. With r = 18 and a
        // size of 700 by 400, the first covers x from 18 to 682 at full height and the second y
        // from 18 to 382 at full width. The mask depends on the size, so it is rebuilt on each
        // resize.
        QRegion body(r, 0, width() - 2 * r, height());
        body += QRect(0, r, width(), height() - 2 * r);
        setMask(body);
    }
};

} // namespace

QList<OperatorTipsOverlay::Tip> OperatorTipsOverlay::tips()
{
    // The order here is the reading order on the card: the constructor fills the grid row by row,
    // two tips to a row.
    return {
        {QStringLiteral("hand.draw.fill"), QStringLiteral("Arrastra para transferir"),
         QStringLiteral("Coge una llamada de la bandeja de entrantes, de una tarjeta o de tu barra de llamada y suéltala "
                        "sobre la persona.")},
        // The combination as this desktop writes it ("Ctrl+K"), under a
        // keyboard: this desktop's keys carry no ⌘.
        {QStringLiteral("keyboard"), shortcuts::hint(shortcuts::palette()) + QStringLiteral(" lo encuentra todo"),
         QStringLiteral("Escribe un nombre, una extensión, un departamento o un número y elige: llamar, transferir, "
                        "capturar, aparcar…")},
        {QStringLiteral("ellipsis.circle"), QStringLiteral("⋯ = todas las acciones"),
         QStringLiteral("Cada ficha lleva Llamar o Capturar a la vista; en ⋯ (o con clic derecho): transferir, "
                        "supervisar, No molestar, nota local, favoritos y grupos.")},
        {QStringLiteral("space"), QStringLiteral("Espacio atiende"),
         QStringLiteral("La llamada que más tiempo lleva sonando se atiende con Espacio. Con 1–9 llamas (o pasas tu "
                        "llamada) a tus favoritos.")},
    };
}

OperatorTipsOverlay::OperatorTipsOverlay(OperatorConsole &console, QWidget *parent)
    : QWidget(parent), m_console(console), m_card(new TipsCard(this))
{
    setObjectName(QStringLiteral("tipsOverlay"));
    setAccessibleName(QStringLiteral("Consejos de uso"));
    setFocusPolicy(Qt::StrongFocus);
    m_card->setFixedWidth(cardWidth);
    auto *content = new QVBoxLayout(m_card);
    content->setContentsMargins(ui::margins(ui::Space::s24));
    content->setSpacing(ui::Space::s18);
    auto *heading = new QVBoxLayout;
    heading->setSpacing(ui::Space::s4);
    heading->addWidget(text(QStringLiteral("Bienvenida a la consola de operadora"), ui::Font::semibold18(),
                            ui::Color::textPrimary(), m_card));
    heading->addWidget(text(QStringLiteral("Cuatro gestos y lo tienes. Puedes volver a ver esto en el botón ? del panel."),
                            ui::Font::regular11(), ui::Color::textSecondary(), m_card));
    content->addLayout(heading);
    auto *grid = new QGridLayout;
    grid->setSpacing(ui::Space::s14);
    // Two even columns, whichever tip has the longer text.
    grid->setColumnStretch(0, 1);
    grid->setColumnStretch(1, 1);
    const QList<Tip> all = tips();
    // Row is i / 2 and column is i % 2, so tip 0 lands at (0, 0), tip 1 at (0, 1), tip 2 at (1, 0)
    // and tip 3 at (1, 1). An odd number of tips would leave the last row half filled.
    for (int i = 0; i < all.size(); ++i)
        grid->addWidget(new TipCell(all.at(i), m_card), i / 2, i % 2);
    content->addLayout(grid);

    auto *buttons = new QHBoxLayout;
    m_allShortcuts = PlainButton::withText(QStringLiteral("Ver todos los atajos"), ui::Font::regular11(),
                                           ui::Color::brand(), m_card);
    m_allShortcuts->setObjectName(QStringLiteral("allShortcuts"));
    m_gotIt = new PillButton(QStringLiteral("Entendido"), ui::Color::brand(), true, false, m_card);
    m_gotIt->setObjectName(QStringLiteral("gotIt"));
    buttons->addWidget(m_allShortcuts);
    buttons->addStretch(1);
    buttons->addWidget(m_gotIt);
    content->addLayout(buttons);

    connect(m_allShortcuts, &QAbstractButton::clicked, this, [this] {
        // The sheet is asked for before the tips go, because OperatorGlobalOverlays::sync() runs
        // on both changes. In the other order it would find no layer in between, give the focus
        // back to the control beneath and then take it away again.
        m_console.navigation().setShowShortcuts(true);
        m_console.navigation().setShowTips(false);
        // The overlay may already be hidden and due for deletion here, but sync() removes it with
        // deleteLater(), so m_console can still be reached. Deleting it directly would break this
        // line.
        m_console.layoutStore().markTipsSeen();
    });
    connect(m_gotIt, &QAbstractButton::clicked, this, [this] {
        m_console.navigation().setShowTips(false);
        m_console.layoutStore().markTipsSeen();
    });
    // Gives the card a first size and position; resizeEvent() repeats this once the host sets the
    // overlay's real geometry.
    placeCard();
}

void OperatorTipsOverlay::placeCard()
{
    // heightForWidth() gives -1 when a layout has no height that depends on its width; the size
    // hint then stands in.
    const int h = m_card->heightForWidth(cardWidth) > 0 ? m_card->heightForWidth(cardWidth) : m_card->sizeHint().height();
    m_card->resize(cardWidth, h);
    // Centred, but never above the top edge: a card 400 high sits at y = 100 in an overlay of 600,
    // and at y = 0 in one of 300, where the plain sum would give -50.
    m_card->move((width() - cardWidth) / 2, std::max(0, (height() - h) / 2));
}

void OperatorTipsOverlay::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    placeCard();
}

void OperatorTipsOverlay::paintEvent(QPaintEvent *event)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(event->rect(), ui::withOpacity(Qt::black, 0.25));
    // Most repaints are of something beneath the backdrop, away from the
    // card: its shadow and corners are drawn only where they are.
    constexpr qreal blur = 30;
    const QPointF offset(0, 12);
    const QRectF card = m_card->geometry();
    // The area the shadow can reach, moved down by the offset and grown by the blur. A card at
    // (100, 100) of 700 by 400 gives x from 70 to 830 and y from 82 to 542. A larger blur or
    // offset must go through these same values, or the early return would cut the shadow off.
    const QRectF shadow = card.translated(offset).adjusted(-blur, -blur, blur, blur);
    if (!shadow.intersects(event->rect()))
        return;
    ui::paintSoftShadow(painter, card, ui::Radius::r18, ui::withOpacity(Qt::black, 0.25), blur, offset);
    if (!card.intersects(event->rect()))
        return;
    painter.setPen(Qt::NoPen);
    painter.setBrush(ui::Color::surface());
    // Only the corners of this shape stay visible, since the card's opaque body covers the rest.
    // Both use the same surface colour, so no seam shows between them.
    painter.drawRoundedRect(card, ui::Radius::r18, ui::Radius::r18);
}

void OperatorTipsOverlay::mousePressEvent(QMouseEvent *event)
{
    // The backdrop swallows clicks without closing.
    event->accept();
}

void OperatorTipsOverlay::keyPressEvent(QKeyEvent *event)
{
    // "Entendido" is the default action.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        // click() emits the same signal as the mouse, so the closing and the marking stay in one
        // place. The key arrives here because sync() focuses the overlay when neither the palette
        // nor the sheet is up.
        m_gotIt->click();
        return;
    }
    QWidget::keyPressEvent(event);
}
