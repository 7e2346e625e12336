/*
 * Draws contact list entries straight onto the view's painter, with no widget per row. paint()
 * reads the entry behind the index, sends headers to paintHeader() and lays out the rest from the
 * edges inward: avatar at the left, call button at the right, texts in what remains. Hover and
 * focus come from public fields that must be current before a repaint. Pictures arrive late:
 * picture() answers from a cache, starts a load on a first miss and schedules a repaint when the
 * image comes, so initials stand in until then.
 */
#include "contacts/views/ContactRowDelegate.h"

#include "contacts/ContactListModel.h"
#include "contacts/views/ContactListView.h"
#include "ui/Icons.h"
#include "ui/Metrics.h"
#include "ui/RemoteImages.h"
#include "ui/Theme.h"
#include "ui/views/AvatarView.h"

#include <QAbstractScrollArea>
#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QUrl>
#include <QWidget>

namespace {

constexpr int kAvatar = ui::Size::avatarRow;
constexpr int kButton = ui::Size::buttonHeight;
constexpr int kPadX = ui::Space::s12;

} // namespace

QSize ContactRowDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const bool header = index.data(ContactListModel::IsHeaderRole).toBool();
    return {option.rect.width(), header ? ContactListView::kHeaderHeight : ContactListView::kRowHeight};
}

QRect ContactRowDelegate::buttonRectIn(const QRect &rowRect)
{
    // The +1 terms are there because QRect's right() and center() are inclusive integers. With a
    // row 300 wide and 60 high, padding 12 and button 32, right() is 299 and the button spans x
    // 256 to 287, leaving 12 pixels; center().y() is 29, so it spans y 14 to 45, with 14 free
    // above and below.
    return QRect(rowRect.right() - kPadX - kButton + 1, rowRect.center().y() - kButton / 2 + 1, kButton, kButton);
}

// Leaves its font and pen set on the painter. paint() wraps the call in save and restore; another
// caller that goes on drawing has to do the same.
void ContactRowDelegate::paintHeader(QPainter &p, const QRect &rect, const QString &key)
{
    p.fillRect(rect, ui::Color::appBackground());
    p.setFont(ui::poppinsFont(QFont::Bold, ui::FontSize::f12));
    p.setPen(ui::Color::brand());
    // Same side inset plus padding as the rows, so the letter lines up with the avatars' left
    // edge.
    const QRect text = rect.adjusted(ContactListView::kSideInset + kPadX, 8, -ContactListView::kSideInset - kPadX, -2);
    p.drawText(text, Qt::AlignLeft | Qt::AlignVCenter, QFontMetrics(p.font()).elidedText(key, Qt::ElideRight, text.width()));
}

ContactRowDelegate::ContactRowDelegate(RemoteImages &images, QObject *parent)
    : QStyledItemDelegate(parent), m_images(images)
{
}

void ContactRowDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    QPainter &p = *painter;
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    // The cast is unchecked: the view must use a ContactListModel directly, because with a proxy
    // in between index.model() would be the proxy.
    const auto *model = static_cast<const ContactListModel *>(index.model());
    const ContactListModel::Entry &entry = model->entryAt(index.row());
    if (entry.header) {
        paintHeader(p, option.rect, entry.key);
        p.restore();
        return;
    }
    const QRect r = option.rect.adjusted(ContactListView::kSideInset, 0, -ContactListView::kSideInset, 0);
    const ContactRowData &row = entry.row;
    const bool selected = index.data(ContactListModel::SelectedRole).toBool();
    const bool hovered = hoverRow == index.row();

    // Selection and hover behind the row, rounded 10.
    const QRectF back = QRectF(r).adjusted(0.5, 0.5, -0.5, -0.5);
    if (selected || hovered) {
        p.setPen(Qt::NoPen);
        p.setBrush(selected ? ui::Color::brandTint() : ui::Color::brandWash());
        p.drawRoundedRect(back, ui::Radius::r10, ui::Radius::r10);
    }
    // The list's keyboard focus shows on the row it acts on.
    if (selected && listFocused) {
        p.setPen(QPen(ui::Color::brandMuted(), 1.5));
        p.setBrush(Qt::NoBrush);
        // A pen 1.5 wide straddles its path, so the path moves in by 0.75 and the radius shrinks
        // with it; the ring's outer edge then follows the tint's edge.
        p.drawRoundedRect(back.adjusted(0.75, 0.75, -0.75, -0.75), ui::Radius::r10 - 0.75, ui::Radius::r10 - 0.75);
    }

    // Avatar: the contact's picture, else initials on a faint brand disc.
    const QRectF avatar(r.left() + kPadX, r.center().y() - kAvatar / 2.0 + 0.5, kAvatar, kAvatar);
    const auto *view = qobject_cast<const QAbstractScrollArea *>(option.widget);
    const QImage photo = row.avatarURL ? picture(*row.avatarURL, view ? view->viewport() : nullptr) : QImage();
    p.setPen(Qt::NoPen);
    if (!photo.isNull()) {
        QPainterPath clip;
        clip.addEllipse(avatar);
        p.save();
        p.setClipPath(clip);
        // Expanding fills the whole disc and keeps the proportions: for a 40 by 40 avatar, a 200
        // by 100 photo becomes 80 by 40, and the clip cuts 20 from each side.
        const QSizeF scaled = QSizeF(photo.size()).scaled(avatar.size(), Qt::KeepAspectRatioByExpanding);
        p.drawImage(QRectF(avatar.center() - QPointF(scaled.width() / 2, scaled.height() / 2), scaled), photo);
        p.restore();
    } else {
        p.setBrush(ui::withOpacity(ui::Color::brand(), 0.2));
        p.drawEllipse(avatar);
        p.setFont(ui::systemFont(kAvatar * 0.38, QFont::DemiBold));
        p.setPen(ui::Color::brand());
        // A nameless card shows "?" rather than letters of "(Sin nombre)".
        const bool nameless = !row.contactId && row.doubleClickName.isEmpty();
        const QString initials = nameless ? QString() : AvatarView::initials(row.name);
        p.drawText(avatar, Qt::AlignCenter, initials.isEmpty() ? QStringLiteral("?") : initials);
    }

    // Texts between the avatar and the button (or the row's end).
    const int textLeft = int(avatar.right()) + 12;
    const int textRight = row.phone ? buttonRectIn(r).left() - 8 : r.right() - kPadX;
    const int width = qMax(0, textRight - textLeft);
    const QFont nameFont = ui::poppinsFont(QFont::Medium, ui::FontSize::f14);
    const QFont lineFont = ui::poppinsFont(QFont::Normal, ui::FontSize::f11);
    const QFontMetrics nameMetrics(nameFont);
    const QFontMetrics lineMetrics(lineFont);
    const int block = nameMetrics.height() + 2 + lineMetrics.height();
    // Centres both lines as one block. In a row 60 high with lines of 20 and 16, block is 38 and
    // top is 29 - 19 + 1 = 11, leaving 11 below too. The second line's space is kept even when it
    // is empty.
    const int top = r.center().y() - block / 2 + 1;
    p.setFont(nameFont);
    p.setPen(ui::Color::textPrimary());
    p.drawText(QRect(textLeft, top, width, nameMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
               nameMetrics.elidedText(row.name, Qt::ElideRight, width));

    // Second line: the company gives way before the number does.
    const QRect line(textLeft, top + nameMetrics.height() + 2, width, lineMetrics.height());
    p.setFont(lineFont);
    const bool showCompany = row.company && !row.company->isEmpty();
    const int phoneWidth = row.phone ? qMin(width, lineMetrics.horizontalAdvance(*row.phone)) : 0;
    int x = line.left();
    if (showCompany) {
        // With width 200 and a number 80 wide, the company gets 200 - 86 = 114. A shorter company
        // pulls the number left, and one elided to nothing leaves the number at the left edge.
        const int room = qMax(0, width - (row.phone ? phoneWidth + 6 : 0));
        const QString company = lineMetrics.elidedText(*row.company, Qt::ElideRight, room);
        p.setPen(ui::Color::textSecondary());
        p.drawText(QRect(x, line.top(), room, line.height()), Qt::AlignLeft | Qt::AlignVCenter, company);
        x += company.isEmpty() ? 0 : lineMetrics.horizontalAdvance(company) + 6;
    }
    if (row.phone) {
        p.setPen(ui::Color::textTertiary());
        p.drawText(QRect(x, line.top(), qMax(0, line.right() - x + 1), line.height()), Qt::AlignLeft | Qt::AlignVCenter,
                   lineMetrics.elidedText(*row.phone, Qt::ElideRight, qMax(0, line.right() - x + 1)));
    }

    // The call button: green glyph on a faint green disc, stronger under the pointer.
    if (row.phone) {
        const QRectF button = buttonRectIn(r);
        p.setPen(Qt::NoPen);
        p.setBrush(ui::withOpacity(ui::Color::success(), hovered && hoverButton ? 0.20 : 0.11));
        p.drawEllipse(button);
        const int glyph = qRound(kButton * 0.42);
        const qreal dpr = p.device() ? p.device()->devicePixelRatioF() : 1.0;
        const QPixmap pm = ui::icon(QStringLiteral("phone.fill"), ui::Color::success(), glyph, dpr);
        p.drawPixmap(QPointF(button.center().x() - glyph / 2.0, button.center().y() - glyph / 2.0), pm);
    }
    p.restore();
}

QImage ContactRowDelegate::picture(const QString &address, QWidget *viewport) const
{
    const auto it = m_pictures.constFind(address);
    if (it != m_pictures.constEnd())
        return *it;
    const QUrl url(address);
    // The null image marks the address as asked for, so the repaints that follow do not start
    // another load. If the load fails or the address is not loadable, the mark stays and the row
    // keeps its initials.
    m_pictures.insert(address, QImage());
    if (!viewport || !RemoteImages::isLoadable(url))
        return {};
    // The viewport can be destroyed before the image arrives; the guarded pointer then reads null
    // and the repaint is skipped.
    QPointer<QWidget> target(viewport);
    auto *self = const_cast<ContactRowDelegate *>(this);
    m_images.load(url, self, [self, address, target](const QImage &image) {
        self->m_pictures.insert(address, image);
        if (target && !image.isNull())
            target->update();
    });
    return {};
}
