/*
 * Lays out an icon tile, a column with title and optional subtitle, and an optional trailing
 * widget in one horizontal row. The text column takes the spare width, which pushes the trailing
 * widget to the end. Texts get their colours through the palette, including a faded one for the
 * disabled state.
 */
#include "ui/views/SettingsRow.h"

#include "ui/Metrics.h"
#include "ui/Theme.h"
#include "ui/views/IconTile.h"
#include "ui/views/KitSupport.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QStyle>
#include <QVBoxLayout>

namespace {

// A title squeezed below its text's width (a row that lets it give way)
// ends in "…" rather than being cut off.
class TitleLabel final : public QLabel {
public:
    using QLabel::QLabel;

protected:
    void paintEvent(QPaintEvent *event) override
    {
        const QRect r = contentsRect();
        const QFontMetrics fm(font());
        // A title that fits takes QLabel's normal path; only one wider than the contents is elided
        // by hand.
        if (fm.horizontalAdvance(text()) <= r.width()) {
            QLabel::paintEvent(event);
            return;
        }
        QPainter p(this);
        style()->drawItemText(&p, r, int(alignment()) | Qt::TextSingleLine, palette(), isEnabled(),
                              fm.elidedText(text(), Qt::ElideRight, r.width()), foregroundRole());
    }
};

template <typename Label = QLabel>
QLabel *label(const QString &text, const QFont &font, const QColor &color, QWidget *parent)
{
    auto *l = new Label(text, parent);
    l->setTextFormat(Qt::PlainText);
    l->setFont(font);
    // Inside a button (link rows) a label would take the button's text role
    // and lose its own colour.
    l->setForegroundRole(QPalette::WindowText);
    // The plain setColor writes the role for all colour groups, so the disabled colour has to be
    // set after it or it would be overwritten.
    QPalette pal = l->palette();
    pal.setColor(QPalette::WindowText, color);
    // A disabled row reads as disabled.
    pal.setColor(QPalette::Disabled, QPalette::WindowText, ui::withOpacity(color, ui::kDisabledOpacity));
    l->setPalette(pal);
    return l;
}
} // namespace

SettingsRow::SettingsRow(const QString &icon, const QColor &color, const QString &title,
                         const std::optional<QString> &subtitle, const QColor &subtitleColor, QWidget *trailing,
                         QWidget *parent)
    : QWidget(parent)
    , m_title(label<TitleLabel>(title, ui::Font::regular14(), ui::Color::textPrimary(), this))
    , m_trailing(trailing)
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(ui::margins(ui::Space::s16, ui::Space::s11));
    row->setSpacing(ui::Space::s12);
    row->addWidget(new IconTile(icon, color, ui::Size::iconTile, IconTile::Shape::tile, this), 0, Qt::AlignVCenter);

    auto *texts = new QVBoxLayout;
    texts->setSpacing(ui::Space::s2);
    texts->addWidget(m_title);
    // Without a subtitle no label is created and subtitleLabel() stays null. An empty but present
    // string still creates one.
    if (subtitle) {
        m_subtitle = label(*subtitle, ui::Font::regular11(), subtitleColor, this);
        m_subtitle->setWordWrap(true);
        texts->addWidget(m_subtitle);
    }
    row->addLayout(texts, 1);
    row->addSpacing(ui::Space::s12);
    if (trailing) {
        // The row becomes the parent and so deletes the trailing widget with itself.
        trailing->setParent(this);
        row->addWidget(trailing, 0, Qt::AlignVCenter);
    }
}
