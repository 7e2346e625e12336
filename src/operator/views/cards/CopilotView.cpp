/*
 * Shows the copilot's suggestion for one call and rebuilds the card body from a few state fields.
 * load() resets those fields, draws the waiting state and starts a fetch; the answer is stored
 * and, if it has a transcript, reveal() runs a chain of clock steps that each raise m_revealed by
 * one. Each of these steps ends in render(), which alone turns the state into widgets. Fetch and
 * clock callbacks may arrive after the call has changed, so they carry the call id they were
 * started for and give up when it no longer matches m_callId.
 */
#include "operator/views/cards/CopilotView.h"

#include "operator/OperatorService.h"
#include "operator/views/OperatorViewKit.h"
#include "ui/Icons.h"
#include "ui/Metrics.h"
#include "ui/Theme.h"
#include "ui/views/KitSupport.h"
#include "ui/views/Spinner.h"
#include "ui/views/StatusBadgeView.h"
#include "ui/views/SymbolView.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QVBoxLayout>

namespace {

// The suggested transfer: title and subtitle in white on the brand gradient.
class TransferButton final : public QAbstractButton {
public:
    // The title lives in the base class as the button's text and paintEvent() reads it back
    // through text(); the subtitle has no such slot and is held here.
    TransferButton(const QString &title, const QString &subtitle, QWidget *parent)
        : QAbstractButton(parent), m_subtitle(subtitle)
    {
        setText(title);
        setFocusPolicy(Qt::StrongFocus);
        setToolTip(QStringLiteral("Transferir esta llamada a la extensión sugerida"));
        // The face is painted by hand, so both lines are joined here for assistive technology,
        // which would otherwise be offered just the button text.
        setAccessibleName(title + QStringLiteral(", ") + subtitle);
        ui::setPointerCursor(this);
        ui::FocusRing::install(this, ui::RingShape::roundedRect, ui::Radius::r10);
        // The width stretches with the column while the height is pinned to sizeHint(), so a
        // change to the padding there changes the real height.
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }
    QString subtitle() const { return m_subtitle; }
    QSize sizeHint() const override
    {
        const QFontMetrics t(ui::poppinsFont(QFont::DemiBold, ui::FontSize::f11));
        const QFontMetrics s(ui::poppinsFont(QFont::Normal, ui::FontSize::f10));
        // The height is two text lines with 9 px above and below. The 200 is a preferred width
        // that the Expanding policy lets the layout exceed.
        return {200, 9 + t.height() + s.height() + 9};
    }

protected:
    void enterEvent(QEnterEvent *e) override
    {
        // paintEvent() draws the hover wash from this flag, so each change needs an update() to
        // become visible.
        m_hover = true;
        update();
        QAbstractButton::enterEvent(e);
    }
    void leaveEvent(QEvent *e) override
    {
        m_hover = false;
        update();
        QAbstractButton::leaveEvent(e);
    }
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()), ui::Radius::r10, ui::Radius::r10);
        p.fillPath(shape, ui::Gradient::brand());
        // Pressed wins over hovered: a press darkens the gradient with faint black, a mere hover
        // lightens it with faint white.
        if (isDown() || m_hover)
            p.fillPath(shape, isDown() ? QColor(0, 0, 0, 28) : QColor(255, 255, 255, 30));
        const qreal dpr = devicePixelRatioF();
        const int icon = 16;
        p.drawPixmap(QRect(12, (height() - icon) / 2, icon, icon),
                     ui::icon(QStringLiteral("arrow.uturn.right.circle.fill"), Qt::white, icon, dpr));
        p.drawPixmap(QRect(width() - 12 - 10, (height() - 10) / 2, 10, 10),
                     ui::icon(QStringLiteral("chevron.right"), Qt::white, ui::Size::icon10, dpr));
        const QFont tf = ui::poppinsFont(QFont::DemiBold, ui::FontSize::f11);
        const QFont sf = ui::poppinsFont(QFont::Normal, ui::FontSize::f10);
        const QFontMetrics t(tf), s(sf);
        const int x = 12 + icon + 8;
        // What remains after the left icon block and, on the right, a 12 px margin, the 10 px
        // chevron and an 8 px gap. At 200 px wide, x is 36 and w is 134; longer texts are elided.
        const int w = width() - x - 12 - 10 - 8;
        // Centres the two lines as one block; at the height from sizeHint() this gives back the 9
        // px padding.
        const int top = (height() - t.height() - s.height()) / 2;
        p.setPen(Qt::white);
        p.setFont(tf);
        p.drawText(QRect(x, top, w, t.height()), Qt::AlignLeft | Qt::AlignVCenter, t.elidedText(text(), Qt::ElideRight, w));
        p.setFont(sf);
        p.setPen(ui::withOpacity(Qt::white, 0.85));
        p.drawText(QRect(x, top + t.height(), w, s.height()), Qt::AlignLeft | Qt::AlignVCenter,
                   s.elidedText(m_subtitle, Qt::ElideRight, w));
    }

