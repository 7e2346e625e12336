/*
 * Shows one voice note and controls it through the shared playback object, which holds the whole
 * playing state under the note's key. Clicks and seeks go to the playback; its changed signal
 * brings every view back through refresh, which reads everything anew and keeps no copy. The note
 * is preloaded when the view is shown. The height functions repeat the constructor's layout in
 * numbers, so the two have to change together.
 */
#include "chat/views/WAVoiceNoteView.h"

#include "chat/views/WAWaveform.h"
#include "chat/voice/WAMediaTypes.h"
#include "ui/Icons.h"
#include "ui/Metrics.h"
#include "ui/TextLines.h"
#include "ui/Theme.h"
#include "ui/views/ElidingLabel.h"
#include "ui/views/PlainButton.h"
#include "ui/views/SheetKit.h"
#include "ui/views/Spinner.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// The row of avatar, button and waveform; the failure line goes under it.
constexpr int kRowHeight = 48;
constexpr int kMargin = ui::Space::s2;
// Avatar, gap, button box, gap: where the waveform's column starts. It has to match the sizes and
// the row spacing in the constructor, or the failure line no longer sits under the waveform.
constexpr int kColumnLeft = 40 + ui::Space::s10 + 28 + ui::Space::s10;
constexpr int kColumnWidth = 190;
// Enough for any reason the player gives; a longer one ends in "…" and
// reads whole in its tooltip.
constexpr int kFailureLines = 4;

// Built at first use and not at program start, as fonts need the application object. The label and
// heightFor share it, so what is measured is what is drawn.
const QFont &failureFont()
{
    static const QFont font = ui::systemFont(ui::FontSize::f11);
    return font;
}

// A 40 × 40 disc with the person symbol.
class NoteAvatar final : public QWidget {
public:
    explicit NoteAvatar(QWidget *parent)
        : QWidget(parent)
    {
        setFixedSize(40, 40);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(ui::WAPalette::avatarGrey());
        p.drawEllipse(QRectF(rect()));
        // Centred: (40 - 20) / 2 = 10.
        p.drawPixmap(QPointF(10, 10), ui::icon(QStringLiteral("person.fill"), Qt::white, 20, devicePixelRatioF()));
    }
};

// The microphone over the avatar's corner; outside the avatar's footprint.
class MicBadge final : public QWidget {
public:
    explicit MicBadge(QWidget *parent)
        : QWidget(parent)
    {
        setFixedSize(13, 13);
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    void setColor(const QColor &color)
    {
        // refresh sets the colour on each change of the playback, mostly the same one; this spares
        // the repaint.
        if (color == m_color)
            return;
        m_color = color;
        update();
    }
    QColor color() const { return m_color; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.drawPixmap(0, 0, ui::icon(QStringLiteral("mic.fill"), m_color, 13, devicePixelRatioF()));
    }

private:
    QColor m_color;
};

} // namespace

