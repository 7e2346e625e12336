/*
 * Draws a shortcut help sheet: a dimmed backdrop with a centred card of key caps and descriptions.
 * The constructor takes the table from groups(), measures the widest cap, then has groupBlock()
 * build each group into one of two columns. The layouts are remembered so that setCompact() can
 * change their spacing later. placeCard() runs at the end of construction and on each resize,
 * picks the spacing and centres the card. Closing is only requested by signal; the sheet does not
 * hide itself.
 */
#include "app/ShortcutsSheet.h"

#include "app/AppShortcuts.h"

#include "ui/Icons.h"
#include "ui/Metrics.h"
#include "ui/Theme.h"
#include "ui/views/PlainButton.h"
#include "ui/views/SymbolView.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

namespace {

constexpr int cardWidth = 760;

// A key combination on a small rounded cap.
class KeyCap final : public QLabel {
public:
    KeyCap(const QString &keys, QWidget *parent) : QLabel(keys, parent)
    {
        QFont f = ui::systemFont(ui::FontSize::f11_5, QFont::DemiBold);
        setFont(f);
        setContentsMargins(ui::margins(ui::Space::s6, ui::Space::s2));
        QPalette p = palette();
        p.setColor(QPalette::WindowText, ui::Color::textPrimary());
        setPalette(p);
    }

protected:
    void paintEvent(QPaintEvent *event) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(ui::Color::border(), 1));
        painter.setBrush(ui::Color::surfaceMuted());
        // A 1 pixel pen is centred on its path, so the half-pixel inset keeps the line whole: on a
        // cap 40 wide the path runs from 0.5 to 39.5 and the left stroke covers 0 to 1.
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), ui::Radius::r5, ui::Radius::r5);
        // Ended by hand because QLabel opens its own painter on this widget next, and a widget
        // takes one active painter at a time. The text then lands on top of the cap.
        painter.end();
        QLabel::paintEvent(event);
    }
};

QLabel *text(const QString &content, const QFont &font, const QColor &color, QWidget *parent)
{
    auto *label = new QLabel(content, parent);
    label->setTextFormat(Qt::PlainText);
    label->setFont(font);
    QPalette p = label->palette();
    p.setColor(QPalette::WindowText, color);
    label->setPalette(p);
    return label;
}

} // namespace

// Builds the list afresh on each call. The constructor picks groups by their index here, so moving
// one can change its column, and an added one stays off the card until its index is listed there.
QList<ShortcutsSheet::Group> ShortcutsSheet::groups()
{
    // Combinations are named the way this desktop writes them ("Ctrl+K").
    using shortcuts::hint;
    return {
        {QStringLiteral("En cualquier sección"),
         {{hint(shortcuts::palette()), QStringLiteral("Buscar persona o número y actuar (paleta de comandos)")},
          {hint(shortcuts::sectionSearch()), QStringLiteral("Buscar en la sección: panel, chats, historial, contactos o registros")},
          {hint(shortcuts::dial()), QStringLiteral("Marcar un número (Llamadas)")},
          {hint(shortcuts::section(1)) + QStringLiteral(" – ") + hint(shortcuts::section(5)), QStringLiteral("Centralita, Conversaciones, Llamadas, Contactos, Ajustes")},
          {hint(shortcuts::shortcutsSheet()), QStringLiteral("Mostrar u ocultar estos atajos")},
          {hint(QKeySequence(Qt::Key_Escape)),
           QStringLiteral("Cerrar paleta, teclado de tonos, ayuda, detalle o filtros; en un buscador, borrar (nunca cuelga)")},
          {QStringLiteral("↩"), QStringLiteral("Contestar la llamada que suena en este equipo (si no estás escribiendo)")}}},
        {QStringLiteral("En el panel"),
         {{QStringLiteral("Espacio  ·  ↩"), QStringLiteral("Atender la llamada que más tiempo lleva sonando")},
          // The cards' own keys: a key no sheet names is one nobody finds.
          {QStringLiteral("↑ ↓ ← →"), QStringLiteral("Moverse por las fichas")},
          {QStringLiteral("↩  ·  Menú"), QStringLiteral("Llamar a la ficha · ver sus acciones")},
          {QStringLiteral("1 – 9"), QStringLiteral("Favorito N: llamarle, o pasarle tu llamada en curso")},
          {hint(QKeySequence(Qt::SHIFT | Qt::Key_1)) + QStringLiteral(" – 9"), QStringLiteral("Pasar tu llamada con consulta (atendida)")},
          {hint(shortcuts::tvMode()), QStringLiteral("Modo TV del Muro (pantalla completa)")}}},
        {QStringLiteral("En la paleta"),
         {{QStringLiteral("↑ ↓"), QStringLiteral("Moverse por los resultados")},
          {QStringLiteral("↩"), QStringLiteral("Acción principal (llamar, transferir, capturar…)")},
          {hint(QKeySequence(Qt::CTRL | Qt::Key_Return)), QStringLiteral("Acción alternativa (p. ej. transferencia con consulta)")},
          {QStringLiteral("⇥"), QStringLiteral("Ver todas las acciones del resultado")}}},
        {QStringLiteral("En una llamada"),
         {{QStringLiteral("0 – 9  * #"), QStringLiteral("Con el teclado de tonos de la barra abierto: tonos (DTMF)")},
          {hint(shortcuts::silentRing()), QStringLiteral("Silencio: este equipo no suena (no es «No molestar»)")}}},
        {QStringLiteral("Con el ratón"),
         {{QStringLiteral("Arrastrar"),
           QStringLiteral("Una llamada (bandeja, tarjeta o tu barra) sobre una extensión la transfiere")},
          {QStringLiteral("Arrastrar"), QStringLiteral("Una aparcada sobre una extensión la recupera allí")},
          {QStringLiteral("⋯ · Clic derecho"),
           QStringLiteral("Todas las acciones de una extensión (el botón ⋯ de cada ficha)")}}},
    };
}

