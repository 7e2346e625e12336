/*
 * Draws the dial column beside a history pane and turns typed or clicked digits into SIP calls.
 * The number lives in the line edit alone: keypad, delete button and keyboard change its text, and
 * its textChanged signal updates the placeholder and the buttons. Calls go out through dial(),
 * which checks canCall() first and looks up a name for the number. Line status and call errors are
 * read from the SIP engine whenever it signals a change, so the widgets keep no copy of that
 * state. The resize handle passes drag distances to the view, which limits the width, stores it in
 * the settings and applies it to the column.
 */
#include "calls/views/DialpadView.h"

#include "calls/CallerNames.h"
#include "model/ActivityLogManager.h"
#include "session/OwnExtension.h"
#include "sip/SIPManager.h"
#include "sip/SilentRingManager.h"
#include "ui/Icons.h"
#include "ui/Metrics.h"
#include "ui/ShellNavigation.h"
#include "ui/Theme.h"
#include "ui/views/CallButtonStyles.h"
#include "ui/views/ElidingLabel.h"
#include "ui/views/ExtensionBadge.h"
#include "ui/views/KitSupport.h"
#include "ui/views/PlainButton.h"
#include "ui/views/SilentRingControls.h"
#include "ui/views/SymbolView.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QSettings>
#include <QVBoxLayout>

namespace {

// Read once in the constructor and written during a drag; renaming it would lose the widths users
// have saved.
const QString kWidthKey = QStringLiteral("dialpad_panel_width");
// dial() compares the engine's error with this text, so the two must match to the letter. If the
// wording differs, the number is cleared even though the call was refused.
const QString kAlreadyInCall = QStringLiteral("Ya estás en una llamada: cuélgala antes de marcar otra");

// Plain UTF-16 literals keep the table constexpr; buildColumn() turns them into QString when it
// creates the buttons.
struct Key {
    const char16_t *digit;
    const char16_t *letters;
};
// Row and column here are the button's place in the grid: kKeys[3][1], the "0", lands in the
// fourth row, second column. An empty second string means no letters.
constexpr Key kKeys[4][3] = {
    {{u"1", u""}, {u"2", u"ABC"}, {u"3", u"DEF"}},
    {{u"4", u"GHI"}, {u"5", u"JKL"}, {u"6", u"MNO"}},
    {{u"7", u"PQRS"}, {u"8", u"TUV"}, {u"9", u"WXYZ"}},
    {{u"*", u""}, {u"0", u"+"}, {u"#", u""}},
};

// Sets both roles because QLabel paints with WindowText, while text entry widgets use Text.
void setTextColor(QWidget *w, const QColor &color)
{
    QPalette pal = w->palette();
    pal.setColor(QPalette::WindowText, color);
    pal.setColor(QPalette::Text, color);
    w->setPalette(pal);
}

// Used both for a drag and when the width is applied, so a stored value outside the limits cannot
// push the column past them.
double clampWidth(double w)
{
    return std::clamp(w, double(DialpadView::kNarrowest), double(DialpadView::kWidest));
}

// The edge of the dial column: a hairline with an 8 px grip that drags the
// column wider or narrower.
class ResizeHandle final : public QWidget {
public:
    // The pad is both the parent and the receiver of the drag, so the raw pointer stays valid for
    // as long as the handle exists.
    explicit ResizeHandle(DialpadView *pad) : QWidget(pad), m_pad(pad)
    {
        setFixedWidth(8);
        setCursor(Qt::SizeHorCursor);
        setAccessibleName(QString());
        setFocusPolicy(Qt::NoFocus);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setPen(Qt::NoPen);
        p.setBrush(ui::Color::divider());
        // Centres the line in the grip: with a width of 8 it starts at 3.5 and is 1 wide, leaving
        // 3.5 on each side.
        p.drawRect(QRectF(width() / 2.0 - 0.5, 0, 1, height()));
    }
    void mousePressEvent(QMouseEvent *e) override
    {
        // Global coordinates, because the handle moves along with the column edge; a position
        // relative to the handle would shift under the pointer during the drag.
        m_startX = e->globalPosition().x();
        m_dragging = false;
    }
    void mouseMoveEvent(QMouseEvent *e) override
    {
        if (!(e->buttons() & Qt::LeftButton))
            return;
        // The distance since the press, not since the last move, which is what resizeBy() expects.
        // Once the drag has begun, distances under one pixel count too, so the edge can return to
        // where it started.
        const qreal dx = e->globalPosition().x() - m_startX;
        // The drag starts after one pixel.
        if (!m_dragging && std::abs(dx) < 1)
            return;
        m_dragging = true;
        m_pad->resizeBy(dx);
    }
    void mouseReleaseEvent(QMouseEvent *) override
    {
        m_dragging = false;
        // Lets the view forget the starting width, so that the next drag measures from the width
        // just reached.
        m_pad->finishResize();
    }

private:
    DialpadView *m_pad;
    qreal m_startX = 0;
    bool m_dragging = false;
};

// The number field's focus underline: a 120 × 2 capsule, brand at 0.35 while
// the field has focus.
class FocusUnderline final : public QWidget {
public:
    // Watches the field through an event filter, so the field needs no subclass. Mouse events pass
    // through to whatever lies below the line.
    FocusUnderline(QLineEdit *field, QWidget *parent) : QWidget(parent), m_fader(this, 150)
    {
        setFixedSize(120, 2);
        setAttribute(Qt::WA_TransparentForMouseEvents);
        field->installEventFilter(this);
    }
    bool isLit() const { return m_fader.isOn(); }

protected:
    bool eventFilter(QObject *, QEvent *e) override
    {
        if (e->type() == QEvent::FocusIn)
            m_fader.setOn(true);
        else if (e->type() == QEvent::FocusOut)
            m_fader.setOn(false);
        // Only observes: returning false lets the field handle its own focus change.
        return false;
    }
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        // The fade scales the opacity, so a fader value of 0.5 gives 0.175.
        p.setBrush(ui::withOpacity(ui::Color::brand(), 0.35 * m_fader.value()));
        p.drawPath(ui::capsulePath(rect()));
    }

private:
    ui::Fader m_fader;
};

