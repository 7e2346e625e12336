/*
 * Shows the call in progress on a dark panel and passes the user's commands to SIPManager. The
 * constructor builds the widgets once; refresh() then rewrites them from m_sip.activeCall(), each
 * time the call or the known names change and when the panel is shown. Call buttons do not alter
 * the display themselves: they ask SIPManager, and the new state comes back through
 * activeCallChanged. A chain of one-second ticks, alive only between show and hide, keeps the
 * duration current. Transferring happens in a separate dialog held in m_sheet, which
 * closeTransfer() takes down.
 */
#include "calls/views/ActiveCallView.h"

#include "calls/CallerNames.h"
#include "calls/views/VideoSurface.h"
#include "model/ActiveCall.h"
#include "operator/OperatorService.h"
#include "sip/SIPManager.h"
#include "ui/Icons.h"
#include "ui/Metrics.h"
#include "ui/Theme.h"
#include "ui/views/CallButtonStyles.h"
#include "ui/views/TransferCallView.h"

#include <QDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <cmath>

namespace {

using namespace std::chrono_literals;

// Makes a label whose text is shown literally. Without the plain text format QLabel would guess,
// and a peer's name containing tags could be rendered as rich text.
QLabel *label(const QString &text, const QFont &font, const QColor &color, QWidget *parent)
{
    auto *l = new QLabel(text, parent);
    // Names and numbers come from the SIP peer.
    l->setTextFormat(Qt::PlainText);
    l->setFont(font);
    QPalette pal = l->palette();
    // QLabel draws plain text in the WindowText role, so setting that one role colours the text
    // and leaves the rest of the palette alone.
    pal.setColor(QPalette::WindowText, color);
    l->setPalette(pal);
    return l;
}

QColor white(qreal opacity)
{
    return ui::withOpacity(Qt::white, opacity);
}

// The avatar: a faint white disc with the initials, or the direction symbol
// when the caller has no name.
class CallAvatar final : public QWidget {
public:
    explicit CallAvatar(QWidget *parent) : QWidget(parent) { setFixedSize(ui::Size::avatarHero, ui::Size::avatarHero); }
    // Empty initials select the symbol, so the caller passes both and paintEvent() chooses between
    // them.
    void set(const QString &initials, const QString &symbol)
    {
        m_initials = initials;
        m_symbol = symbol;
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        const QRectF r = rect();
        p.setPen(Qt::NoPen);
        p.setBrush(white(0.1));
        p.drawEllipse(r);
        if (!m_initials.isEmpty()) {
            p.setFont(ui::systemFont(ui::FontSize::f28, QFont::DemiBold));
            p.setPen(Qt::white);
            p.drawText(r, Qt::AlignCenter, m_initials);
            return;
        }
        const QPixmap glyph = ui::icon(m_symbol, Qt::white, ui::Size::icon30, devicePixelRatioF());
        // Taking 15 off both axes centres a glyph 30 px wide; the size asked for above and this
        // offset have to change together.
        p.drawPixmap(QPointF(r.center().x() - 15, r.center().y() - 15), glyph);
    }

private:
    QString m_initials;
    QString m_symbol;
};

// The small round mark beside the badge text. It has no colour of its own at first: refresh(), run
// at the end of the view's constructor, sets one before the first paint.
class Dot final : public QWidget {
public:
    explicit Dot(QWidget *parent) : QWidget(parent) { setFixedSize(6, 6); }
    void setColor(const QColor &c)
    {
        m_color = c;
        update();
    }
    QColor color() const { return m_color; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(m_color);
        p.drawEllipse(QRectF(rect()));
    }

private:
    QColor m_color;
};

// The far end's picture across the frame, the preview 18 px in from its
// bottom-right corner, above it.
class VideoFrame final : public QWidget {
public:
    explicit VideoFrame(QWidget *parent) : QWidget(parent) { setFixedHeight(210); }
    // Both are children of this frame and are filled in by the view's constructor once they exist.
    // Until then place() skips whichever is null.
    QWidget *remote = nullptr;
    QWidget *preview = nullptr;

protected:
    // No layout manages the two surfaces, so they are placed by hand on every resize and again on
    // show.
    void resizeEvent(QResizeEvent *) override { place(); }
    void showEvent(QShowEvent *) override { place(); }

private:
    void place()
    {
        if (remote)
            remote->setGeometry(rect());
        if (preview) {
            // In a frame of 300 by 210 an 84 by 60 preview goes to x 300 - 18 - 84 = 198 and y 210
            // - 18 - 60 = 132.
            preview->move(width() - 18 - preview->width(), height() - 18 - preview->height());
            // The surfaces are overlapping siblings, so the preview has to be lifted or the far
            // end's picture could cover it.
            preview->raise();
        }
    }
};

// What a control looks like at one moment. The buttons keep a function that returns this rather
// than a stored copy, so each repaint reflects the call as it then is.
struct ControlLook {
    QString icon;
    bool active = false;
    QString title;
};

// Draws a 50 px disc at the top of the rect with the title underneath. In a 72 by 72 rect the disc
// spans x 11 to 61 and y 0 to 50, and the title gets the 16 px from y 56 down.
void paintControl(QPainter &p, const QRectF &r, qreal lift, const ControlLook &look, qreal dpr)
{
    const QRectF disc(r.center().x() - 25, r.top(), 50, 50);
    p.setPen(Qt::NoPen);
    // An active control is inverted: a white disc with a dark glyph instead of a faint disc with a
    // white one.
    p.setBrush(CallPanelButton::lifted(look.active ? QColor(Qt::white) : white(0.12), lift));
    p.drawEllipse(disc);
    const QPixmap glyph = ui::icon(look.icon, look.active ? ui::Hue::graphite() : QColor(Qt::white), ui::Size::icon17,
                                   dpr);
    // 8.5 is half of a 17 px glyph, which centres it in the disc.
    p.drawPixmap(QPointF(disc.center().x() - 8.5, disc.center().y() - 8.5), glyph);
    p.setFont(ui::Font::regular11());
    p.setPen(CallPanelButton::lifted(white(0.7), lift));
    p.drawText(QRectF(r.left(), disc.bottom() + 6, r.width(), r.bottom() - disc.bottom() - 6),
               Qt::AlignHCenter | Qt::AlignTop, look.title);
}

} // namespace

