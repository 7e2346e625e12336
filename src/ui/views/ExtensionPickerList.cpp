/*
 * Builds a searchable list of extensions: a search field on top and, below it, either a scrolling
 * column of painted rows or a centred notice when nothing is left to show. A new search text, a
 * new selected number or a call from the host ends in refresh(), which asks the callbacks for
 * current data, filters and sorts it and rebuilds the rows from scratch. The rows and the sort
 * both go through effectivePresence(), so dot and position agree. A click only emits selected()
 * with a copy of the record; the tinted row changes through setSelectedNumber().
 */
#include "ui/views/ExtensionPickerList.h"

#include "ui/Metrics.h"
#include "ui/Theme.h"
#include "ui/views/KitSupport.h"
#include "ui/views/SearchField.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// One row: presence dot, name, "Ext. 1234"; tinted when it is the number in
// the field, highlighted under the pointer.
class PickerRow final : public QAbstractButton {
public:
    PickerRow(const PickableExtension &ext, bool selected, QWidget *parent)
        : QAbstractButton(parent), m_ext(ext), m_selected(selected)
    {
        setText(ext.name);
        // The extension is painted separately and is not part of text(), so a screen reader gets
        // it from here.
        setAccessibleName(ext.name + QStringLiteral(", ") + ExtensionPickerList::shortLabel(ext.number));
        setFocusPolicy(Qt::TabFocus);
        setFixedHeight(ui::Size::compactRowHeight);
        ui::setPointerCursor(this);
        // The highlight is painted by an event filter ahead of paintEvent(), so on a selected row
        // the tint is drawn over it.
        ui::HoverHighlight::install(this, ui::Radius::r6, ui::Color::brandWash());
        ui::FocusRing::install(this, ui::RingShape::roundedRect, ui::Radius::r6);
    }
    QSize sizeHint() const override { return {200, ui::Size::compactRowHeight}; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF r = rect();
        if (m_selected) {
            p.setPen(Qt::NoPen);
            p.setBrush(ui::Color::brandTint());
            p.drawRoundedRect(r, ui::Radius::r6, ui::Radius::r6);
        }
        const auto presence = ExtensionPickerList::effectivePresence(m_ext);
        p.setPen(Qt::NoPen);
        p.setBrush(ExtensionPickerList::presenceColor(presence));
        p.drawEllipse(QRectF(8, r.center().y() - 4, 8, 8));
        const QString ext = ExtensionPickerList::shortLabel(m_ext.number);
        const QFont extFont = ui::withTabularDigits(ui::Font::regular11());
        const int extWidth = QFontMetrics(extFont).horizontalAdvance(ext);
        p.setFont(extFont);
        p.setPen(ui::Color::textTertiary());
        p.drawText(QRectF(r.right() - 8 - extWidth, 0, extWidth, r.height()), Qt::AlignVCenter | Qt::AlignRight, ext);
        p.setFont(ui::Font::regular12());
        p.setPen(ui::Color::textPrimary());
        // Left come 8 of margin, 8 of dot and 8 of gap; the other 16 are the label's right margin
        // and a gap before it. A 300 px row with a 50 px label leaves 300 - 24 - 50 - 16 = 210 for
        // the name.
        const QRectF nameRect(8 + 8 + 8, 0, r.width() - 24 - extWidth - 16, r.height());
        p.drawText(nameRect, Qt::AlignVCenter | Qt::AlignLeft,
                   QFontMetrics(ui::Font::regular12()).elidedText(m_ext.name, Qt::ElideRight, int(nameRect.width())));
    }

private:
    // A copy from the moment the row was built; later changes reach the screen only when refresh()
    // replaces the row.
    PickableExtension m_ext;
    bool m_selected;
};

} // namespace

ExtensionPickerList::ExtensionPickerList(Extensions extensions, QString selectedNumber, OwnNumber ownNumber,
                                         QWidget *parent)
    : QWidget(parent)
    , m_extensions(std::move(extensions))
    , m_selected(std::move(selectedNumber))
    , m_ownNumber(std::move(ownNumber))
{
    auto *col = new QVBoxLayout(this);
    col->setContentsMargins({});
    col->setSpacing(ui::Space::s6);
    m_search = new SearchField(QStringLiteral("Buscar extensión..."), this);
    m_search->setObjectName(QStringLiteral("extensionSearch"));
    col->addWidget(m_search);
    m_scroll = new QScrollArea(this);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list = new QWidget(m_scroll);
    m_list->setAutoFillBackground(false);
    m_listBox = new QVBoxLayout(m_list);
    m_listBox->setContentsMargins({});
    m_listBox->setSpacing(ui::Space::s2);
    // This stretch stays last, because refresh() inserts its rows from index 0 on; it keeps a
    // short list at the top.
    m_listBox->addStretch(1);
    m_scroll->setWidget(m_list);
    m_scroll->viewport()->setAutoFillBackground(false);
    col->addWidget(m_scroll, 1);
    m_empty = new QLabel(this);
    m_empty->setTextFormat(Qt::PlainText);
    m_empty->setObjectName(QStringLiteral("pickerEmpty"));
    m_empty->setAlignment(Qt::AlignCenter);
    m_empty->setFont(ui::Font::regular11());
    QPalette pal = m_empty->palette();
    pal.setColor(QPalette::WindowText, ui::Color::textTertiary());
    m_empty->setPalette(pal);
    col->addWidget(m_empty, 1);
    connect(m_search, &SearchField::textChanged, this, &ExtensionPickerList::setSearch);
    // Has to come last: it uses the scroll area, the list layout and the notice created above.
    refresh();
}