// The rounded, faintly red box of the last call error; as tall as its
// wrapped text.
class ErrorBox final : public QWidget {
public:
    using QWidget::QWidget;
    // Set by buildErrorBox() once the label exists; until then fitText() does nothing.
    QLabel *text = nullptr;

protected:
    void resizeEvent(QResizeEvent *event) override
    {
        QWidget::resizeEvent(event);
        fitText();
    }
    bool event(QEvent *e) override
    {
        // A new text makes the label ask for a layout without any resize of the box, so the height
        // is measured again here, and also when the box appears.
        if (e->type() == QEvent::LayoutRequest || e->type() == QEvent::Show)
            fitText();
        return QWidget::event(e);
    }
    // Turns the height the wrapped text needs at its present width into the label's minimum, so
    // the layout cannot cut off lines. The minimum is set only when it differs: setting it
    // requests another layout, which comes back here through event().
    void fitText()
    {
        if (!text || text->width() <= 0)
            return;
        const int h = text->heightForWidth(text->width());
        if (h > 0 && h != text->minimumHeight())
            text->setMinimumHeight(h);
    }

    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(ui::withOpacity(ui::Color::alert(), 0.08));
        p.drawRoundedRect(QRectF(rect()), ui::Radius::r10, ui::Radius::r10);
    }
};

class Background final : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.fillRect(rect(), ui::Color::appBackground());
    }
};

} // namespace