private:
    QString m_subtitle;
    bool m_hover = false;
};

// The summary on a white wash.
class SummaryBox final : public QWidget {
public:
    explicit SummaryBox(QWidget *parent) : QWidget(parent) {}

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(ui::withOpacity(Qt::white, 0.6));
        p.drawRoundedRect(QRectF(rect()), ui::Radius::r8, ui::Radius::r8);
    }
};

// Makes a label that wraps, so its height depends on the width it is given, and whose text can be
// selected with the mouse.
QLabel *wrapped(const QString &text, const QFont &font, const QColor &color, QWidget *parent)
{
    QLabel *l = opview::makeLabel(text, font, color, parent);
    l->setWordWrap(true);
    l->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return l;
}

// Shortens an extension for display: "1002001" becomes "2001", while "204" or an empty text comes
// back unchanged.
QString lastFour(const QString &text)
{
    return text.size() > 4 ? text.right(4) : text;
}

// Waits for the service and hands the result to `done`. The arguments are taken by value so that
// they live in the coroutine frame across the wait; a reference to a caller's local would dangle
// once load() returns. The coroutine goes on although load() drops the returned task.
QCoro::Task<> fetch(QPointer<CopilotView> view, OperatorService *service, QString callId,
                    std::function<void(std::optional<CopilotSuggestion>)> done)
{
    std::optional<CopilotSuggestion> result = co_await service->fetchCopilot(callId);
    // `done` captures the raw view pointer, so this check has to come first. QPointer turns null
    // when the view is destroyed during the wait, and the result is then discarded.
    if (view)
        done(std::move(result));
}

} // namespace

// Builds the fixed header, then loads. `service` and `clock` are kept by reference and must
// outlive the view.
CopilotView::CopilotView(QString callId, std::function<void(const QString &)> onTransfer, OperatorService &service,
                         Clock &clock, QWidget *parent)
    : QWidget(parent), m_callId(std::move(callId)), m_onTransfer(std::move(onTransfer)), m_service(service),
      m_clock(clock)
{
    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(ui::margins(ui::Space::s14));
    m_column->setSpacing(ui::Space::s10);
    m_header = new QHBoxLayout;
    m_header->setSpacing(ui::Space::s6);
    m_header->addWidget(new SymbolView(QStringLiteral("sparkles"), ui::Color::accent(), ui::Size::icon14, this));
    m_header->addWidget(opview::makeLabel(QStringLiteral("Copiloto IA"),
                                          ui::poppinsFont(QFont::DemiBold, ui::FontSize::f14),
                                          ui::Color::textPrimary(), this));
    // render() appends the sentiment chip after this stretch, which pushes it to the right edge.
    m_header->addStretch(1);
    m_column->addLayout(m_header);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    // Comes last because load() renders at once, and render() needs both m_header and m_column.
    load();
}

void CopilotView::setCallId(const QString &callId)
{
    // Setting the same call again must not restart the fetch and the line-by-line reveal.
    if (callId == m_callId)
        return;
    // Has to change before load(), which copies it as the id that later callbacks are checked
    // against.
    m_callId = callId;
    load();
}

// Compares exactly and with case; an empty or unknown sentiment falls through to the neutral chip.
CopilotView::Chip CopilotView::sentimentChip(const QString &sentiment)
{
    if (sentiment == QLatin1String("positive"))
        return {QStringLiteral("Positivo"), ui::Color::success()};
    if (sentiment == QLatin1String("negative"))
        return {QStringLiteral("Negativo"), ui::Color::alert()};
    return {QStringLiteral("Neutral"), ui::Color::warning()};
}

// A suggested name wins over the number. Without one, extension "1002001" gives "Transferir a Ext.
// 2001".
QString CopilotView::transferTitle(const CopilotSuggestion &s)
{
    if (s.suggestedName)
        return QStringLiteral("Transferir a ") + *s.suggestedName;
    return QStringLiteral("Transferir a Ext. ") + lastFour(s.suggestedExtension.value_or(QString()));
}

QString CopilotView::transferSubtitle(const CopilotSuggestion &s)
{
    return QStringLiteral("Sugerido por IA · Ext. ") + lastFour(s.suggestedExtension.value_or(QString()));
}