// Builds all the widgets and keeps the four services by reference, so they must outlive the view.
// Object names set here and in the build functions are more than labels: control() and dtmfKey()
// find buttons by them.
ActiveCallView::ActiveCallView(SIPManager &sip, OperatorService &operators, CallerNames &names, Clock &clock,
                               QWidget *parent)
    : QWidget(parent), m_sip(sip), m_operators(operators), m_names(names), m_clock(clock)
{
    setObjectName(QStringLiteral("activeCall"));
    // Qt no longer clears the background before painting, so paintEvent() has to fill the whole
    // rect itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
    auto *col = new QVBoxLayout(this);
    col->setContentsMargins({});
    col->setSpacing(ui::Space::none);

    // Status badge.
    auto *badge = new QHBoxLayout;
    badge->setContentsMargins(ui::Space::s16, ui::Space::s14, ui::Space::s16, ui::Space::none);
    badge->setSpacing(ui::Space::s6);
    m_badgeDot = new Dot(this);
    badge->addWidget(m_badgeDot);
    QFont badgeFont = ui::Font::semibold11();
    badgeFont.setLetterSpacing(QFont::AbsoluteSpacing, 0.4);
    badgeFont.setCapitalization(QFont::AllUppercase);
    m_badgeText = label(QString(), badgeFont, white(0.6), this);
    m_badgeText->setObjectName(QStringLiteral("callBadge"));
    badge->addWidget(m_badgeText);
    badge->addStretch(1);
    col->addLayout(badge);
    col->addSpacing(ui::Space::s20);

    // Caller.
    m_avatar = new CallAvatar(this);
    col->addWidget(m_avatar, 0, Qt::AlignHCenter);
    col->addSpacing(ui::Space::s12);
    m_name = label(QString(), ui::Font::semibold18(), Qt::white, this);
    m_name->setObjectName(QStringLiteral("callName"));
    m_name->setAlignment(Qt::AlignCenter);
    m_name->setContentsMargins(ui::margins(ui::Space::s16, ui::Space::none));
    col->addWidget(m_name);
    col->addSpacing(ui::Space::s4);
    m_number = label(QString(), ui::Font::regular12(), white(0.55), this);
    m_number->setObjectName(QStringLiteral("callNumber"));
    m_number->setAlignment(Qt::AlignCenter);
    col->addWidget(m_number);

    // Video: the far end's picture, the camera's preview in its corner.
    m_videoArea = new QWidget(this);
    m_videoArea->setObjectName(QStringLiteral("videoArea"));
    auto *video = new QVBoxLayout(m_videoArea);
    video->setContentsMargins(ui::Space::s12, ui::Space::s10, ui::Space::s12, ui::Space::none);
    auto *frame = new VideoFrame(m_videoArea);
    video->addWidget(frame);
    // The surfaces are made as children of the frame and then handed to it by pointer, because the
    // frame and not a layout positions them.
    m_remote = new VideoSurface(m_sip, VideoSurface::Kind::remote, frame);
    m_preview = new VideoSurface(m_sip, VideoSurface::Kind::preview, frame);
    // place() subtracts this size to find the corner, so the preview needs its fixed size before
    // the frame is laid out.
    m_preview->setFixedSize(84, 60);
    frame->remote = m_remote;
    frame->preview = m_preview;
    col->addWidget(m_videoArea);
    // Hidden until refresh() sees a call with remote video; a hidden widget takes no room in the
    // column.
    m_videoArea->hide();
    col->addSpacing(ui::Space::s12);

    // State and duration.
    m_status = label(QString(), ui::Font::regular12(), white(0.5), this);
    m_status->setObjectName(QStringLiteral("callStatus"));
    m_status->setAlignment(Qt::AlignCenter);
    col->addWidget(m_status);
    col->addSpacing(ui::Space::s4);
    m_duration = label(QStringLiteral("00:00"), ui::Font::systemDigits16(), Qt::white, this);
    m_duration->setObjectName(QStringLiteral("callDuration"));
    m_duration->setAlignment(Qt::AlignCenter);
    col->addWidget(m_duration);
    col->addSpacing(ui::Space::s20);

    m_controls = new QStackedWidget(this);
    // The order of the pages matters: index 0 is the grid and index 1 the keypad, and
    // showsDTMFPad(), openDTMFPad() and closeDTMFPad() use those numbers.
    m_controls->addWidget(buildGrid());
    m_controls->addWidget(buildDTMFPad());
    col->addWidget(m_controls);
    col->addSpacing(ui::Space::s20);

    // The 60 px disc with room for its shadow.
    m_hangup = new CallPanelButton(
        QSize(76, 72),
        [this](QPainter &p, const QRectF &r, qreal lift) {
            // In the 76 by 72 button the disc spans x 8 to 68 and y 4 to 64, which leaves a margin
            // on every side for the shadow, shifted 4 px down.
            const QRectF disc(r.center().x() - 30, r.top() + 4, 60, 60);
            ui::paintSoftShadow(p, disc, disc.height() / 2, ui::withOpacity(ui::Color::alert(), 0.45), 10,
                                QPointF(0, 4));
            p.setPen(Qt::NoPen);
            p.setBrush(ui::Gradient::alert());
            p.drawEllipse(disc);
            // The fill is a gradient and not a single colour to lighten, so the lift is laid over
            // it as a translucent white disc.
            if (lift > 0) {
                p.setBrush(white(lift));
                p.drawEllipse(disc);
            }
            const QPixmap glyph = ui::icon(QStringLiteral("phone.down.fill"), Qt::white, ui::Size::icon24,
                                           devicePixelRatioF());
            p.drawPixmap(QPointF(disc.center().x() - 12, disc.center().y() - 12), glyph);
        },
        true, this);
    m_hangup->setObjectName(QStringLiteral("hangup"));
    m_hangup->setToolTip(QStringLiteral("Colgar"));
    // The button paints only a glyph, so assistive tools need the name spelled out.
    m_hangup->setAccessibleName(QStringLiteral("Colgar"));
    connect(m_hangup, &QAbstractButton::clicked, this, [this] { m_sip.hangupCall(); });
    col->addWidget(m_hangup, 0, Qt::AlignHCenter);
    col->addSpacing(ui::Space::s8);

    // Both signals lead to the same full refresh: a contact or extension that arrives during a
    // call can change the name, the initials and whether the number gets its own line.
    connect(&m_sip, &SIPManager::activeCallChanged, this, &ActiveCallView::refresh);
    connect(&m_names, &CallerNames::namesChanged, this, &ActiveCallView::refresh);
    // Fills the labels and the badge colour from the current call, which may already exist when
    // the view is built.
    refresh();
}