DialpadView::DialpadView(Services services, QWidget *parent) : QWidget(parent), m_s(services)
{
    // The own extension is absent from this check because it may be null; each use of it tests for
    // that.
    Q_ASSERT(m_s.sip && m_s.silent && m_s.log && m_s.names && m_s.navigation);
    // The calls tab shows call errors itself: the engine posts no notice.
    setProperty("showsCallErrors", true);
    setObjectName(QStringLiteral("dialpad"));
    m_panelWidth = QSettings().value(kWidthKey, double(kDefaultWidth)).toDouble();

    auto *row = new QHBoxLayout(this);
    row->setContentsMargins({});
    row->setSpacing(ui::Space::none);
    // Must come before applyColumnWidth(), setFocusProxy() and the refresh calls below, which use
    // the widgets it creates.
    row->addWidget(buildColumn());
    m_handle = new ResizeHandle(this);
    m_handle->setObjectName(QStringLiteral("dialpadResize"));
    row->addWidget(m_handle);
    auto *placeholder = new Background(this);
    placeholder->setObjectName(QStringLiteral("historyPlaceholder"));
    placeholder->setMinimumWidth(kHistoryMinWidth);
    // Kept as the current pane so that setHistoryPane() can swap it out like any other.
    m_history = placeholder;
    row->addWidget(placeholder, 1);
    applyColumnWidth();

    // Registration decides both the status text and whether calling is possible, so both are
    // refreshed.
    connect(m_s.sip, &SIPManager::registrationStateChanged, this, [this] {
        refreshLine();
        refreshCallButton();
    });
    connect(m_s.sip, &SIPManager::lastCallErrorChanged, this, &DialpadView::refreshError);
    if (m_s.own)
        connect(m_s.own, &OwnExtension::shortExtensionChanged, this, &DialpadView::refreshLine);
    connect(m_s.navigation, &ShellNavigation::dialRequest, this, &DialpadView::focusNumber);
    // The screen's keys are the number's: focusing the screen focuses the field.
    setFocusProxy(m_field);
    // The signals report changes only, so the initial state is read here. The subtitleChanged
    // emitted during construction comes before an owner can connect; an owner reads subtitle() for
    // the first value.
    refreshLine();
    refreshCallButton();
    refreshError();
}