WAVoiceNoteView::WAVoiceNoteView(QString key, WAAudioPlayback::Source source, bool isOutbound,
                                 WAAudioPlayback &playback, QWidget *parent)
    : QWidget(parent)
    , m_key(std::move(key))
    , m_source(std::move(source))
    , m_isOutbound(isOutbound)
    , m_playback(playback)
{
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, kMargin, 0, kMargin);
    outer->setSpacing(ui::Space::s4);
    auto *row = new QHBoxLayout;
    row->setContentsMargins({});
    row->setSpacing(ui::Space::s10);
    // Keeps the row at least this high whatever its widgets ask for; plainHeight counts on it.
    row->addStrut(kRowHeight);
    outer->addLayout(row);

    m_avatar = new NoteAvatar(this);
    row->addWidget(m_avatar, 0, Qt::AlignVCenter);

    // A box of fixed size in which the three buttons and the spinner lie on one another, so
    // swapping them does not shift the waveform.
    m_buttonBox = new QWidget(this);
    m_buttonBox->setFixedSize(28, 34);
    const QColor grey = ui::WAPalette::textSecondary();
    const auto symbolButton = [this, grey](const QString &symbol, int size) {
        auto *b = PlainButton::withSymbol(symbol, grey, size, m_buttonBox);
        b->setFixedSize(28, 34);
        // Play, pause and retry all send the same toggle; the playback decides what it means for
        // this key.
        connect(b, &QAbstractButton::clicked, this, [this] { m_playback.toggle(m_key, m_source); });
        return b;
    };
    m_play = symbolButton(QStringLiteral("play.fill"), 22);
    m_pause = symbolButton(QStringLiteral("pause.fill"), 22);
    m_retry = symbolButton(QStringLiteral("arrow.clockwise"), 18);
    m_spinner = new Spinner(16, Spinner::tinted(grey), m_buttonBox);
    // Centres the 16 wide spinner in the 28 × 34 box, at (6, 9).
    m_spinner->move((28 - 16) / 2, (34 - 16) / 2);
    row->addWidget(m_buttonBox, 0, Qt::AlignVCenter);

    auto *column = new QVBoxLayout;
    column->setSpacing(ui::Space::s5);
    column->setContentsMargins(0, 0, 0, 0);
    m_waveform = new WAWaveform(this);
    m_waveform->setSeed(m_key);
    m_waveform->onSeek = [this](double fraction) {
        // A click on the waveform of a note that is not current is ignored, since progress belongs
        // to the current note.
        if (isCurrent())
            m_playback.seek(m_key, fraction);
    };
    column->addWidget(m_waveform);

    auto *info = new QWidget(this);
    info->setFixedWidth(190);
    auto *infoRow = new QHBoxLayout(info);
    infoRow->setContentsMargins(0, 0, 0, 0);
    infoRow->setSpacing(ui::Space::s8);
    m_time = new QLabel(info);
    m_time->setFont(ui::withTabularDigits(ui::systemFont(ui::FontSize::f11)));
    // Over the list's viewport a label would take its text role, black.
    ui::setTextColor(m_time, grey);
    infoRow->addWidget(m_time, 0, Qt::AlignVCenter);
    infoRow->addStretch(1);
    m_speed = PlainButton::withText(QStringLiteral("1×"), ui::systemFont(ui::FontSize::f11, QFont::Bold), Qt::white,
                                    info);
    m_speed->setBackground(ui::WAPalette::textTertiary(), QMargins(6, 1, 6, 1));
    m_speed->setToolTip(QStringLiteral("Velocidad de reproducción"));
    m_speed->setAccessibleName(QStringLiteral("Velocidad de reproducción"));
    // Takes no key: the rate belongs to the playback, not to this note.
    connect(m_speed, &QAbstractButton::clicked, this, [this] { m_playback.cycleRate(); });
    infoRow->addWidget(m_speed, 0, Qt::AlignVCenter);
    column->addWidget(info);
    row->addLayout(column);
    row->addStretch(1);

    // Said as a document card says it, in the same colour.
    m_failure = new ElidingLabel(failureFont(), ui::Color::alert(), this);
    m_failure->setMaximumLines(kFailureLines);
    m_failure->setMaximumWidth(kColumnWidth);
    m_failure->hide();
    auto *failureRow = new QHBoxLayout;
    failureRow->setContentsMargins(kColumnLeft, 0, 0, 0);
    failureRow->addWidget(m_failure);
    failureRow->addStretch(1);
    outer->addLayout(failureRow);
    // Takes up spare height, so the row stays at the top when the view is made taller than it
    // needs.
    outer->addStretch(1);

    // In no layout, as it overlaps the avatar; placeBadge positions it.
    m_badge = new MicBadge(this);
    connect(&m_playback, &WAAudioPlayback::changed, this, &WAVoiceNoteView::refresh);
    refresh();
}

bool WAVoiceNoteView::isCurrent() const
{
    return m_playback.currentKey() == m_key;
}

QString WAVoiceNoteView::timeText() const
{
    // Failure goes first, so a failed note says so even if its duration is known.
    if (m_playback.failedKeys().contains(m_key))
        return QStringLiteral("Audio no disponible");
    const auto duration = m_playback.duration(m_key);
    if (!duration)
        return QStringLiteral("--:--");
    if (isCurrent())
        return formatVoiceNoteDuration(*duration * m_playback.progress());
    return formatVoiceNoteDuration(*duration);
}

std::optional<QString> WAVoiceNoteView::failureText(const WAAudioPlayback &playback, const QString &key)
{
    if (!playback.failedKeys().contains(key))
        return std::nullopt;
    // Trimmed before the test, so a reason of blanks only counts as none, and the first character
    // read below is sure to exist.
    QString reason = playback.failureReasons().value(key).trimmed();
    if (reason.isEmpty())
        return std::nullopt;
    reason[0] = reason.at(0).toUpper();
    return reason;
}

int WAVoiceNoteView::plainHeight()
{
    return kRowHeight + 2 * kMargin;
}

// Works from its arguments alone, so a height can be had without building a view.
int WAVoiceNoteView::heightFor(const std::optional<QString> &failure, int width)
{
    const int base = plainHeight();
    if (!failure)
        return base;
    // The text gets what is left beside the avatar and button, at most 190; a width smaller than
    // that indent gives 1 instead of a negative room.
    const int room = std::clamp(width - kColumnLeft, 1, kColumnWidth);
    const qsizetype lines = ui::wrappedLines(*failure, failureFont(), room, kFailureLines).lines.size();
    // The gap is the outer layout's spacing. The line count stops at kFailureLines, as the label
    // does, so a longer reason adds no more height.
    return base + ui::Space::s4 + int(lines) * QFontMetrics(failureFont()).lineSpacing();
}