ActiveCallView::~ActiveCallView()
{
    // The sheet is a child and would otherwise be deleted by the base class, after this class's
    // members are gone. Deleting it here means that callbacks run during its teardown still meet a
    // complete view.
    stopTimer();
    if (m_sheet)
        delete m_sheet.data();
}

// Builds page 0, the five call controls in rows of three and two. They are children of the page,
// while their clicks are connected with the view as context.
QWidget *ActiveCallView::buildGrid()
{
    auto *grid = new QWidget(this);
    auto *col = new QVBoxLayout(grid);
    col->setContentsMargins(ui::margins(ui::Space::s16, ui::Space::none));
    col->setSpacing(ui::Space::s14);
    // The look function is copied into the paint callback and evaluated at every paint. A state
    // change therefore needs only an update() of the button, which refresh() requests.
    auto makeControl = [this, grid](const QString &name, std::function<ControlLook()> look, std::function<void()> act) {
        auto *b = new CallPanelButton(
            QSize(72, 72),
            [this, look](QPainter &p, const QRectF &r, qreal lift) { paintControl(p, r, lift, look(), devicePixelRatioF()); },
            false, grid);
        b->setObjectName(name);
        connect(b, &QAbstractButton::clicked, this, act);
        return b;
    };
    // Fetches the call anew at each use and returns it by value, so the lambdas below copy this
    // small function and not a call that would go stale.
    auto call = [this] { return m_sip.activeCall(); };
    auto *mute = makeControl(
        QStringLiteral("mute"),
        [call] {
            const bool on = call() && call()->isMuted;
            return ControlLook{on ? QStringLiteral("mic.slash.fill") : QStringLiteral("mic.fill"), on,
                               QStringLiteral("Silenciar")};
        },
        [this, call] { m_sip.setMuted(call() ? !call()->isMuted : true); });
    auto *keypad = makeControl(
        QStringLiteral("keypad"), [] { return ControlLook{QStringLiteral("number"), false, QStringLiteral("Teclado")}; },
        [this] { openDTMFPad(); });
    // Hold changes its title as well as its symbol: "Retener" while the call runs, "Reanudar" once
    // it is held.
    auto *hold = makeControl(
        QStringLiteral("hold"),
        [call] {
            const bool on = call() && call()->isOnHold;
            return ControlLook{on ? QStringLiteral("play.fill") : QStringLiteral("pause.fill"), on,
                               on ? QStringLiteral("Reanudar") : QStringLiteral("Retener")};
        },
        [this, call] { m_sip.setHeld(call() ? !call()->isOnHold : true); });
    auto *transfer = makeControl(
        QStringLiteral("transfer"),
        [] { return ControlLook{QStringLiteral("arrow.right.arrow.left"), false, QStringLiteral("Transferir")}; },
        [this] { openTransfer(); });
    auto *camera = makeControl(
        QStringLiteral("camera"),
        [call] {
            const bool on = call() && call()->isSendingVideo;
            return ControlLook{on ? QStringLiteral("video.fill") : QStringLiteral("video.slash.fill"), on,
                               QStringLiteral("Cámara")};
        },
        [this] { m_sip.toggleCamera(); });
    // The titles are painted and not set as button text, so the accessible names are given
    // separately. The name of hold is only a starting value that refresh() replaces.
    mute->setAccessibleName(QStringLiteral("Silenciar"));
    keypad->setAccessibleName(QStringLiteral("Teclado"));
    hold->setAccessibleName(QStringLiteral("Retener"));
    transfer->setAccessibleName(QStringLiteral("Transferir"));
    camera->setAccessibleName(QStringLiteral("Cámara"));
    for (const auto &rowButtons : {QList<QWidget *>{mute, keypad, hold}, QList<QWidget *>{transfer, camera}}) {
        auto *row = new QHBoxLayout;
        row->setSpacing(ui::Space::s16);
        // Equal stretches at both ends centre the row, so the two buttons of the second row sit in
        // the middle and not under the first columns.
        row->addStretch(1);
        for (QWidget *b : rowButtons)
            row->addWidget(b);
        row->addStretch(1);
        col->addLayout(row);
    }
    return grid;
}