QWidget *DialpadView::buildColumn()
{
    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName(QStringLiteral("dialColumn"));
    m_scroll->setFrameShape(QFrame::NoFrame);
    // Lets the content grow to the viewport, which gives the stretches above and below the keypad
    // room to centre it; when the height is too small, the column scrolls.
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    auto *content = new Background(m_scroll);
    m_column = m_scroll;
    auto *col = new QVBoxLayout(content);
    col->setContentsMargins(ui::margins(ui::Space::s24, ui::Space::s16));
    col->setSpacing(ui::Space::none);

    // Line status.
    auto *header = new QHBoxLayout;
    header->setSpacing(ui::Space::s8);
    m_badge = new ExtensionBadge(QString(), false, false, content);
    header->addWidget(m_badge);
    m_status = new ElidingLabel(content);
    m_status->setObjectName(QStringLiteral("lineStatus"));
    m_status->setFont(ui::poppinsFont(QFont::Medium, ui::FontSize::f12));
    setTextColor(m_status, ui::Color::textSecondary());
    header->addWidget(m_status);
    header->addStretch(1);
    header->addSpacing(ui::Space::s8);
    m_lineLabel = new ElidingLabel(content);
    m_lineLabel->setFont(ui::Font::regular11());
    setTextColor(m_lineLabel, ui::Color::textTertiary());
    m_lineLabel->setMaximumWidth(140);
    header->addWidget(m_lineLabel);
    col->addLayout(header);

    m_banner = new SilentRingBanner(*m_s.silent, content);
    auto *bannerBox = new QVBoxLayout;
    // The gap above the banner belongs to the host widget, so hiding the host removes the gap as
    // well.
    bannerBox->setContentsMargins(ui::Space::none, ui::Space::s12, ui::Space::none, ui::Space::none);
    bannerBox->addWidget(m_banner);
    auto *bannerHost = new QWidget(content);
    bannerHost->setLayout(bannerBox);
    // Takes no space while silent mode is off.
    connect(m_s.silent, &SilentRingManager::isEnabledChanged, bannerHost, &QWidget::setVisible);
    bannerHost->setVisible(m_s.silent->isEnabled());
    col->addWidget(bannerHost);

    col->addStretch(1);
    col->addSpacing(ui::Space::s16);
    col->addWidget(buildNumberField(content));
    col->addSpacing(ui::Space::s16);

    auto *pad = new QGridLayout;
    pad->setHorizontalSpacing(ui::Space::s20);
    pad->setVerticalSpacing(ui::Space::s12);
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 3; ++c) {
            const Key &k = kKeys[r][c];
            auto *key = new DialKeyButton(QString::fromUtf16(k.digit), QString::fromUtf16(k.letters), 62, content);
            // Focus goes back to the field after each click so that typing can continue.
            // OtherFocusReason matters: arriving by Tab can select the whole number, and the next
            // character would then replace it.
            connect(key, &QAbstractButton::clicked, this, [this, key] {
                appendDigit(key->digit());
                m_field->setFocus(Qt::OtherFocusReason);
            });
            pad->addWidget(key, r, c);
            m_keys.append(key);
        }
    }
    auto *padRow = new QHBoxLayout;
    padRow->addStretch(1);
    padRow->addLayout(pad);
    padRow->addStretch(1);
    col->addLayout(padRow);
    col->addSpacing(ui::Space::s24);

    // Silent mode, call, delete.
    auto *actions = new QHBoxLayout;
    actions->setSpacing(ui::Space::s30);
    actions->addStretch(1);
    m_silentButton = new SilentRingToggleButton(*m_s.silent, content);
    actions->addWidget(m_silentButton, 0, Qt::AlignVCenter);
    // The 64 px disc with room for its shadow (10 blur, 4 down).
    m_call = new PaintedPressButton(
        QSize(84, 84),
        [this](QPainter &p, const QRectF &r, const PaintedPressButton &) {
            // Asked at paint time, so the disc fades and loses its shadow whenever calling is
            // impossible. refreshCallButton() requests the repaint.
            const bool can = canCall();
            // In an 84 px square the centre is 42, so the disc runs from 10 to 74 and leaves 10 px
            // on each side for the blur.
            const QRectF disc(r.center().x() - 32, r.center().y() - 32, 64, 64);
            p.setOpacity(can ? 1.0 : 0.5);
            if (can)
                ui::paintSoftShadow(p, disc, disc.height() / 2, ui::withOpacity(ui::Color::success(), 0.4), 10,
                                    QPointF(0, 4));
            p.setPen(Qt::NoPen);
            p.setBrush(ui::Gradient::success());
            p.drawEllipse(disc);
            const QPixmap glyph =
                ui::icon(QStringLiteral("phone.fill"), Qt::white, ui::Size::icon24, p.device()->devicePixelRatioF());
            p.drawPixmap(QPointF(disc.center().x() - ui::Size::icon24 / 2.0,
                                 disc.center().y() - ui::Size::icon24 / 2.0),
                         glyph);
        },
        content);
    m_call->setObjectName(QStringLiteral("callButton"));
    m_call->setAccessibleName(QStringLiteral("Llamar"));
    ui::setPointerCursor(m_call);
    ui::FocusRing::install(m_call, ui::RingShape::circle);
    connect(m_call, &QAbstractButton::clicked, this, &DialpadView::dial);
    actions->addWidget(m_call, 0, Qt::AlignVCenter);
    m_delete = new PaintedPressButton(
        QSize(52, 52),
        [](QPainter &p, const QRectF &r, const PaintedPressButton &b) {
            // With an empty field the button paints nothing but keeps its 52 px, so the call
            // button does not shift when the first digit arrives.
            if (!b.isEnabled())
                return;
            const QPixmap glyph = ui::icon(QStringLiteral("delete.backward.fill"), ui::Color::textSecondary(),
                                           ui::Size::icon20,
                                           p.device()->devicePixelRatioF());
            p.drawPixmap(QPointF(r.center().x() - 10, r.center().y() - 10), glyph);
        },
        content);
    m_delete->setObjectName(QStringLiteral("deleteButton"));
    m_delete->setToolTip(QStringLiteral("Borrar"));
    m_delete->setAccessibleName(QStringLiteral("Borrar"));
    connect(m_delete, &QAbstractButton::clicked, this, &DialpadView::deleteLast);
    actions->addWidget(m_delete, 0, Qt::AlignVCenter);
    actions->addStretch(1);
    col->addLayout(actions);

    col->addWidget(buildErrorBox(content));
    col->addStretch(1);
    col->addSpacing(ui::Space::s16);
    auto *hint = new QLabel(QStringLiteral("Escribe con el teclado · ↩ para llamar"), content);
    hint->setAlignment(Qt::AlignCenter);
    hint->setFont(ui::Font::regular11());
    setTextColor(hint, ui::Color::textTertiary());
    col->addWidget(hint);

    m_scroll->setWidget(content);
    m_scroll->setMinimumWidth(kMinColumnWidth);
    return m_scroll;
}

