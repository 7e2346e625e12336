/*
 * Wraps a SettingsRow in a button so that the icon, texts and chevron act as one click target. The
 * inner row does the layout and drawing, while the button supplies clicks, focus and the hover
 * highlight.
 */
#include "ui/views/SettingsLinkRow.h"

#include "ui/Icons.h"
#include "ui/Metrics.h"
#include "ui/Theme.h"
#include "ui/views/IconTile.h"
#include "ui/views/KitSupport.h"
#include "ui/views/SettingsRow.h"

#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace {

// The trailing chevron, a plain painted symbol.
class Chevron final : public QWidget {
public:
    explicit Chevron(QWidget *parent) : QWidget(parent) { setFixedSize(ui::Size::icon11, ui::Size::icon11); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.drawPixmap(0, 0,
                     ui::icon(QStringLiteral("chevron.right"), ui::Color::textTertiary(), ui::Size::icon11,
                              devicePixelRatioF()));
    }
};

} // namespace

SettingsLinkRow::SettingsLinkRow(const QString &icon, const QColor &color, const QString &title,
                                 const std::optional<QString> &subtitle, QWidget *parent)
    : QAbstractButton(parent)
    , m_row(new SettingsRow(icon, color, title, subtitle, ui::Color::textSecondary(), new Chevron(nullptr), this))
{
    // Never painted here, but it gives the button a text that accessibility tools can read.
    setText(title);
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Children pass their clicks on to the row.
    m_row->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto *box = new QVBoxLayout(this);
    box->setContentsMargins({});
    box->addWidget(m_row);
    ui::setPointerCursor(this);
    ui::HoverHighlight::install(this, 0, ui::Color::brandWash());
}

QSize SettingsLinkRow::sizeHint() const
{
    return m_row->sizeHint();
}

// QAbstractButton leaves paintEvent pure virtual, so this body has to exist even though it draws
// nothing.
void SettingsLinkRow::paintEvent(QPaintEvent *)
{
    // The hover highlight paints itself; the row's children draw the rest.
}
