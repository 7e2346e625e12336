/*
 * Shows an extension's recent calls as a titled section with a count and, below it, a spinner, an
 * empty text or a block of painted rows. The section holds the record list and a loading flag;
 * both setters end in rebuild(), which derives all visibility from those two and makes the rows
 * anew instead of updating them. A row never changes its record: it measures itself from the same
 * fonts and disc size that it paints with, and takes its wording and colours from the inspector
 * text helpers.
 */
#include "operator/views/cards/InspectorHistory.h"

#include "operator/views/OperatorViewKit.h"
#include "operator/views/cards/InspectorText.h"
#include "operator/views/cards/InspectorTiles.h"
#include "ui/Icons.h"
#include "ui/Metrics.h"
#include "ui/Theme.h"
#include "ui/views/KitSupport.h"
#include "ui/views/Spinner.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace {

// Diameter of the direction disc in pixels. sizeHint() and paintEvent() both use it, so a change
// moves the row height and the text start together.
constexpr int kDisc = 22;

QFont peerFont() { return ui::poppinsFont(QFont::Normal, ui::FontSize::f13); }
QFont dateFont() { return ui::poppinsFont(QFont::Normal, ui::FontSize::f10); }
QFont rightFont() { return ui::poppinsFont(QFont::Normal, ui::FontSize::f11); }

} // namespace

// ---- InspectorHistorySection ------------------------------------------------

InspectorHistorySection::InspectorHistorySection(QWidget *parent) : QWidget(parent)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins({});
    column->setSpacing(ui::Space::s8);
    auto *header = new QHBoxLayout;
    header->setContentsMargins({});
    header->addWidget(opview::makeLabel(QStringLiteral("HISTORIAL DE LLAMADAS"),
                                        ui::poppinsFont(QFont::Normal, ui::FontSize::f10),
                                        ui::Color::textTertiary(), this));
    header->addStretch(1);
    m_count = opview::makeLabel({}, ui::poppinsFont(QFont::Normal, ui::FontSize::f10), ui::Color::textTertiary(), this);
    header->addWidget(m_count);
    column->addLayout(header);

    // The spinner sits in a wrapper that carries the vertical margins, so hiding the wrapper takes
    // the padding out of the column too.
    m_spinner = new QWidget(this);
    m_spinner->setAccessibleName(QStringLiteral("Cargando historial"));
    auto *spinnerRow = new QHBoxLayout(m_spinner);
    spinnerRow->setContentsMargins(ui::margins(ui::Space::none, ui::Space::s20));
    spinnerRow->addWidget(new Spinner(ui::Size::icon14,
                                      Spinner::Look{ui::Color::brand(),
                                                    ui::withOpacity(ui::Color::textTertiary(), 0.35), 1.8, 100},
                                      m_spinner),
                          0, Qt::AlignCenter);
    column->addWidget(m_spinner);
    m_empty = opview::makeLabel(QStringLiteral("Sin llamadas registradas"),
                                ui::poppinsFont(QFont::Normal, ui::FontSize::f11),
                                ui::Color::textTertiary(), this);
    m_empty->setAlignment(Qt::AlignCenter);
    m_empty->setContentsMargins(ui::margins(ui::Space::none, ui::Space::s16));
    column->addWidget(m_empty);
    m_block = new InspectorTintedBox(ui::Color::surfaceMuted(), Qt::transparent, 10, this);
    m_blockColumn = new QVBoxLayout(m_block);
    m_blockColumn->setContentsMargins({});
    m_blockColumn->setSpacing(ui::Space::none);
    column->addWidget(m_block);
    // Settles which of the three bodies shows before the section first appears.
    rebuild();
}

void InspectorHistorySection::setLoading(bool loading)
{
    // An unchanged flag returns early, which spares deleting and remaking every row.
    if (loading == m_loading)
        return;
    m_loading = loading;
    rebuild();
}

void InspectorHistorySection::setRecords(const QList<CallRecord> &records)
{
    // While loading, this only stores the list, and the rows appear at setLoading(false). Setting
    // the records first therefore builds rows once; clearing the flag first would build the old
    // records' rows and then replace them.
    m_records = records;
    rebuild();
}

QString InspectorHistorySection::countText() const
{
    // isHidden() reports the widget's own flag, so the answer also holds while the section or its
    // window is not on screen; isVisible() would be false there.
    return m_count->isHidden() ? QString() : m_count->text();
}

bool InspectorHistorySection::showsEmptyText() const
{
    return !m_empty->isHidden();
}

void InspectorHistorySection::rebuild()
{
    // At most one of spinner, empty text and block is shown, and the layout gives hidden widgets
    // no space.
    m_count->setText(QString::number(m_records.size()));
    m_count->setVisible(!m_loading);
    m_spinner->setVisible(m_loading);
    m_empty->setVisible(!m_loading && m_records.isEmpty());
    m_block->setVisible(!m_loading && !m_records.isEmpty());
    // Deleting a row also takes it out of the block and its layout. The list must be cleared right
    // after, since it still holds the dead pointers.
    for (QWidget *row : std::as_const(m_rows))
        delete row;
    m_rows.clear();
    if (m_loading)
        return; // the previous records stay held, out of sight
    // The last row is recognised by id, not by position, so the ids must differ within the list
    // for just one row to lose its divider. The 0 for an empty list is never compared, as the loop
    // does not run.
    const qint64 lastId = m_records.isEmpty() ? 0 : m_records.constLast().id;
    for (const CallRecord &r : std::as_const(m_records)) {
        auto *row = new InspectorHistoryRow(r, r.id == lastId, m_block);
        m_blockColumn->addWidget(row);
        m_rows.append(row);
    }
}