// Builds page 1, the telephone keypad with a text button above it that leads back to the grid.
QWidget *ActiveCallView::buildDTMFPad()
{
    auto *pad = new QWidget(this);
    auto *col = new QVBoxLayout(pad);
    col->setContentsMargins({});
    col->setSpacing(ui::Space::s8);
    auto *top = new QHBoxLayout;
    top->setContentsMargins(ui::Space::none, ui::Space::none, ui::Space::s16, ui::Space::none);
    top->addStretch(1);
    auto *close = new CallPanelButton(
        QSize(52, 18),
        [](QPainter &p, const QRectF &r, qreal lift) {
            p.setFont(ui::Font::regular11());
            p.setPen(CallPanelButton::lifted(ui::Color::accent(), lift));
            p.drawText(r, Qt::AlignRight | Qt::AlignVCenter, QStringLiteral("Cerrar"));
        },
        false, pad);
    close->setObjectName(QStringLiteral("dtmfClose"));
    close->setAccessibleName(QStringLiteral("Cerrar"));
    connect(close, &QAbstractButton::clicked, this, &ActiveCallView::closeDTMFPad);
    top->addWidget(close);
    col->addLayout(top);
    static const char16_t *rows[4][3] = {
        {u"1", u"2", u"3"}, {u"4", u"5", u"6"}, {u"7", u"8", u"9"}, {u"*", u"0", u"#"}};
    for (const auto &keys : rows) {
        auto *row = new QHBoxLayout;
        row->setSpacing(ui::Space::s16);
        row->addStretch(1);
        for (const char16_t *k : keys) {
            // The paint and click callbacks outlive this loop, so each captures its own copy of
            // the key.
            const QString key = QString::fromUtf16(k);
            auto *b = new CallPanelButton(
                QSize(46, 46),
                [key](QPainter &p, const QRectF &r, qreal lift) {
                    p.setPen(Qt::NoPen);
                    p.setBrush(CallPanelButton::lifted(white(0.12), lift));
                    p.drawEllipse(r);
                    p.setFont(ui::systemFont(ui::FontSize::f20, QFont::Light));
                    p.setPen(Qt::white);
                    p.drawText(r, Qt::AlignCenter, key);
                },
                true, pad);
            // dtmfKey() puts the same prefix before the key, so "5" is found as "dtmf-5".
            b->setObjectName(QStringLiteral("dtmf-") + key);
            b->setAccessibleName(key);
            connect(b, &QAbstractButton::clicked, this, [this, key] { m_sip.sendDTMF(key); });
            row->addWidget(b);
        }
        row->addStretch(1);
        col->addLayout(row);
    }
    return pad;
}