QWidget *DialpadView::buildNumberField(QWidget *parent)
{
    auto *box = new QWidget(parent);
    auto *v = new QVBoxLayout(box);
    v->setContentsMargins(ui::margins(ui::Space::s8, ui::Space::none));
    v->setSpacing(ui::Space::s4);
    m_field = new QLineEdit(box);
    m_field->setObjectName(QStringLiteral("numberField"));
    m_field->setAccessibleName(QStringLiteral("Número"));
    m_field->setFrame(false);
    m_field->setAlignment(Qt::AlignCenter);
    m_field->setFont(ui::Font::systemLight26());
    m_field->setFixedHeight(40);
    m_field->setAttribute(Qt::WA_MacShowFocusRect, false);
    QPalette pal = m_field->palette();
    pal.setColor(QPalette::Text, ui::Color::textPrimary());
    pal.setColor(QPalette::Base, Qt::transparent);
    m_field->setPalette(pal);
    v->addWidget(m_field);
    // A label of its own allows a font other than the field's. It is a child of the field, lets
    // clicks through to it, and gets its geometry from eventFilter().
    m_placeholder = new QLabel(QStringLiteral("Introduce un número"), m_field);
    m_placeholder->setFont(ui::poppinsFont(QFont::Normal, ui::FontSize::f16));
    m_placeholder->setAlignment(Qt::AlignCenter);
    m_placeholder->setAttribute(Qt::WA_TransparentForMouseEvents);
    setTextColor(m_placeholder, ui::Color::textTertiary());
    m_field->installEventFilter(this);
    m_underline = new FocusUnderline(m_field, box);
    v->addWidget(m_underline, 0, Qt::AlignHCenter);
    // This handler uses the delete and call buttons, which buildColumn() creates after this method
    // returns. The field's text must therefore not change before the column is complete.
    connect(m_field, &QLineEdit::textChanged, this, [this](const QString &text) {
        m_placeholder->setVisible(text.isEmpty());
        m_delete->setEnabled(!text.isEmpty());
        refreshCallButton();
    });
    connect(m_field, &QLineEdit::returnPressed, this, &DialpadView::handleReturn);
    return box;
}

// The outer widget carries the gap above the red box and is what refreshError() shows or hides, so
// no empty space remains without an error.
QWidget *DialpadView::buildErrorBox(QWidget *parent)
{
    auto *outer = new QWidget(parent);
    auto *pad = new QVBoxLayout(outer);
    pad->setContentsMargins(ui::Space::none, ui::Space::s16, ui::Space::none, ui::Space::none);
    auto *box = new ErrorBox(outer);
    box->setObjectName(QStringLiteral("callError"));
    auto *row = new QHBoxLayout(box);
    row->setContentsMargins(ui::margins(ui::Space::s10));
    row->setSpacing(ui::Space::s8);
    auto *glyph = new SymbolView(QStringLiteral("exclamationmark.triangle.fill"), ui::Color::alert(),
                                 ui::Size::icon14, box);
    row->addWidget(glyph, 0, Qt::AlignVCenter);
    m_errorText = new QLabel(box);
    // The error may be the SIP peer's or the server's own text.
    m_errorText->setTextFormat(Qt::PlainText);
    m_errorText->setObjectName(QStringLiteral("callErrorText"));
    m_errorText->setWordWrap(true);
    m_errorText->setFont(ui::Font::regular11());
    setTextColor(m_errorText, ui::Color::alert());
    row->addWidget(m_errorText, 1);
    box->text = m_errorText;
    auto *close = PlainButton::withSymbol(QStringLiteral("xmark.circle.fill"), ui::Color::textTertiary(),
                                          ui::Size::icon14, box);
    close->setObjectName(QStringLiteral("callErrorClose"));
    close->setToolTip(QStringLiteral("Cerrar"));
    close->setAccessibleName(QStringLiteral("Cerrar"));
    // Clears the error in the engine only; the box follows when lastCallErrorChanged runs
    // refreshError().
    connect(close, &QAbstractButton::clicked, this, [this] { m_s.sip->clearLastCallError(); });
    row->addWidget(close, 0, Qt::AlignVCenter);
    pad->addWidget(box);
    m_errorBox = outer;
    return outer;
}