// ---- InspectorHistoryRow ----------------------------------------------------

InspectorHistoryRow::InspectorHistoryRow(const CallRecord &record, bool last, QWidget *parent)
    : QWidget(parent), m_record(record), m_last(last)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // The row is painted by hand, so assistive tools have no labels to read; peer, date and
    // right-hand text are joined here for them.
    const inspector::RightText right = inspector::historyRightText(record);
    setAccessibleName(inspector::historyPeer(record) + QStringLiteral(", ") + inspector::historyDate(record.startTime)
                      + QStringLiteral(", ") + right.text);
}

// Names the marks in painting order by the same tests as paintEvent(). It ignores width, so it can
// list a mark that a narrow row leaves out.
QStringList InspectorHistoryRow::marks() const
{
    QStringList out;
    if (m_record.recordingURL)
        out.append(QStringLiteral("waveform"));
    if (m_record.transcription)
        out.append(QStringLiteral("text.bubble"));
    if (m_record.sentiment)
        out.append(QStringLiteral("circle.fill"));
    return out;
}

QSize InspectorHistoryRow::sizeHint() const
{
    const QFontMetrics p(peerFont()), d(dateFont());
    const int text = p.height() + 1 + d.height();
    // With 30 px of text, the height is 8 + 30 + 8 + 1 = 47, or 46 for the last row, which has no
    // divider.
    return {300, 8 + std::max(kDisc, text) + 8 + (m_last ? 0 : 1)};
}

QSize InspectorHistoryRow::minimumSizeHint() const
{
    return {120, sizeHint().height()};
}

void InspectorHistoryRow::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal dpr = devicePixelRatioF();
    // The divider's pixel is kept out of the body, so content is centred alike in rows with and
    // without one.
    const int body = height() - (m_last ? 0 : 1);
    const QColor status = inspector::historyStatusColor(m_record.status);

    // Direction disc.
    const QRect disc(10, (body - kDisc) / 2, kDisc, kDisc);
    p.setPen(Qt::NoPen);
    p.setBrush(ui::withOpacity(status, 0.12));
    p.drawEllipse(disc);
    p.drawPixmap(QRect(disc.x() + 5, disc.y() + 5, 11, 11),
                 ui::icon(inspector::directionSymbol(m_record.direction), status, ui::Size::icon11, dpr));

    // Right-hand text first: the peer takes what is left.
    const inspector::RightText right = inspector::historyRightText(m_record);
    const QFontMetrics rm(rightFont());
    const int rightW = rm.horizontalAdvance(right.text);
    p.setFont(rightFont());
    p.setPen(right.color);
    p.drawText(QRect(width() - 10 - rightW, 0, rightW, body), Qt::AlignRight | Qt::AlignVCenter, right.text);

    // QRect::right() is x + width - 1, hence the + 1: 31 + 1 + 10 starts the text at 42.
    const int x = disc.right() + 1 + 10;
    // In a 300 px row with a 40 px right-hand text, 300 - 10 - 40 - 10 - 42 leaves 198. The clamp
    // stops a very narrow row from yielding a negative width.
    const int textW = std::max(0, width() - 10 - rightW - 10 - x);
    const QFontMetrics pm(peerFont()), dm(dateFont());
    const int top = (body - (pm.height() + 1 + dm.height())) / 2;
    p.setFont(peerFont());
    p.setPen(ui::Color::textPrimary());
    p.drawText(QRect(x, top, textW, pm.height()), Qt::AlignLeft | Qt::AlignVCenter,
               pm.elidedText(inspector::historyPeer(m_record), Qt::ElideRight, textW));

    // Date, then the marks 5 px apart.
    const QString date = inspector::historyDate(m_record.startTime);
    const int dateY = top + pm.height() + 1;
    p.setFont(dateFont());
    p.setPen(ui::Color::textTertiary());
    // A pixel of slack: the advance is rounded, and a date never needs eliding.
    const int dateW = std::min(textW, dm.horizontalAdvance(date) + 2);
    p.drawText(QRect(x, dateY, dateW, dm.height()), Qt::AlignLeft | Qt::AlignVCenter, dm.elidedText(date, Qt::ElideRight, dateW));
    int mx = x + dateW + 5;
    const auto mark = [&](const QString &symbol, const QColor &color, int size) {
        // A mark that does not fit is skipped without moving mx, so a narrower one after it may
        // still be drawn.
        if (mx + size > x + textW)
            return;
        p.drawPixmap(QRect(mx, dateY + (dm.height() - size) / 2, size, size), ui::icon(symbol, color, size, dpr));
        mx += size + 5;
    };
    if (m_record.recordingURL)
        mark(QStringLiteral("waveform"), ui::Color::brand(), ui::Size::icon9);
    if (m_record.transcription)
        mark(QStringLiteral("text.bubble"), ui::Color::accent(), ui::Size::icon9);
    // The sentiment is dereferenced only after this test, since a record may have none.
    if (m_record.sentiment)
        mark(QStringLiteral("circle.fill"), inspector::sentimentColor(*m_record.sentiment), 7);

    if (!m_last) {
        p.setPen(Qt::NoPen);
        p.setBrush(ui::Color::divider());
        p.drawRect(QRect(10, height() - 1, width() - 10, 1));
    }
}