QString WAVoiceNoteView::rateLabel() const
{
    const float rate = m_playback.rate();
    // Comparing exactly works because 1.5 and 2 have exact float values. Any other rate reads as
    // "1×".
    if (rate == 1.5f)
        return QStringLiteral("1,5×");
    if (rate == 2.0f)
        return QStringLiteral("2×");
    return QStringLiteral("1×");
}

QString WAVoiceNoteView::buttonSymbol() const
{
    // The order decides: loading wins over an earlier failure, so a retried note shows the
    // spinner. A current note never shows it, even while its key is loading.
    if (m_playback.loadingKeys().contains(m_key) && !isCurrent())
        return QStringLiteral("spinner");
    if (m_playback.failedKeys().contains(m_key))
        return QStringLiteral("arrow.clockwise");
    if (isCurrent() && m_playback.isPlaying())
        return QStringLiteral("pause.fill");
    return QStringLiteral("play.fill");
}

QString WAVoiceNoteView::playTooltip() const
{
    return isCurrent() && m_playback.isPlaying() ? QStringLiteral("Pausar") : QStringLiteral("Reproducir nota de voz");
}

QColor WAVoiceNoteView::playedColor() const
{
    // The condition is the whole "played or current" part, so a note takes the played colour as
    // soon as it becomes current.
    return m_playback.playedKeys().contains(m_key) || isCurrent() ? ui::WAPalette::voicePlayed() : ui::WAPalette::textTertiary();
}

QColor WAVoiceNoteView::badgeColor() const
{
    // Green marks only a received note not yet played. Unlike the waveform, being current is not
    // enough to change it.
    return m_playback.playedKeys().contains(m_key) || m_isOutbound ? ui::WAPalette::voicePlayed() : ui::WAPalette::green();
}

QAbstractButton *WAVoiceNoteView::playButton() const
{
    const QString symbol = buttonSymbol();
    if (symbol == u"pause.fill")
        return m_pause;
    if (symbol == u"arrow.clockwise")
        return m_retry;
    if (symbol == u"play.fill")
        return m_play;
    // The spinner is showing, so there is no button to press.
    return nullptr;
}

void WAVoiceNoteView::refresh()
{
    const QString symbol = buttonSymbol();
    // buttonSymbol gives one of four names, so exactly one of these four widgets is visible. A new
    // name would need a line here and in playButton.
    m_spinner->setVisible(symbol == u"spinner");
    m_play->setVisible(symbol == u"play.fill");
    m_pause->setVisible(symbol == u"pause.fill");
    m_retry->setVisible(symbol == u"arrow.clockwise");
    const QString tip = playTooltip();
    const QString name = isCurrent() && m_playback.isPlaying() ? QStringLiteral("Pausar nota de voz")
                                                               : QStringLiteral("Reproducir nota de voz");
    for (PlainButton *b : {m_play, m_pause, m_retry}) {
        b->setToolTip(tip);
        b->setAccessibleName(name);
    }
    // The playback's progress is that of the current note, so any other is drawn from the start.
    m_waveform->setProgress(isCurrent() ? m_playback.progress() : 0.0);
    m_waveform->setColors(playedColor(), ui::withOpacity(ui::WAPalette::textTertiary(), 0.45));
    m_time->setText(timeText());
    m_speed->setText(rateLabel());
    // "1,5×" is wider than "1×", so the layout is told to ask for the size again.
    m_speed->updateGeometry();
    m_speed->setVisible(isCurrent());
    const std::optional<QString> failure = failureText();
    m_failure->setText(failure.value_or(QString()));
    m_failure->setVisible(failure.has_value());
    // The cast holds because the constructor puts nothing but a MicBadge there.
    static_cast<MicBadge *>(m_badge)->setColor(badgeColor());
}

void WAVoiceNoteView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Asked for on showing, not on construction, so a note never shown is not preloaded from here.
    m_playback.preload(m_key, m_source);
    placeBadge();
}

void WAVoiceNoteView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    placeBadge();
}

void WAVoiceNoteView::placeBadge()
{
    const QRect a = m_avatar->geometry();
    // QRect's right() and bottom() lie one pixel inside the edge, hence the + 1. The badge sticks
    // out 3 to the right and 1 below: for an avatar at x 0 it spans 30 to 43.
    m_badge->move(a.right() + 1 - m_badge->width() + 3, a.bottom() + 1 - m_badge->height() + 1);
    m_badge->raise();
}