// m_keyColumn must be final before this runs: the key side of each line gets that fixed width,
// which makes the descriptions line up. The block's layout is also kept in m_blocks, through which
// setCompact() reaches the row spacing.
QWidget *ShortcutsSheet::groupBlock(const Group &group, QWidget *parent)
{
    auto *block = new QWidget(parent);
    auto *col = new QVBoxLayout(block);
    col->setContentsMargins({});
    col->setSpacing(ui::Space::s8);
    m_blocks.append(col);
    QFont titleFont = ui::systemFont(ui::FontSize::f10_5, QFont::Bold);
    titleFont.setLetterSpacing(QFont::AbsoluteSpacing, 0.5);
    col->addWidget(text(group.title.toUpper(), titleFont, ui::Color::textTertiary(), block));
    for (const Row &row : group.rows) {
        auto *line = new QHBoxLayout;
        line->setSpacing(ui::Space::s10);
        auto *keys = new QWidget(block);
        keys->setFixedWidth(m_keyColumn);
        auto *keysLayout = new QHBoxLayout(keys);
        keysLayout->setContentsMargins({});
        keysLayout->addWidget(new KeyCap(row.keys, keys));
        // The stretch takes the rest of the key column, so a short cap keeps its own width at the
        // left.
        keysLayout->addStretch(1);
        line->addWidget(keys, 0, Qt::AlignTop);
        QLabel *description = text(row.description, ui::Font::regular11(), ui::Color::textSecondary(), block);
        description->setWordWrap(true);
        line->addWidget(description, 1, Qt::AlignTop);
        col->addLayout(line);
    }
    return block;
}

