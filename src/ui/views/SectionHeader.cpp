/*
 * Paints an upper-case title at the left and lays out an optional text button at the right. The
 * title is not in the layout, so the size hint adds up both parts itself.
 */
#include "ui/views/SectionHeader.h"

#include "ui/Metrics.h"
#include "ui/Theme.h"
#include "ui/views/PlainButton.h"

#include <QHBoxLayout>
#include <QPainter>

namespace {
// Measuring and painting share this font, so the letter spacing is counted in the width.
QFont headerFont()
{
    QFont f = ui::poppinsFont(QFont::DemiBold, ui::FontSize::f11);
    f.setLetterSpacing(QFont::AbsoluteSpacing, 0.4);
    return f;
}
} // namespace

SectionHeader::SectionHeader(const QString &title, const std::optional<QString> &action,
                             std::function<void()> onAction, QWidget *parent)
    : QWidget(parent)
    , m_title(title)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins({});
    row->addStretch(1);
    // An action title without a closure, or the reverse, makes no button, and m_action stays null.
    if (action && onAction) {
        m_action = PlainButton::withText(*action, ui::poppinsFont(QFont::Medium, ui::FontSize::f12), ui::Color::brand(),
                                         this);
        connect(m_action, &QAbstractButton::clicked, this, [fn = std::move(onAction)] { fn(); });
        row->addWidget(m_action);
    }
}

QSize SectionHeader::sizeHint() const
{
    const QFontMetrics fm(headerFont());
    int h = fm.height();
    if (m_action)
        h = std::max(h, m_action->sizeHint().height());
    // A title of 90 and an action of 40 ask for 138, with 8 kept between them.
    return {fm.horizontalAdvance(shownTitle()) + (m_action ? m_action->sizeHint().width() + 8 : 0), h};
}

void SectionHeader::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setFont(headerFont());
    p.setPen(ui::Color::textSecondary());
    p.drawText(QRectF(rect()), Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine, shownTitle());
}