// Replaces the pane on the right and takes ownership of the new one. The previous pane is deleted
// later, so callers must not keep using it. Null or the current pane changes nothing.
void DialpadView::setHistoryPane(QWidget *pane)
{
    if (!pane || pane == m_history)
        return;
    // Relies on the constructor having installed a QHBoxLayout.
    auto *row = static_cast<QHBoxLayout *>(layout());
    if (m_history) {
        row->removeWidget(m_history);
        m_history->deleteLater();
    }
    pane->setParent(this);
    // Raises the pane's minimum where needed but leaves a larger one alone.
    pane->setMinimumWidth(std::max(pane->minimumWidth(), kHistoryMinWidth));
    row->addWidget(pane, 1);
    m_history = pane;
}

QString DialpadView::number() const
{
    return m_field->text();
}

// Setting the text fires textChanged, so placeholder and buttons follow as if the number had been
// typed.
void DialpadView::setNumber(const QString &number)
{
    m_field->setText(number);
}

// Spaces alone do not count as a number. The button's state, its painting and dial() share this
// test, so they cannot disagree.
bool DialpadView::canCall() const
{
    return !m_field->text().trimmed().isEmpty()
        && m_s.sip->registrationState().is(SIPRegistrationState::Kind::registered);
}

QString DialpadView::statusText(const SIPRegistrationState &state)
{
    switch (state.kind()) {
    case SIPRegistrationState::Kind::unregistered:
        return QStringLiteral("Desconectado");
    case SIPRegistrationState::Kind::registering:
        return QStringLiteral("Conectando...");
    case SIPRegistrationState::Kind::registered:
        return QStringLiteral("Conectado");
    case SIPRegistrationState::Kind::failed:
        return QStringLiteral("Error: ") + state.message();
    }
    // Reached only by a value outside the enum; having no default case lets the compiler warn
    // about a new kind.
    return {};
}

QString DialpadView::statusText() const
{
    return statusText(m_s.sip->registrationState());
}

// With extension 101 and a registered line this gives "Ext. 101 · Conectado".
QString DialpadView::subtitle() const
{
    const QString ext = m_s.own ? m_s.own->shortExtension() : QString();
    return QStringLiteral("Ext. ") + ext + QStringLiteral(" · ") + statusText();
}

int DialpadView::columnMaximumWidth() const
{
    return int(clampWidth(m_panelWidth));
}

// Adds at the end wherever the cursor is, unlike typed text, which goes in at the cursor.
void DialpadView::appendDigit(const QString &digit)
{
    m_field->setText(m_field->text() + digit);
}

void DialpadView::deleteLast()
{
    QString text = m_field->text();
    if (text.isEmpty())
        return;
    text.chop(1);
    m_field->setText(text);
}

// Checks canCall() itself because Return gets here without passing through the button, which would
// be disabled.
void DialpadView::dial()
{
    if (!canCall())
        return;
    const QString number = m_field->text().trimmed();
    // A contact's name wins over an extension's; if neither is found, the call is made without a
    // name.
    std::optional<QString> name = m_s.names->contactName(number);
    if (!name)
        name = m_s.names->extensionName(number);
    m_s.sip->makeCall(number, name);
    // A refusal because a call is up keeps the number for after the hang-up.
    if (m_s.sip->lastCallError() == kAlreadyInCall)
        return;
    // Any other outcome empties the field, which also disables the call button through
    // textChanged.
    m_field->clear();
}

// True only for an inbound call that is pending, still ringing and has no start time. The call is
// tested before its fields are read, since there may be none.
bool DialpadView::softphoneRinging(const SIPManager &sip)
{
    const auto &call = sip.activeCall();
    return sip.incomingCallPending() && call && call->direction == CallDirection::inbound
        && call->state == ActiveCallState::ringing && !call->startTime;
}