// Searches all descendants, not just direct children, and returns null if none has that name and
// type. An open transfer sheet is a descendant too, so object names must stay unique across both.
CallPanelButton *ActiveCallView::control(const QString &name) const
{
    return findChild<CallPanelButton *>(name);
}

CallPanelButton *ActiveCallView::dtmfKey(const QString &key) const
{
    return findChild<CallPanelButton *>(QStringLiteral("dtmf-") + key);
}

bool ActiveCallView::showsDTMFPad() const
{
    return m_controls->currentIndex() == 1;
}

// Only the page changes. refresh() leaves the page alone, so a mute or hold update does not close
// the keypad.
void ActiveCallView::openDTMFPad()
{
    m_controls->setCurrentIndex(1);
}

void ActiveCallView::closeDTMFPad()
{
    m_controls->setCurrentIndex(0);
}

void ActiveCallView::openTransfer()
{
    // One sheet at a time: asking again brings the open one forward and keeps whatever has been
    // entered in it.
    if (m_sheet) {
        m_sheet->raise();
        return;
    }
    auto *sheet = new QDialog(this);
    sheet->setObjectName(QStringLiteral("transferDialog"));
    sheet->setWindowTitle(QStringLiteral("Transferir llamada"));
    sheet->setWindowModality(Qt::WindowModal);
    sheet->setFixedWidth(360);
    QPalette pal = sheet->palette();
    pal.setColor(QPalette::Window, ui::Color::surface());
    sheet->setPalette(pal);
    sheet->setAutoFillBackground(true);
    auto *col = new QVBoxLayout(sheet);
    // 24 to the controls: the sheet's own pages keep 4 for focus rings.
    col->setContentsMargins(ui::Space::s20, ui::Space::s24, ui::Space::s20, ui::Space::s20);
    col->setSpacing(ui::Space::s20);
    auto *title = label(QStringLiteral("Transferir llamada"), ui::Font::semibold16(), ui::Color::textPrimary(), sheet);
    title->setAlignment(Qt::AlignCenter);
    col->addWidget(title);
    // The callbacks are stored in the sheet's child, so they hold a guarded pointer that turns
    // null with the view instead of a bare this.
    QPointer<ActiveCallView> self(this);
    // The first and last callbacks refer to the operator service itself and not to a list taken
    // now, so each call reads current extensions and the current own number. In return the service
    // must outlive the sheet.
    m_transfer = new TransferCallView(
        m_sip, [&operators = m_operators] { return pickableExtensions(operators.extensions()); },
        [self](const QString &number) {
            if (!self)
                return;
            // The transfer is requested before the sheet is taken down, because number is a
            // reference supplied by the page that is about to close.
            self->m_sip.blindTransfer(number);
            self->closeTransfer();
        },
        [self] {
            if (self)
                self->closeTransfer();
        },
        // The own line is no transfer target.
        [&operators = m_operators] { return operators.ownNumber(); }, sheet);
    // The receiver is the transfer page, so the connection ends by itself when the sheet and its
    // page are deleted.
    connect(&m_operators, &OperatorService::extensionsChanged, m_transfer, &TransferCallView::refreshExtensions);
    col->addWidget(m_transfer);
    // Escape is the sheet's own business (it ignores it during a
    // consultation); closing the window counts as leaving it.
    connect(sheet, &QDialog::rejected, this, [self] {
        if (self)
            self->closeTransfer();
    });
    // Recorded before open(), so anything that runs while the sheet appears already finds it.
    // open() returns at once and does not wait for the dialog to finish.
    m_sheet = sheet;
    sheet->open();
}