bool CopilotView::isCaller(const QString &speaker)
{
    return speaker == QLatin1String("Cliente");
}

QString CopilotView::chipText() const
{
    // The cast holds because render() creates m_chip as a StatusBadgeView and nothing else assigns
    // it a widget.
    return m_chip ? static_cast<StatusBadgeView *>(m_chip)->text() : QString();
}

QStringList CopilotView::shownLines() const
{
    return m_lines;
}

void CopilotView::load()
{
    // The old chip stays in the header while the new call's reading loads.
    m_loading = true;
    m_revealed = 0;
    // m_suggestion still holds the previous answer here, which is where render() gets the old chip
    // from; the body shows the spinner because m_loading is tested first.
    render();
    const QString forCall = m_callId;
    fetch(this, &m_service, forCall, [this, forCall](std::optional<CopilotSuggestion> result) {
        // The view may have moved on to another call while this answer was under way.
        if (m_callId != forCall)
            return;
        // An empty result is stored too: the next render() then removes the chip and leaves the
        // card with its header alone.
        m_suggestion = std::move(result);
        m_loading = false;
        render();
        if (m_suggestion && !m_suggestion->transcript.isEmpty())
            reveal(forCall, 1);
    });
}

// Shows the transcript up to `line`, one step from now, then schedules the next line. Three lines
// appear after about 700, 1400 and 2100 ms, and the third step schedules nothing more.
void CopilotView::reveal(QString forCall, int line)
{
    m_clock.after(revealStep, this, [this, forCall, line] {
        // Ends the chain for a call that is no longer shown; without it, old steps would write
        // their count into the new call's m_revealed.
        if (m_callId != forCall)
            return;
        m_revealed = line;
        render();
        if (m_suggestion && line < m_suggestion->transcript.size())
            reveal(forCall, line + 1);
    });
}

