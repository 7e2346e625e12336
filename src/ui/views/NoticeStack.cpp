/*
 * Shows the current notices as a column of pills and animates each change. The constructor and
 * every itemsChanged signal run sync, which matches the list against the pills by notice id: known
 * pills are kept, missing ones are made, and those whose notice is gone are handed to leave. The
 * layout settles at its final places first, then slides draw the pills moving there. Clicks go the
 * other way: a pill passes its id to the Notices object, and a changed list comes back through the
 * signal.
 */
#include "ui/views/NoticeStack.h"

#include "ui/Icons.h"
#include "ui/Metrics.h"
#include "ui/Notices.h"
#include "ui/Theme.h"
#include "ui/views/KitSupport.h"
#include "ui/views/PlainButton.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QTextLayout>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Pixels kept free around the capsule for its shadow; the pill's margins, its painting and the
// column's spacing all count on the same value.
constexpr int kShadow = 8;
constexpr int kMaxTextWidth = 420;

QColor kindColor(Notice::Kind kind)
{
    switch (kind) {
    case Notice::Kind::info:
        return ui::Color::textSecondary();
    case Notice::Kind::success:
        return ui::Color::noticeSuccess();
    case Notice::Kind::error:
        return ui::Color::alert();
    }
    return ui::Color::textSecondary();
}

// The text as it fits: at most two lines, the second cut with an ellipsis.
QString twoLines(const QString &text, const QFont &font)
{
    QTextLayout layout(text, font);
    QTextOption opt;
    opt.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(opt);
    layout.beginLayout();
    QStringList lines;
    for (;;) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        // The width must be set before the next createLine, which carries on where this line ends.
        line.setLineWidth(kMaxTextWidth);
        // A third line shows that the text does not fit, and only its start is used.
        if (lines.size() == 2) {
            const QFontMetrics fm(font);
            lines[1] = fm.elidedText(lines[1] + text.mid(line.textStart()), Qt::ElideRight, kMaxTextWidth);
            break;
        }
        lines.append(text.mid(line.textStart(), line.textLength()).trimmed());
    }
    layout.endLayout();
    return lines.join(QLatin1Char('\n'));
}

class NoticeIcon final : public QWidget {
public:
    NoticeIcon(const QString &symbol, QWidget *parent) : QWidget(parent), m_symbol(symbol)
    {
        setFixedSize(ui::Size::icon14, ui::Size::icon14);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        // Fetched at paint time, so the pixmap matches the pixel ratio the widget has now.
        p.drawPixmap(0, 0, ui::icon(m_symbol, Qt::white, ui::Size::icon14, devicePixelRatioF()));
    }

private:
    QString m_symbol;
};

// One notice: icon, text, optional action and the close button on a capsule
// of the kind's colour.
class NoticePill final : public QWidget {
public:
    NoticePill(Notices &notices, const Notice &notice, QWidget *parent) : QWidget(parent), m_kind(notice.kind)
    {
        setObjectName(QStringLiteral("noticePill"));
        const QFont font = ui::Font::regular12();
        auto *row = new QHBoxLayout(this);
        // The shadow is drawn 3 px lower than the capsule, so 3 px of its room move from top to
        // bottom: 5 above and 11 below, plus the padding. The capsule in paintEvent is cut by the
        // same amounts; change both together.
        row->setContentsMargins(kShadow + ui::Space::s16, kShadow - 3 + ui::Space::s10, kShadow + ui::Space::s16,
                                kShadow + 3 + ui::Space::s10);
        row->setSpacing(ui::Space::s8);
        row->addWidget(new NoticeIcon(notice.icon, this));

        auto *text = new QLabel(twoLines(notice.text, font), this);
        text->setObjectName(QStringLiteral("noticeText"));
        // Without this a label guesses the format, and a notice holding markup would be rendered
        // as rich text.
        text->setTextFormat(Qt::PlainText);
        text->setFont(font);
        QPalette pal = text->palette();
        pal.setColor(QPalette::WindowText, Qt::white);
        text->setPalette(pal);
        row->addWidget(text);

        // The click handlers keep a copy of the id, as `notice` need not outlive this constructor.
        // `notices` is captured by reference and must outlive the pill.
        const QUuid id = notice.id;
        if (notice.hasAction()) {
            auto *action = PlainButton::withText(*notice.actionLabel,
                                                 ui::poppinsFont(QFont::DemiBold, ui::FontSize::f12), Qt::white, this);
            action->setObjectName(QStringLiteral("noticeAction"));
            action->setUnderline(true);
            action->setBackground(QColor(255, 255, 255, qRound(0.18 * 255)), ui::margins(ui::Space::s6, ui::Space::s2));
            action->setAccessibleName(*notice.actionLabel + QStringLiteral(": ") + notice.text);
            connect(action, &QAbstractButton::clicked, this, [&notices, id] { notices.runAction(id); });
            row->addWidget(action);
        }
        auto *close = PlainButton::withSymbol(QStringLiteral("xmark.circle.fill"), Qt::white, ui::Size::icon14, this);
        close->setObjectName(QStringLiteral("noticeClose"));
        close->setGlyphOpacity(0.8);
        close->setAccessibleName(QStringLiteral("Cerrar aviso"));
        connect(close, &QAbstractButton::clicked, this, [&notices, id] { notices.dismiss(id); });
        row->addWidget(close);
        setAccessibleName(notice.text);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF capsule = QRectF(rect()).adjusted(kShadow, kShadow - 3, -kShadow, -kShadow - 3);
        ui::paintSoftShadow(p, capsule, capsule.height() / 2, QColor(0, 0, 0, 51), kShadow, QPointF(0, 3));
        p.setPen(Qt::NoPen);
        p.setBrush(kindColor(m_kind));
        p.drawPath(ui::capsulePath(capsule));
    }

private:
    Notice::Kind m_kind;
};

} // namespace