void ExtensionPickerList::setSelectedNumber(const QString &number)
{
    if (number == m_selected)
        return;
    m_selected = number;
    refresh();
}

void ExtensionPickerList::setSearch(const QString &text)
{
    if (text == m_searchText)
        return;
    // Stored before the field is written, so that a textChanged caused by setText() finds the same
    // text and returns instead of rebuilding the list a second time.
    m_searchText = text;
    if (m_search->text() != text)
        m_search->setText(text);
    refresh();
}

PresenceState ExtensionPickerList::effectivePresence(const PickableExtension &e)
{
    // Do-not-disturb hides the presence except during a call: someone ringing with it set counts
    // as dnd, someone talking still counts as talking.
    if (e.dnd && e.presence != PresenceState::talking && e.presence != PresenceState::held)
        return PresenceState::dnd;
    return e.presence;
}

int ExtensionPickerList::presenceRank(PresenceState presence)
{
    switch (presence) {
    case PresenceState::talking:
        return 0;
    case PresenceState::ringing:
        return 1;
    case PresenceState::held:
        return 2;
    case PresenceState::available:
        return 3;
    case PresenceState::dnd:
        return 4;
    case PresenceState::offline:
        return 5;
    }
    // Reached only by a value outside the enumerators; it sorts with the offline ones.
    return 5;
}

QColor ExtensionPickerList::presenceColor(PresenceState presence)
{
    switch (presence) {
    case PresenceState::available:
        return ui::Color::success();
    case PresenceState::ringing:
    case PresenceState::talking:
    case PresenceState::held:
        return ui::Color::alert();
    case PresenceState::dnd:
        return ui::Hue::purple();
    case PresenceState::offline:
        return ui::Color::textTertiary();
    }
    return ui::Color::textTertiary();
}

QString ExtensionPickerList::shortLabel(const QString &number)
{
    // right() gives the whole string when it is shorter: "100234" becomes "Ext. 0234", "101"
    // becomes "Ext. 101". Two long numbers can share a label, so compare numbers, not labels.
    return QStringLiteral("Ext. ") + number.right(4);
}

QList<PickableExtension> ExtensionPickerList::visibleExtensions(const QList<PickableExtension> &users,
                                                                const QString &ownNumber, const QString &search)
{
    QList<PickableExtension> out;
    const QLocale locale;
    for (const PickableExtension &e : users) {
        if (e.number == ownNumber)
            continue;
        // Not trimmed: a lone space is a search too.
        if (!search.isEmpty()) {
            // Case is ignored for names only, so "an" finds "Ana". The number is matched as typed,
            // anywhere in it: "02" finds "1023".
            const bool byName = locale.toLower(e.name).contains(locale.toLower(search));
            if (!byName && !e.number.contains(search))
                continue;
        }
        out.append(e);
    }
    // Stable, so people with equal rank and equal name keep the order they came in. Normalising
    // makes an accented letter compare the same whether it is stored as one code point or two.
    std::stable_sort(out.begin(), out.end(), [](const PickableExtension &a, const PickableExtension &b) {
        const int ra = presenceRank(effectivePresence(a));
        const int rb = presenceRank(effectivePresence(b));
        if (ra != rb)
            return ra < rb;
        // Plain order of code points after normalisation: upper case first.
        return a.name.normalized(QString::NormalizationForm_C) < b.name.normalized(QString::NormalizationForm_C);
    });
    return out;
}

QList<PickableExtension> ExtensionPickerList::userExtensions() const
{
    QList<PickableExtension> users;
    // Calling an empty std::function would throw, so a picker without a source simply has no
    // users.
    const QList<PickableExtension> all = m_extensions ? m_extensions() : QList<PickableExtension>();
    for (const PickableExtension &e : all) {
        if (e.type == ExtensionType::user)
            users.append(e);
    }
    return users;
}

void ExtensionPickerList::refresh()
{
    // Later: a row may be rebuilding the list from its own click.
    for (QWidget *row : std::as_const(m_rows)) {
        // Taken out of the layout and hidden at once, since deleteLater() leaves the old row alive
        // until control is back in the event loop and it would show among the new ones.
        m_listBox->removeWidget(row);
        row->hide();
        row->deleteLater();
    }
    m_rows.clear();
    m_shown.clear();
    const QList<PickableExtension> users = userExtensions();
    const QString own = m_ownNumber ? m_ownNumber() : QString();
    const QList<PickableExtension> visible = visibleExtensions(users, own, m_searchText);
    int at = 0;
    for (const PickableExtension &e : visible) {
        auto *row = new PickerRow(e, e.number == m_selected, m_list);
        // The record is captured by value because `visible` is gone once this function returns.
        connect(row, &QAbstractButton::clicked, this, [this, e] { Q_EMIT selected(e); });
        m_listBox->insertWidget(at++, row);
        m_rows.append(row);
        m_shown.append(e.number);
    }
    m_scroll->setVisible(!visible.isEmpty());
    m_empty->setVisible(visible.isEmpty());
    // The choice looks at the users before own number and search are filtered out: if this line's
    // own extension is the only user, the notice is "Sin resultados".
    m_empty->setText(users.isEmpty() ? QStringLiteral("Panel no disponible") : QStringLiteral("Sin resultados"));
}

QStringList ExtensionPickerList::shownNumbers() const
{
    return m_shown;
}

QString ExtensionPickerList::emptyText() const
{
    // isHidden() tells what refresh() set, even while the picker itself is not on screen;
    // isVisible() would be false then.
    return m_empty->isHidden() ? QString() : m_empty->text();
}