// Reached from a completed transfer, from the page's own close callback and from a rejected
// dialog. A repeated call finds m_sheet null and does nothing.
void ActiveCallView::closeTransfer()
{
    if (!m_sheet)
        return;
    QDialog *sheet = m_sheet;
    // Both pointers are cleared before hide(), so a nested call returns early, and openTransfer()
    // can build a new sheet while the old one still waits for deletion.
    m_sheet = nullptr;
    m_transfer = nullptr;
    sheet->hide();
    // This often runs inside a callback owned by a child of the sheet. Deleting at once would
    // destroy that callback while it is executing, so deletion waits for the event loop.
    sheet->deleteLater();
}

// Picks the heading for the call, falling back to what the peer sent and then to the number. A
// remote name "1001" that matches no contact or extension is turned down by callerDisplayName()
// for having no letter, yet is still returned here as the best text left.
QString ActiveCallView::displayName(const CallerNames &names, const std::optional<ActiveCall> &call)
{
    if (!call)
        return QStringLiteral("Desconocido");
    if (auto name = names.callerDisplayName(call->remoteNumber, call->remoteName))
        return *name;
    if (call->remoteName)
        return *call->remoteName;
    return call->remoteNumber;
}

// Tells a real name from a heading that merely repeats a number. refresh() uses the answer twice:
// to show the number on its own line and to choose initials over the symbol. The check for a call
// comes first because "Desconocido" has letters too.
bool ActiveCallView::isNamed(const std::optional<ActiveCall> &call, const QString &displayName)
{
    if (!call || displayName.isEmpty() || displayName == call->remoteNumber)
        return false;
    for (const char32_t c : displayName.toUcs4()) {
        if (QChar::isLetter(c))
            return true;
    }
    return false;
}