// A typed number takes precedence: Return dials it even while a call is ringing. Only a blank
// field lets Return answer; with nothing ringing either, dial() stops at its own check.
void DialpadView::handleReturn()
{
    if (!m_field->text().trimmed().isEmpty()) {
        dial();
        return;
    }
    if (softphoneRinging(*m_s.sip)) {
        m_s.log->log(QStringLiteral("Usuario contestó la llamada (↩ en el Teclado)"), LogEntry::LogLevel::info,
                     QStringLiteral("CALL"));
        m_s.sip->answerCall();
        return;
    }
    dial();
}

void DialpadView::focusNumber()
{
    m_field->setFocus(Qt::OtherFocusReason);
}

// Takes the total distance since the press and adds it to the width remembered on the first call
// of the drag. From 300, distances of 20 and then 35 give 320 and 335, not 355, limits permitting.
// Each step is saved at once.
void DialpadView::resizeBy(qreal dx)
{
    const double start = m_dragStartWidth.value_or(m_panelWidth);
    m_dragStartWidth = start;
    m_panelWidth = clampWidth(start + dx);
    QSettings().setValue(kWidthKey, m_panelWidth);
    applyColumnWidth();
}

void DialpadView::finishResize()
{
    m_dragStartWidth.reset();
}

// Sets only the upper bound; the minimum from buildColumn() stays in force.
void DialpadView::applyColumnWidth()
{
    m_scroll->setMaximumWidth(columnMaximumWidth());
}

void DialpadView::refreshLine()
{
    const bool registered = m_s.sip->registrationState().is(SIPRegistrationState::Kind::registered);
    m_badge->setExt(m_s.own ? m_s.own->shortExtension() : QString());
    m_badge->setRegistered(registered);
    m_status->setText(statusText());
    const auto label = m_s.own ? m_s.own->lineLabel() : std::nullopt;
    m_lineLabel->setVisible(label.has_value());
    m_lineLabel->setText(label.value_or(QString()));
    const QString sub = subtitle();
    // The signal goes out only when the text differs, so repeated refreshes stay silent for
    // listeners.
    if (sub != m_lastSubtitle) {
        m_lastSubtitle = sub;
        Q_EMIT subtitleChanged(sub);
    }
}

void DialpadView::refreshCallButton()
{
    const bool registered = m_s.sip->registrationState().is(SIPRegistrationState::Kind::registered);
    m_call->setEnabled(canCall());
    m_call->setToolTip(registered ? QStringLiteral("Llamar (↩)") : QStringLiteral("Sin registro SIP: no se puede llamar"));
    // The painter reads canCall() itself, so a repaint is requested explicitly.
    m_call->update();
    m_delete->setEnabled(!m_field->text().isEmpty());
}

// Without an error the old text stays in the hidden label and is overwritten before the next one
// can be read.
void DialpadView::refreshError()
{
    const auto &error = m_s.sip->lastCallError();
    m_errorBox->setVisible(error.has_value());
    if (error)
        m_errorText->setText(*error);
}

void DialpadView::keyPressEvent(QKeyEvent *event)
{
    // Typing anywhere on the pad goes to the number.
    if (!m_field->hasFocus() && !event->text().isEmpty() && event->text().at(0).isPrint()) {
        // Focus comes first so that later keys go straight to the field; this character has
        // already missed it and is inserted by hand.
        m_field->setFocus(Qt::OtherFocusReason);
        m_field->insert(event->text());
        return;
    }
    // Backspace carries a control character as its text, so it fails the isPrint() test above and
    // is handled here.
    if (event->key() == Qt::Key_Backspace && !m_field->hasFocus()) {
        deleteLast();
        return;
    }
    // The focus test prevents a double action: QLineEdit emits returnPressed and then lets the key
    // travel on to its parent, so one press would otherwise run handleReturn() twice.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && !m_field->hasFocus()) {
        handleReturn();
        return;
    }
    QWidget::keyPressEvent(event);
}

// Focus returns to the number each time the pad is shown, not just the first time.
void DialpadView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    focusNumber();
}

bool DialpadView::eventFilter(QObject *watched, QEvent *event)
{
    // The placeholder covers the field whatever its size.
    if (watched == m_field && event->type() == QEvent::Resize)
        m_placeholder->setGeometry(m_field->rect());
    // The resize is only observed; the field still receives it.
    return QWidget::eventFilter(watched, event);
}