NoticeStack::NoticeStack(Notices &notices, QWidget *parent)
    : QWidget(parent)
    , m_notices(notices)
    , m_column(new QVBoxLayout(this))
{
    setAttribute(Qt::WA_TranslucentBackground);
    m_column->setContentsMargins(ui::Space::none, ui::Space::none, ui::Space::none, ui::Space::s18 - kShadow);
    // Pills carry room for their shadows; 8 apart as seen.
    m_column->setSpacing(ui::Space::s8 - 2 * kShadow);
    m_column->setAlignment(Qt::AlignHCenter | Qt::AlignBottom);
    connect(&m_notices, &Notices::itemsChanged, this, &NoticeStack::sync);
    // Picks up notices listed before the signal was connected.
    sync();
}

int NoticeStack::leavingCount() const
{
    // A guard turns null once its pill is deleted, so only pills still alive are counted.
    return static_cast<int>(std::count_if(m_leaving.cbegin(), m_leaving.cend(), [](const auto &p) { return !p.isNull(); }));
}

void NoticeStack::sync()
{
    const QList<Notice> &items = m_notices.items();
    QHash<QUuid, QWidget *> kept;
    QHash<QWidget *, QPoint> before; // where kept pills sit, to glide from
    for (const Notice &n : items) {
        // take removes the pill from m_pills, so whatever is left there after the loop belongs to
        // notices that are gone.
        if (QWidget *pill = m_pills.take(n.id)) {
            kept.insert(n.id, pill);
            before.insert(pill, pill->pos());
        }
    }
    for (QWidget *gone : std::as_const(m_pills))
        leave(gone);
    m_pills = std::move(kept);

    // Lay out again in list order, making pills for new notices.
    while (m_column->count() > 0)
        delete m_column->takeAt(0); // the item only; the pill lives on
    QList<QWidget *> entering;
    for (const Notice &n : items) {
        QWidget *pill = m_pills.value(n.id);
        if (!pill) {
            pill = new NoticePill(m_notices, n, this);
            m_pills.insert(n.id, pill);
            entering.append(pill);
        }
        m_column->addWidget(pill, 0, Qt::AlignHCenter);
        // A child made while its parent is already visible stays hidden until it is shown.
        pill->show();
    }
    updateGeometry();
    m_column->activate(); // final places now, so the moves start from the right spot

    // New pills rise from the stack's bottom edge: with a height of 200 and a pill at y 150, the
    // offset runs from 50 to 0 while the pill fades in.
    for (QWidget *pill : std::as_const(entering))
        ui::slide(pill, QPointF(0, height() - pill->y()), 0, {}, 1, m_durationMs);
    for (auto it = before.cbegin(); it != before.cend(); ++it) {
        QWidget *pill = it.key();
        // The offset that draws the pill where it stood before: moving from y 100 to y 60 gives
        // +40, which the slide then brings to 0.
        QPointF from = it.value() - pill->pos();
        // A pill that keeps its place is left alone, so a slide already running on it goes on
        // undisturbed.
        if (from.isNull())
            continue;
        qreal opacity = 1;
        // A pill still entering carries on from where its slide has got to.
        if (const auto *effect = qobject_cast<ui::SlideFadeEffect *>(pill->graphicsEffect())) {
            // The pill was seen at its layout place plus the effect's offset, so both count. They
            // are read before the new slide replaces the running one.
            from += effect->offset();
            opacity = effect->opacity();
        }
        ui::slide(pill, from, opacity, {}, 1, m_durationMs);
    }
}

// Slides out a pill whose notice is gone, then deletes it. Sync calls this before emptying the
// layout and does not add the pill again, so it stays a child of the stack at its last place
// meanwhile.
void NoticeStack::leave(QWidget *pill)
{
    // Out of the layout, where it stands; no more clicks or focus. A running
    // action of its own was taken before the notice went, so it still runs.
    pill->setAttribute(Qt::WA_TransparentForMouseEvents);
    for (QWidget *child : pill->findChildren<QWidget *>()) {
        child->clearFocus();
        child->setFocusPolicy(Qt::NoFocus);
    }
    // Drops the guards of pills deleted since the last call, which would otherwise pile up.
    m_leaving.removeAll(nullptr);
    m_leaving.append(pill);
    QPointF from;
    qreal opacity = 1;
    if (const auto *effect = qobject_cast<ui::SlideFadeEffect *>(pill->graphicsEffect())) {
        from = effect->offset();
        opacity = effect->opacity();
    }
    const QPointer<QWidget> guard(pill);
    // Starts from what is seen now, so a pill caught while entering does not jump. With a duration
    // of 0 the callback runs at once, inside this call; deleteLater puts the deletion off until
    // control is back in the event loop. The guard covers a pill destroyed before its slide ends.
    ui::slide(pill, from, opacity, QPointF(0, height() - pill->y()), 0, m_durationMs, [guard] {
        if (guard)
            guard->deleteLater();
    });
}