// Takes the first character of the first two words: "ana maría lópez" gives "AM" and "Ana" gives
// "A". Repeated spaces yield no empty pieces, and text without any word gives an empty string.
QString ActiveCallView::initials(const QString &displayName)
{
    const QStringList pieces = displayName.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (pieces.isEmpty())
        return {};
    auto first = [](const QString &piece) {
        // A character outside the basic plane occupies two QChars. Taking only one would leave
        // half a surrogate pair, which cannot be drawn.
        const qsizetype n = piece.at(0).isHighSurrogate() && piece.size() > 1 ? 2 : 1;
        return piece.left(n).toUpper();
    };
    QString out = first(pieces[0]);
    if (pieces.size() >= 2)
        out += first(pieces[1]);
    return out;
}

// Without a call, and for a direction outside the three cases, the symbol is the same plain phone
// as for internal calls.
QString ActiveCallView::directionIcon(const std::optional<ActiveCall> &call)
{
    if (!call)
        return QStringLiteral("phone.fill");
    switch (call->direction) {
    case CallDirection::inbound:
        return QStringLiteral("phone.arrow.down.left");
    case CallDirection::outbound:
        return QStringLiteral("phone.arrow.up.right");
    case CallDirection::internal:
        return QStringLiteral("phone.fill");
    }
    return QStringLiteral("phone.fill");
}

// Returns an empty string when there is no call, which clears the status line.
QString ActiveCallView::statusText(const std::optional<ActiveCall> &call)
{
    if (!call)
        return {};
    switch (call->state) {
    case ActiveCallState::connecting:
        return QStringLiteral("Conectando...");
    case ActiveCallState::ringing:
        return QStringLiteral("Llamando...");
    case ActiveCallState::active:
        return QStringLiteral("En llamada");
    case ActiveCallState::onHold:
        return QStringLiteral("En espera");
    case ActiveCallState::ended:
        return QStringLiteral("Llamada finalizada");
    }
    return {};
}

// Drops the fraction, so a second counts once it is complete. 65.9 gives "01:05", 3599.9 still
// gives "59:59", and from 3600 on hours are added without padding: 3725 gives "1:02:05".
QString ActiveCallView::formattedDuration(double seconds)
{
    const long long s = static_cast<long long>(std::trunc(seconds));
    if (s < 3600)
        return QString::asprintf("%02lld:%02lld", (s % 3600) / 60, s % 60);
    return QString::asprintf("%lld:%02lld:%02lld", s / 3600, (s % 3600) / 60, s % 60);
}

