/*
 * Stacks an optional header, the card and an optional footnote in one column. Rows go on to the
 * card's own layout, so they sit inside its shadow margins. The header and footnote carry the gaps
 * in their own margins, less the shadow room the card already keeps.
 */
#include "ui/views/CardSection.h"

#include "ui/Metrics.h"
#include "ui/Theme.h"
#include "ui/views/CardDivider.h"
#include "ui/views/CardFrame.h"
#include "ui/views/SectionHeader.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

CardSection::CardSection(const std::optional<QString> &title, const std::optional<QString> &footer, QWidget *parent)
    : QWidget(parent)
    , m_card(new CardFrame(ui::Radius::r16, this))
{
    const QMargins shadow = CardFrame::shadowMargins();
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins({});
    // The card keeps room for its shadow; the gaps around it allow for that.
    column->setSpacing(ui::Space::none);
    // Without a title m_header stays null, as m_footer does without a footer.
    if (title) {
        m_header = new SectionHeader(*title, std::nullopt, {}, this);
        auto *h = new QHBoxLayout;
        // The sides add the shadow room, so the inset counts from the painted card's edge.
        h->setContentsMargins(ui::Space::s16 + shadow.left(), ui::Space::none, ui::Space::s16 + shadow.right(),
                              std::max(0, ui::Space::s8 - shadow.top()));
        h->addWidget(m_header);
        column->addLayout(h);
    }
    column->addWidget(m_card);
    if (footer) {
        m_footer = new QLabel(*footer, this);
        m_footer->setTextFormat(Qt::PlainText);
        m_footer->setWordWrap(true);
        m_footer->setFont(ui::Font::regular11());
        QPalette pal = m_footer->palette();
        pal.setColor(QPalette::WindowText, ui::Color::textTertiary());
        m_footer->setPalette(pal);
        m_footer->setContentsMargins(ui::Space::s16 + shadow.left(), std::max(0, ui::Space::s8 - shadow.bottom()),
                                     ui::Space::s16 + shadow.right(), ui::Space::none);
        column->addWidget(m_footer);
    }
}

void CardSection::addRow(QWidget *row)
{
    m_card->contentLayout()->addWidget(row);
}

void CardSection::addRows(const QList<QWidget *> &rows)
{
    for (qsizetype i = 0; i < rows.size(); ++i) {
        // Counting what the card already holds puts a divider between two addRows() calls too;
        // addRow() alone adds none.
        if (i > 0 || m_card->contentLayout()->count() > 0)
            addRow(new CardDivider(CardDivider::kRowTextInset, this));
        addRow(rows[i]);
    }
}