ShortcutsSheet::ShortcutsSheet(QWidget *parent) : QWidget(parent), m_card(new QWidget(this))
{
    setObjectName(QStringLiteral("shortcutsSheet"));
    setAccessibleName(QStringLiteral("Atajos de teclado"));
    m_card->setObjectName(QStringLiteral("shortcutsCard"));
    m_card->setFixedWidth(cardWidth);
    auto *content = m_content = new QVBoxLayout(m_card);
    content->setContentsMargins(ui::margins(ui::Space::s24));
    content->setSpacing(ui::Space::s16);

    auto *header = new QHBoxLayout;
    header->setSpacing(ui::Space::s8);
    header->addWidget(new SymbolView(QStringLiteral("keyboard"), ui::Color::textPrimary(), ui::Size::icon18, m_card));
    header->addWidget(text(QStringLiteral("Atajos de teclado"), ui::Font::semibold18(), ui::Color::textPrimary(), m_card));
    header->addStretch(1);
    PlainButton *close = PlainButton::withSymbol(QStringLiteral("xmark.circle.fill"), ui::Color::textTertiary(),
                                                 ui::Size::icon18, m_card);
    close->setObjectName(QStringLiteral("close"));
    close->setAccessibleName(QStringLiteral("Cerrar"));
    connect(close, &QAbstractButton::clicked, this, &ShortcutsSheet::closeRequested);
    header->addWidget(close);
    content->addLayout(header);

    const QList<Group> all = groups();
    // A desktop in Spanish names keys at length ("Control+Mayúsculas+1"):
    // the column takes the widest cap rather than a guess.
    for (const Group &group : all) {
        // All groups are measured before the first block is built, so both columns share one key
        // width. The caps have no parent and are destroyed at the end of each statement.
        for (const Row &row : group.rows)
            m_keyColumn = std::max(m_keyColumn, KeyCap(row.keys, nullptr).sizeHint().width());
    }
    auto *columns = new QHBoxLayout;
    columns->setSpacing(ui::Space::s28);
    // Indices into groups(). The left column takes 1, 3 and 4 with 6 + 2 + 3 = 11 rows, the right
    // one 0 and 2 with 7 + 4 = 11, so they are even in rows. at() needs each index to exist, so
    // removing a group means changing these lists.
    for (const QList<int> &which : {QList<int>{1, 3, 4}, QList<int>{0, 2}}) {
        auto *column = new QVBoxLayout;
        column->setSpacing(ui::Space::s18);
        m_columns.append(column);
        for (int i : which)
            column->addWidget(groupBlock(all.at(i), m_card));
        column->addStretch(1);
        columns->addLayout(column, 1);
    }
    content->addLayout(columns);
    content->addWidget(text(QStringLiteral("También en los menús Operadora, Llamadas y Ver de la barra de menús."),
                            ui::Font::regular10(), ui::Color::textTertiary(), m_card));
    placeCard();
}

// A short window (or a desktop whose fallback face makes the arrows' caps
// taller) gets the same table with less air, so the whole card stays in sight.
void ShortcutsSheet::setCompact(bool compact)
{
    // The constructor builds the roomy spacing and m_compact starts false, so the first
    // setCompact(false) stops here. The roomy values below therefore have to match those in the
    // constructor and groupBlock().
    if (compact == m_compact)
        return;
    m_compact = compact;
    m_content->setContentsMargins(ui::margins(compact ? ui::Space::s16 : ui::Space::s24));
    m_content->setSpacing(compact ? ui::Space::s10 : ui::Space::s16);
    for (QVBoxLayout *column : std::as_const(m_columns))
        column->setSpacing(compact ? ui::Space::s10 : ui::Space::s18);
    for (QVBoxLayout *block : std::as_const(m_blocks))
        block->setSpacing(compact ? ui::Space::s6 : ui::Space::s8);
    // Recomputes the layout at once, because placeCard() measures the card right after this call.
    m_content->activate();
}

// Each pass starts from the roomy spacing, so a window that has grown gets it back, and tightens
// only when that height does not fit. There is no third step: a card still too tall keeps its full
// height and runs past the bottom edge.
void ShortcutsSheet::placeCard()
{
    const auto needed = [this] {
        // The descriptions wrap, so the height depends on the width; the size hint serves only
        // when this gives no positive answer.
        const int h = m_card->heightForWidth(cardWidth);
        return h > 0 ? h : m_card->sizeHint().height();
    };
    setCompact(false);
    if (needed() > height())
        setCompact(true);
    const QSize size(cardWidth, needed());
    m_card->resize(size);
    // Centred, but not above the top edge: in a sheet 600 high, a card 640 high would start at -20
    // and is put at 0, which keeps the header and its close button in view.
    m_card->move((width() - size.width()) / 2, std::max(0, (height() - size.height()) / 2));
}

void ShortcutsSheet::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    placeCard();
}

void ShortcutsSheet::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(rect(), ui::withOpacity(Qt::black, 0.28));
    // The card is a plain child widget, so its shadow and surface are painted here by the parent,
    // before the card's contents are drawn on top.
    const QRectF card = m_card->geometry();
    ui::paintSoftShadow(painter, card, ui::Radius::r16, ui::withOpacity(Qt::black, 0.25), 30, QPointF(0, 12));
    painter.setPen(Qt::NoPen);
    painter.setBrush(ui::Color::surface());
    painter.drawRoundedRect(card, ui::Radius::r16, ui::Radius::r16);
}

// Presses on the card that no child handles arrive here too, already in the sheet's coordinates,
// hence the test against the card's geometry. Each press is accepted either way, so none goes on
// to the parent widget.
void ShortcutsSheet::mousePressEvent(QMouseEvent *event)
{
    // The card itself keeps clicks; only the dimmed backdrop closes.
    if (!m_card->geometry().contains(event->position().toPoint()))
        Q_EMIT closeRequested();
    event->accept();
}