// Rewrites everything that depends on the call and can be run at any time, since it derives each
// value anew and starts nothing. The name comes first because the number line and the avatar
// depend on it.
void ActiveCallView::refresh()
{
    const auto &call = m_sip.activeCall();
    const QString name = displayName(m_names, call);
    const bool named = isNamed(call, name);
    // Elides against the fixed panel width less 32 px of side margins, not the label's current
    // width, which is not settled before the first layout.
    m_name->setText(m_name->fontMetrics().elidedText(name, Qt::ElideRight, ActiveCallView::kPanelSize.width() - 32));
    // When the heading is already the number, a second line would only repeat it.
    m_number->setVisible(named);
    m_number->setText(call ? call->remoteNumber : QString());
    // The casts rely on the constructor having put a CallAvatar and a Dot in these members;
    // changing either class there means changing it here.
    static_cast<CallAvatar *>(m_avatar)->set(named ? initials(name) : QString(), directionIcon(call));
    const bool held = call && call->state == ActiveCallState::onHold;
    static_cast<Dot *>(m_badgeDot)->setColor(held ? ui::Color::warning() : ui::Color::success());
    m_badgeText->setText(held ? QStringLiteral("Llamada en espera") : QStringLiteral("Llamada activa"));
    m_status->setText(statusText(call));
    // Time is shown for a running or held call, and hidden while it connects, rings or has ended.
    const bool timed = call && (call->state == ActiveCallState::active || call->state == ActiveCallState::onHold);
    m_duration->setVisible(timed);
    m_duration->setText(formattedDuration(m_elapsed));
    const bool video = call && call->hasRemoteVideo;
    m_videoArea->setVisible(video);
    // The preview sits inside the far end's frame, so sending video alone does not bring it up.
    m_preview->setVisible(video && call->isSendingVideo);
    // These three have an on and off state; the keypad and transfer buttons always look the same
    // and need no update.
    for (const char *n : {"mute", "hold", "camera"}) {
        if (CallPanelButton *b = control(QString::fromLatin1(n))) {
            bool on = false;
            if (call)
                on = QLatin1String(n) == QLatin1String("mute") ? call->isMuted
                   : QLatin1String(n) == QLatin1String("hold") ? call->isOnHold
                                                               : call->isSendingVideo;
            b->setAccessibleDescription(on ? QStringLiteral("Activado") : QString());
            // The repaint makes the button evaluate its look function again, which is how the new
            // icon and title appear.
            b->update();
        }
    }
    // Keeps the spoken name in step with the painted title, which changes in the same way.
    if (CallPanelButton *hold = control(QStringLiteral("hold")))
        hold->setAccessibleName(call && call->isOnHold ? QStringLiteral("Reanudar") : QStringLiteral("Retener"));
}

// Recomputes the elapsed time and arms the next tick. With a start 12.4 s ago the label reads
// "00:12". A call without a start time leaves the label alone but the chain goes on, so counting
// begins once the call has one.
void ActiveCallView::tick()
{
    const auto &call = m_sip.activeCall();
    if (call && call->startTime) {
        // From the start each time: no drift, and it runs on while held.
        m_elapsed = double(call->startTime->msecsTo(m_clock.now())) / 1000.0;
        m_duration->setText(formattedDuration(m_elapsed));
    }
    // Each tick arms just one successor, and only while the flag is set; clearing the flag ends
    // the chain.
    if (m_timerRunning)
        m_timer = m_clock.after(1000ms, this, [this] { tick(); });
}

void ActiveCallView::startTimer()
{
    // A second show without a hide in between must not start a second chain, since m_timer can
    // hold only one of them.
    if (m_timerRunning)
        return;
    m_timerRunning = true;
    // Nothing at once: the duration reads 00:00 until the first tick.
    m_timer = m_clock.after(1000ms, this, [this] { tick(); });
}

void ActiveCallView::stopTimer()
{
    // The flag keeps a tick from arming another, and the cancel drops the one already pending.
    m_timerRunning = false;
    m_timer.cancel();
}

void ActiveCallView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    startTimer();
    // The call may have moved on while the panel was hidden, so the labels are rebuilt at once
    // instead of waiting for the next signal.
    refresh();
}

void ActiveCallView::hideEvent(QHideEvent *event)
{
    // Ticks missed while hidden cost nothing: the duration is measured from the call's start and
    // is right again at the first tick after showing.
    stopTimer();
    QWidget::hideEvent(event);
}

void ActiveCallView::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    // Covers the full rect and not just the exposed part, so the gradient keeps its place and the
    // opaque attribute set in the constructor is honoured.
    p.fillRect(rect(), ui::Gradient::dark());
}
