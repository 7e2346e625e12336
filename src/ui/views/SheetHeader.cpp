#include "ui/views/SheetHeader.h"

#include "ui/Metrics.h"
#include "ui/Theme.h"
#include "ui/views/IconTile.h"
#include "ui/views/PillButton.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QShortcut>

SheetHeader::SheetHeader(const QString &title, const std::optional<QString> &icon, const QColor &color,
                         const QString &closeTitle, std::function<void()> onClose, QWidget *parent)
    : QWidget(parent)
    , m_title(title)
    , m_close(new PillButton(closeTitle, ui::Color::brand(), false, true, this))
    , m_hasIcon(icon.has_value())
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto *row = new QHBoxLayout(this);
    // The divider below takes the last pixel.
    row->setContentsMargins(ui::Space::s20, ui::Space::s14, ui::Space::s20, ui::Space::s14 + ui::Size::hairline);
    row->setSpacing(ui::Space::s12);
    if (icon)
        row->addWidget(new IconTile(*icon, color, ui::Size::iconTile, IconTile::Shape::tile, this));
    auto *label = new QLabel(title, this);
    label->setTextFormat(Qt::PlainText);
    label->setFont(ui::Font::semibold16());
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, ui::Color::textPrimary());
    label->setPalette(pal);
    row->addWidget(label);
    row->addStretch(1);
    // Not a push button: closing throws the sheet's input away, so Return
    // in a field never presses it.
    row->addWidget(m_close);

    connect(m_close, &QAbstractButton::clicked, this, [onClose] {
        if (onClose)
            onClose();
    });
    // Escape closes while the sheet is the front window.
    auto *escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    escape->setContext(Qt::WindowShortcut);
    connect(escape, &QShortcut::activated, m_close, &QAbstractButton::click);
}

void SheetHeader::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), ui::Color::surface());
    p.fillRect(QRect(0, height() - ui::Size::hairline, width(), ui::Size::hairline), ui::Color::divider());
}
