/*
 * Keeps a row of chips in step with an ordered list of extensions. setFavorites() matches the new
 * list to the existing chips by number, updates the ones that stay, creates those that are new,
 * deletes the rest and lays the row out again in list order. The row sits in a sideways scroller
 * whose height is set from the row after each change, so the strip grows sideways inside the
 * scroller and not downwards.
 */
#include "operator/views/panel/FavoritesStrip.h"

#include "operator/OperatorConsole.h"
#include "operator/OperatorLayoutStore.h"
#include "operator/OperatorService.h"
#include "operator/views/panel/EdgeFadeScroller.h"
#include "operator/views/panel/FavoriteChip.h"
#include "ui/Metrics.h"
#include "ui/Theme.h"
#include "ui/views/SymbolView.h"

#include <QHBoxLayout>
#include <QHash>
#include <QLabel>
#include <QPainter>

namespace {
constexpr int kKeyedChips = 9;
} // namespace

FavoritesStrip::Services FavoritesStrip::Services::of(OperatorConsole &console)
{
    Services s;
    s.service = &console.service();
    s.store = &console.layoutStore();
    s.console = &console;
    return s;
}

FavoritesStrip::FavoritesStrip(Services services, QWidget *parent)
    : QWidget(parent)
    , m_s(services)
    , m_scroll(nullptr)
    , m_row(new QWidget)
    , m_rowLayout(new QHBoxLayout(m_row))
{
    setObjectName(QStringLiteral("favoritesStrip"));
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    auto *h = new QHBoxLayout(this);
    h->setContentsMargins(ui::margins(ui::Space::s16, ui::Space::s6));
    h->setSpacing(ui::Space::s8);

    auto *title = new QWidget(this);
    auto *t = new QHBoxLayout(title);
    t->setContentsMargins({});
    t->setSpacing(ui::Space::s4);
    auto *star = new SymbolView(QStringLiteral("star.fill"), ui::Color::warning(), ui::Size::icon11, title);
    auto *word = new QLabel(QStringLiteral("FAVORITOS"), title);
    QFont wordFont = ui::systemFont(ui::FontSize::f10_5, QFont::Bold);
    wordFont.setLetterSpacing(QFont::AbsoluteSpacing, 0.4);
    word->setFont(wordFont);
    QPalette pal = word->palette();
    pal.setColor(QPalette::WindowText, ui::Color::warning());
    word->setPalette(pal);
    t->addWidget(star, 0, Qt::AlignVCenter);
    t->addWidget(word, 0, Qt::AlignVCenter);
    title->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    h->addWidget(title, 0, Qt::AlignVCenter);

    m_rowLayout->setContentsMargins(ui::margins(ui::Space::s3)); // 2 above and below, and room for the focus ring
    m_rowLayout->setSpacing(ui::Space::s6);
    m_rowLayout->addStretch(1);
    // The same surface colour paintEvent() fills the strip with, so the faded ends blend into it.
    m_scroll = new EdgeFadeScroller(m_row, ui::Color::surface(), this);
    h->addWidget(m_scroll, 1);
    setFavorites({});
}

void FavoritesStrip::setFavorites(const QList<OperatorExtensionDTO> &favorites)
{
    if (favorites == m_favorites && m_chips.size() == favorites.size())
        return;
    m_favorites = favorites;
    QHash<QString, FavoriteChip *> old;
    for (FavoriteChip *c : std::as_const(m_chips))
        old.insert(c->ext().number, c);
    QList<FavoriteChip *> chips;
    chips.reserve(favorites.size());
    for (qsizetype i = 0; i < favorites.size(); ++i) {
        const OperatorExtensionDTO &ext = favorites[i];
        // Index 0 gets key 1 and index 8 gets key 9; from index 9 on a chip has no key. A chip
        // that moves is given its new key by setContent().
        const std::optional<int> key = i < kKeyedChips ? std::optional<int>(int(i) + 1) : std::nullopt;
        // Taken out of the hash, so what is left after the loop are the chips whose extension is
        // gone.
        FavoriteChip *chip = old.take(ext.number);
        if (chip)
            chip->setContent(ext, key);
        else
            chip = new FavoriteChip({m_s.service, m_s.store, m_s.console}, ext, key, m_row);
        chips.append(chip);
    }
    // m_chips still lists these deleted chips until it is replaced below, so nothing in between
    // may read it.
    qDeleteAll(old);
    // Re-laid in the new order, the stretch last.
    while (m_rowLayout->count() > 0)
        delete m_rowLayout->takeAt(0);
    // Deleting the layout items left the widgets alone: the chips are still children of m_row and
    // only need placing again.
    for (FavoriteChip *c : chips)
        m_rowLayout->addWidget(c, 0, Qt::AlignVCenter);
    m_rowLayout->addStretch(1);
    m_chips = chips;
    // A child created under a parent already on screen starts hidden, so the new chips are shown
    // explicitly.
    for (FavoriteChip *c : m_chips)
        c->show();
    m_scroll->setFixedHeight(m_row->sizeHint().height());
    updateGeometry();
}


void FavoritesStrip::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), ui::Color::surface());
}