// Brings the widgets in line with the state. The chip is kept when it still fits, but the body is
// deleted and rebuilt on each call, so a pointer from transferButton() must not be kept across a
// render.
void CopilotView::render()
{
    // Header chip.
    const std::optional<Chip> chip = m_suggestion ? std::optional(sentimentChip(m_suggestion->sentiment)) : std::nullopt;
    // Comparing the text is enough, since sentimentChip() ties each text to one colour.
    if (m_chip && (!chip || static_cast<StatusBadgeView *>(m_chip)->text() != chip->text)) {
        delete m_chip;
        m_chip = nullptr;
    }
    if (chip && !m_chip) {
        m_chip = new StatusBadgeView(chip->text, chip->color, this);
        m_header->addWidget(m_chip);
    }

    // Body, built afresh.
    delete m_body;
    m_body = nullptr;
    // The transfer button was a child of the deleted body, so its pointer would dangle. The lists
    // and flags below describe the body as well and are filled again while it is built.
    m_transfer = nullptr;
    m_lines.clear();
    m_typing = false;
    m_summaryShown = false;
    if (m_loading) {
        // What follows is parented to m_body, directly or through the summary box, so that one
        // delete clears it all next time.
        m_body = new QWidget(this);
        auto *row = new QHBoxLayout(m_body);
        row->setContentsMargins(ui::margins(ui::Space::none, ui::Space::s4));
        row->setSpacing(ui::Space::s8);
        row->addWidget(new Spinner(ui::Size::icon12, Spinner::Look{ui::Color::brand(), std::nullopt, 1.6, 270},
                                   m_body));
        row->addWidget(opview::makeLabel(QStringLiteral("Analizando la conversación…"),
                                         ui::poppinsFont(QFont::Normal, ui::FontSize::f11),
                                         ui::Color::textSecondary(), m_body));
        row->addStretch(1);
    } else if (m_suggestion) {
        const CopilotSuggestion &s = *m_suggestion;
        m_body = new QWidget(this);
        auto *column = new QVBoxLayout(m_body);
        column->setContentsMargins({});
        column->setSpacing(ui::Space::s10);

        auto *intent = new QVBoxLayout;
        intent->setSpacing(ui::Space::s3);
        auto *intentRow = new QHBoxLayout;
        intentRow->setSpacing(ui::Space::s5);
        intentRow->addWidget(new SymbolView(QStringLiteral("target"), ui::Color::brand(), ui::Size::icon10, m_body));
        auto *intentText = wrapped(QStringLiteral("Intención: ") + s.intent,
                                   ui::poppinsFont(QFont::Medium, ui::FontSize::f13),
                                   ui::Color::textPrimary(), m_body);
        intentRow->addWidget(intentText, 1);
        intent->addLayout(intentRow);
        intent->addWidget(wrapped(s.reason, ui::poppinsFont(QFont::Normal, ui::FontSize::f11),
                                  ui::Color::textSecondary(), m_body));
        column->addLayout(intent);

        // A name alone is not enough for a button, as the transfer needs a number to go to.
        if (s.suggestedExtension) {
            auto *button = new TransferButton(transferTitle(s), transferSubtitle(s), m_body);
            // Copied because m_suggestion may be replaced later. The action gets the full
            // extension, not the four digits shown on the button.
            const QString extension = *s.suggestedExtension;
            connect(button, &QAbstractButton::clicked, this, [this, extension] {
                if (m_onTransfer)
                    m_onTransfer(extension);
            });
            m_transfer = button;
            column->addWidget(button);
        }

        auto *transcript = new QVBoxLayout;
        transcript->setSpacing(ui::Space::s6);
        transcript->addWidget(opview::makeLabel(QStringLiteral("TRANSCRIPCIÓN EN VIVO"),
                                                ui::poppinsFont(QFont::Normal, ui::FontSize::f10),
                                                ui::Color::textTertiary(), m_body));
        // Clamped so that the loop stays within the transcript whatever m_revealed says.
        const int shown = std::min<int>(m_revealed, int(s.transcript.size()));
        for (int i = 0; i < shown; ++i) {
            const CopilotLine &line = s.transcript[i];
            const bool caller = isCaller(line.speaker);
            const QColor color = caller ? ui::Color::textPrimary() : ui::Color::textSecondary();
            auto *row = new QHBoxLayout;
            row->setSpacing(ui::Space::s6);
            auto *who = opview::makeLabel(caller ? QStringLiteral("\U0001F464") : QStringLiteral("\U0001F3A7"),
                                          ui::systemFont(ui::FontSize::f10), color, m_body);
            // The visible label is just an emoji, so the speaker's name is given to assistive
            // technology here.
            who->setAccessibleName(line.speaker);
            row->addWidget(who, 0, Qt::AlignTop);
            row->addWidget(wrapped(line.text, ui::poppinsFont(QFont::Normal, ui::FontSize::f11), color, m_body), 1);
            transcript->addLayout(row);
            m_lines.append(line.text);
        }
        // With 2 of 5 lines revealed the dots stand in for the other three. They go in the same
        // render that shows the fifth line.
        if (shown < s.transcript.size()) {
            m_typing = true;
            auto *dots = opview::makeLabel(QStringLiteral("● ● ●"), ui::systemFont(ui::FontSize::f8),
                                           ui::withOpacity(ui::Color::accent(), 0.6),
                                           m_body);
            dots->setAccessibleName(QStringLiteral("Escribiendo"));
            transcript->addWidget(dots);
        }
        column->addLayout(transcript);

        // The reverse of the dots' condition, so the two never appear together. An empty
        // transcript passes at once, as 0 >= 0.
        if (s.summary && shown >= s.transcript.size()) {
            m_summaryShown = true;
            auto *box = new SummaryBox(m_body);
            auto *v = new QVBoxLayout(box);
            v->setContentsMargins(ui::margins(ui::Space::s8));
            v->setSpacing(ui::Space::s3);
            v->addWidget(opview::makeLabel(QStringLiteral("RESUMEN"), ui::poppinsFont(QFont::Normal, ui::FontSize::f10),
                                           ui::Color::textTertiary(), box));
            v->addWidget(wrapped(*s.summary, ui::poppinsFont(QFont::Normal, ui::FontSize::f11),
                                 ui::Color::textPrimary(), box));
            column->addWidget(box);
        }
    }
    if (m_body)
        m_column->addWidget(m_body);
    // Invalidates the cached size hint before the signal, so that listeners measuring the card see
    // the new body. The first emission happens inside the constructor, before anyone can connect.
    updateGeometry();
    Q_EMIT contentChanged();
}

void CopilotView::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Half a pixel inwards, so the 1 px border, which is centred on the path, covers whole pixels
    // and isn't cut off at the widget's edge.
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QLinearGradient wash(0, 0, 1, 1);
    // Object mode reads the 0 to 1 coordinates relative to the painted shape, so the diagonal wash
    // follows the card at any size.
    wash.setCoordinateMode(QGradient::ObjectMode);
    wash.setColorAt(0, ui::withOpacity(ui::Color::accent(), 0.1));
    wash.setColorAt(1, ui::withOpacity(ui::Color::brand(), 0.06));
    p.setBrush(wash);
    p.setPen(QPen(ui::withOpacity(ui::Color::accent(), 0.3), 1));
    p.drawRoundedRect(r, ui::Radius::r12, ui::Radius::r12);
}
