/*
 * Shows one extension in a pane: header, status and call, quick actions, local note and call
 * history. refresh() runs when the service or the layout store signals a change; it looks the
 * extension up afresh, rebuilds the first three parts only if their inputs differ, then adds,
 * updates or removes the copilot. The note and history stay outside that cycle and load at
 * construction and when setInitialExt() brings another number. Hang-up and barge share one
 * m_confirm with keys made from the call id, so their armed state can be put back after a rebuild.
 * History arrives asynchronously and is matched by number.
 */
#include "operator/views/cards/ExtensionDetailInspector.h"

#include "operator/OperatorConsole.h"
#include "operator/OperatorLayoutStore.h"
#include "operator/OperatorService.h"
#include "operator/views/OperatorViewKit.h"
#include "operator/views/cards/CopilotView.h"
#include "operator/views/cards/InspectorHistory.h"
#include "operator/views/cards/InspectorText.h"
#include "operator/views/cards/InspectorTiles.h"
#include "platform/Clock.h"
#include "platform/Required.h"
#include "ui/ConfirmArming.h"
#include "ui/Metrics.h"
#include "ui/RemoteImages.h"
#include "ui/ShellNavigation.h"
#include "ui/Theme.h"
#include "ui/views/AvatarView.h"
#include "ui/views/KitSupport.h"
#include "ui/views/PlainButton.h"
#include "ui/views/StatusBadgeView.h"
#include "ui/views/SymbolView.h"

#include <QKeyEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QAbstractTextDocumentLayout>
#include <QVBoxLayout>

#include <QCoro/QCoroTask>

// What the header, the status card and the quick actions were built from:
// a poll that leaves all of it as it was rebuilds nothing.
struct ExtensionDetailInspector::Shown {
    // Everything the three rebuilt parts draw has to be in this struct, or a change to it would
    // not show. The note is left out on purpose of the comparison: storing it while the operator
    // types gives no reason to rebuild.
    OperatorExtensionDTO ext;
    bool own = false;
    bool favorite = false;
    bool operator==(const Shown &) const = default;
};

namespace {

// Painted, not auto-filled: see the pane's own fill.
class Hairline final : public QWidget {
public:
    Hairline(const QColor &color, QWidget *parent) : QWidget(parent), m_color(color)
    {
        setFixedHeight(ui::Size::hairline);
    }

protected:
    void paintEvent(QPaintEvent *) override { QPainter(this).fillRect(rect(), m_color); }

private:
    QColor m_color;
};

QWidget *divider(QWidget *parent, const QColor &color = ui::Color::divider())
{
    return new Hairline(color, parent);
}

// The presence dot: a filled circle with a white outline.
class PresenceDot final : public QWidget {
public:
    PresenceDot(const QColor &color, QWidget *parent) : QWidget(parent), m_color(color)
    {
        // The dot lies over the avatar, so clicks and hovers on it have to reach what is
        // underneath.
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(Qt::white, 2.5));
        p.setBrush(m_color);
        // The 2.5 pen is centred on the edge of the circle and reaches 1.25 beyond it, so the
        // drawing spans 0.75 to 18.25 and fits the 19 pixel square avatarWithDot() gives it.
        p.drawEllipse(QRectF(2, 2, 15, 15));
    }

private:
    QColor m_color;
};

// The avatar with the presence dot over its bottom-trailing corner (a later
// child draws over an earlier one).
QWidget *avatarWithDot(const OperatorExtensionDTO &ext, const QColor &color, RemoteImages *images, QWidget *parent)
{
    constexpr int size = 52;
    auto *box = new QWidget(parent);
    // The box is 54 pixels wide for an avatar of 52. The dot starts at 54 - 19 = 35 and ends at
    // 54, so it overhangs the avatar by 2 pixels without being clipped by the box.
    box->setFixedSize(size + 2, size + 2);
    auto *avatar = new AvatarView(inspector::avatarName(ext), ext.avatarURL, size, color, images, box);
    avatar->setObjectName(QStringLiteral("avatar"));
    avatar->setGeometry(0, 0, size, size);
    auto *dot = new PresenceDot(color, box);
    dot->setGeometry(size + 2 - 19, size + 2 - 19, 19, 19);
    return box;
}

// The note's muted box; a brand outline while the editor has the keyboard.
class NoteBox final : public QWidget {
public:
    explicit NoteBox(QWidget *parent) : QWidget(parent) {}
    void setFocused(bool focused)
    {
        m_focused = focused;
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setBrush(ui::Color::surfaceMuted());
        p.setPen(m_focused ? QPen(ui::Color::brandMuted(), 1.5) : QPen(Qt::NoPen));
        // The inset is half the width of the 1.5 outline, which keeps the whole stroke inside the
        // widget. It applies without the outline too, so the fill does not change size when focus
        // comes and goes.
        p.drawRoundedRect(QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75), ui::Radius::r9, ui::Radius::r9);
    }

private:
    bool m_focused = false;
};

// A borderless editor that grows from one to three lines, then scrolls.
class NoteEditor final : public QPlainTextEdit {
public:
    // The box must live as long as the editor, since the focus events call it through a plain
    // pointer; buildNoteSection() ensures this by making the box the editor's parent.
    explicit NoteEditor(NoteBox *box, QWidget *parent) : QPlainTextEdit(parent), m_box(box)
    {
        setFrameShape(QFrame::NoFrame);
        setFont(ui::poppinsFont(QFont::Normal, ui::FontSize::f14));
        setPlaceholderText(QStringLiteral("p. ej. Vuelve a las 12:00"));
        setAccessibleName(QStringLiteral("Nota local de la extensión"));
        // Tab moves on to the next control instead of typing a tab into the note.
        setTabChangesFocus(true);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        document()->setDocumentMargin(0);
        // Viewport, widget and palette base are all made see-through so that the fill NoteBox
        // paints shows behind the text.
        viewport()->setAutoFillBackground(false);
        setAutoFillBackground(false);
        QPalette pal = palette();
        pal.setColor(QPalette::Base, Qt::transparent);
        pal.setColor(QPalette::Text, ui::Color::textPrimary());
        pal.setColor(QPalette::PlaceholderText, ui::Color::textTertiary());
        setPalette(pal);
        ui::makeThinScrollBar(verticalScrollBar());
        // Typing, pasting, loading a note and rewrapping all change the document size, so this one
        // connection covers them. The direct call after it sets the height of the still empty
        // editor.
        connect(document()->documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged, this, [this] { fit(); });
        fit();
    }

protected:
    void keyPressEvent(QKeyEvent *e) override
    {
        // Return ends the edit (the note is already saved) and keeps the
        // card's one-line note free of breaks; Shift+Return breaks the line.
        if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
            if (e->modifiers() & Qt::ShiftModifier)
                insertPlainText(QStringLiteral("\n"));
            else
                clearFocus();
            // Accepting the key keeps Return from travelling on to a parent widget.
            e->accept();
            return;
        }
        QPlainTextEdit::keyPressEvent(e);
    }
    void focusInEvent(QFocusEvent *e) override
    {
        m_box->setFocused(true);
        QPlainTextEdit::focusInEvent(e);
    }
    void focusOutEvent(QFocusEvent *e) override
    {
        m_box->setFocused(false);
        QPlainTextEdit::focusOutEvent(e);
    }
    void resizeEvent(QResizeEvent *e) override
    {
        // The base class lays out the viewport first, because fit() measures both the wrapped
        // lines and the difference between widget and viewport height.
        QPlainTextEdit::resizeEvent(e);
        fit();
    }

private:
    void fit()
    {
        // The plain-text layout measures the document in visual lines.
        const int lines = int(document()->documentLayout()->documentSize().height());
        const int shown = std::clamp(lines, 1, 3);
        setVerticalScrollBarPolicy(lines > 3 ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
        const int chrome = height() - viewport()->height();
        const int h = fontMetrics().lineSpacing() * shown + std::max(chrome, 0) + 2;
        if (h != height())
            setFixedHeight(h);
    }
    NoteBox *m_box;
};

// The parameters are taken by value because the coroutine outlives the call that started it, and
// references to the caller's locals would dangle after the first suspension. The pane is held by
// QPointer and tested after the wait, as it may be closed in the meantime. Without a service,
// apply gets an empty list.
QCoro::Task<> historyTask(QPointer<ExtensionDetailInspector> pane, QPointer<OperatorService> service, QString number,
                          std::function<void(const QString &, const QList<CallRecord> &)> apply)
{
    // No co_await inside ?: here: g++ 12 frees the awaited temporary too early.
    QList<CallRecord> records;
    if (service)
        records = co_await service->fetchExtensionCalls(number);
    // A closed pane drops the result; a pane showing another number drops it in apply.
    if (pane)
        apply(number, records);
}

} // namespace

ExtensionDetailInspector::Services ExtensionDetailInspector::Services::of(OperatorConsole &console)
{
    Services s;
    s.service = &console.service();
    s.store = &console.layoutStore();
    s.console = &console;
    // The clock is needed for the confirmation and the call timers. The images member is not set
    // here, and buildHeader() hands the avatar whatever it holds.
    s.clock = &console.clock();
    return s;
}

// Lays out the parts that stay for the life of the pane, with bare widgets as placeholders for the
// header, status card and quick actions. The clock is mandatory and goes through required();
// service and store may be null and are tested where they are used.
ExtensionDetailInspector::ExtensionDetailInspector(Services services, const OperatorExtensionDTO &initialExt,
                                                   std::function<void()> onClose, QWidget *parent)
    : QWidget(parent)
    , m_s(services)
    , m_initial(initialExt)
    , m_onClose(std::move(onClose))
    , m_confirm(new ConfirmArming(required(services.clock, "ExtensionDetailInspector: clock"), this))
{
    setFixedWidth(paneWidth);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, ui::Color::surface());
    setPalette(pal);

    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins({});
    m_column->setSpacing(ui::Space::none);
    m_header = new QWidget(this);
    m_column->addWidget(m_header);
    m_column->addWidget(divider(this));

    auto *scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    ui::makeThinScrollBar(scroll->verticalScrollBar());
    // The pane paints its fill itself, and its body shows it through: Qt
    // takes an auto-filled widget or child for opaque even while the pane
    // slides in through its fade, and would not repaint the panel under it,
    // so the fade would pile its frames on stale pixels.
    scroll->viewport()->setAutoFillBackground(false);
    auto *body = new QWidget(scroll);
    m_content = new QVBoxLayout(body);
    m_content->setContentsMargins(ui::margins(ui::Space::s16));
    m_content->setSpacing(ui::Space::s16);
    // These placeholders must already sit in the layout when refresh() first runs, since
    // replaceSlot() finds the place of a part through the widget it replaces.
    m_statusCard = new QWidget(body);
    m_quickActions = new QWidget(body);
    m_content->addWidget(m_statusCard);
    m_content->addWidget(m_quickActions);
    m_content->addWidget(buildNoteSection());
    m_historySection = new InspectorHistorySection(body);
    m_content->addWidget(m_historySection);
    m_content->addStretch(1);
    scroll->setWidget(body);
    body->setAutoFillBackground(false); // set by setWidget
    m_column->addWidget(scroll, 1);

    if (m_s.service)
        connect(m_s.service, &OperatorService::extensionsChanged, this, &ExtensionDetailInspector::refresh);
    if (m_s.store)
        connect(m_s.store, &OperatorLayoutStore::layoutChanged, this, &ExtensionDetailInspector::refresh);
    connect(m_confirm, &ConfirmArming::stateChanged, this, &ExtensionDetailInspector::syncArming);

    // The three calls need the widgets built above: refresh() the placeholders, loadNote() the
    // editor and loadHistory() the history section.
    refresh();
    loadNote();
    loadHistory();
}

ExtensionDetailInspector::~ExtensionDetailInspector() = default;

Clock &ExtensionDetailInspector::clock() const
{
    return required(m_s.clock, "ExtensionDetailInspector: clock");
}

// Gives the state of the extension as the service knows it now. If there is no service, or it no
// longer lists the number, the result is the snapshot last given to the constructor or
// setInitialExt(), not the last state that was drawn.
OperatorExtensionDTO ExtensionDetailInspector::ext() const
{
    if (m_s.service) {
        if (const auto found = m_s.service->extension(m_initial.number))
            return *found;
    }
    return m_initial;
}

void ExtensionDetailInspector::setInitialExt(const OperatorExtensionDTO &initialExt)
{
    const bool otherNumber = initialExt.number != m_initial.number;
    // The new snapshot must be in place before the reloads, because both take their number from
    // ext(), which looks up m_initial.number.
    m_initial = initialExt;
    if (otherNumber) {
        // A confirmation half given for the previous extension must not carry over. For the same
        // number the armed state, the note being typed and the history are left alone, and only
        // refresh() runs.
        m_confirm->disarm();
        loadNote();
        loadHistory();
    }
    refresh();
}

QString ExtensionDetailInspector::noteDraft() const
{
    return m_note->toPlainText();
}

// ---- evaluation ---------------------------------------------------------------

void ExtensionDetailInspector::refresh()
{
    Shown shown;
    shown.ext = ext();
    shown.own = m_s.service && m_s.service->isOwnExtension(shown.ext.number);
    shown.favorite = m_s.store && m_s.store->layout().favorites.contains(shown.ext.number);
    // m_shown is empty until the first rebuild, so the call from the constructor always builds.
    if (!m_shown || !(*m_shown == shown))
        rebuild(shown);
    // This comes after a possible rebuild, since a new copilot takes its parent from m_statusCard.
    // It sits outside the condition because the copilot is kept across rebuilds, not built anew
    // with the card.
    syncCopilot(shown.ext);
}

// Puts next where the widget in slot stood and points slot at it. next may be created with another
// parent: replaceWidget() moves it under the layout's own widget, so the next replacement finds
// the same layout again through parentWidget().
void ExtensionDetailInspector::replaceSlot(QWidget *&slot, QWidget *next)
{
    QWidget *old = slot;
    QLayout *layout = old->parentWidget()->layout();
    // Keep the keyboard on the control that takes the old one's place.
    QString focusName;
    // The name has to be read before the old widget is hidden and its names are cleared.
    if (QWidget *f = focusWidget(); f && old->isAncestorOf(f))
        focusName = f->objectName();
    // replaceWidget() returns the layout item of the old widget, and the caller owns it.
    delete layout->replaceWidget(old, next);
    slot = next;
    // The press that led here may still be on the old widget's stack.
    old->hide();
    // The old widgets stay in the object tree until the event loop deletes them. Clearing their
    // names keeps a search by name from finding them instead of the new ones.
    old->setObjectName(QString());
    for (QObject *child : old->findChildren<QObject *>())
        child->setObjectName(QString());
    old->deleteLater();
    next->show();
    if (!focusName.isEmpty()) {
        // Focus returns by object name, so a control keeps it only if its name stays the same. The
        // DND tile is "dnd" in both states and keeps the keyboard after a toggle; a name missing
        // from the new part leaves focus where Qt put it.
        if (auto *again = next->findChild<QWidget *>(focusName))
            again->setFocus(Qt::OtherFocusReason);
    }
}

void ExtensionDetailInspector::rebuild(const Shown &shown)
{
    ++m_rebuilds;
    m_shown = std::make_unique<Shown>(shown);
    // The listed tiles belong to the old card, which is about to be deleted. The list is emptied
    // first and buildCallBlock() fills it again, so syncArming() never touches a deleted tile.
    m_confirmable.clear();
    replaceSlot(m_header, buildHeader(shown.ext));
    replaceSlot(m_statusCard, buildStatusCard(shown.ext, shown.own));
    replaceSlot(m_quickActions, buildQuickActions(shown.ext, shown.own, shown.favorite));
    // New tiles know nothing of a press made before the rebuild; this gives them the armed state
    // m_confirm still holds, so a poll arriving between two presses does not lose the first one.
    syncArming();
}

void ExtensionDetailInspector::syncArming()
{
    for (InspectorActionTile *tile : std::as_const(m_confirmable))
        tile->setArmed(m_confirm->isArmed(tile->confirmKey()));
}

// Sends the press to m_confirm and runs the action only if press() returns true. The look of the
// tiles is not set here: it follows from stateChanged through syncArming().
void ExtensionDetailInspector::runConfirmed(const QString &key, const std::function<void()> &action)
{
    if (m_confirm->press(key))
        action();
}

// ---- header ---------------------------------------------------------------------

QWidget *ExtensionDetailInspector::buildHeader(const OperatorExtensionDTO &ext)
{
    auto *header = new QWidget(this);
    header->setObjectName(QStringLiteral("header"));
    auto *row = new QHBoxLayout(header);
    row->setContentsMargins(ui::margins(ui::Space::s16));
    row->setSpacing(ui::Space::s12);
    const QColor color = inspector::presenceColor(ext.effectivePresence());
    row->addWidget(avatarWithDot(ext, color, m_s.images, header), 0, Qt::AlignVCenter);

    auto *titles = new QVBoxLayout;
    titles->setSpacing(ui::Space::s2);
    QLabel *title = opview::makeElidedLabel(ext.displayName(), ui::poppinsFont(QFont::DemiBold, ui::FontSize::f16),
                                            ui::Color::textPrimary(), header);
    title->setObjectName(QStringLiteral("title"));
    // An ignored width lets a long name shrink and be elided instead of widening the row beyond
    // the fixed width of the pane.
    title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    QLabel *subtitle = opview::makeElidedLabel(ext.subtitle(), ui::poppinsFont(QFont::Normal, ui::FontSize::f11),
                                               ui::Color::textSecondary(), header);
    subtitle->setObjectName(QStringLiteral("subtitle"));
    subtitle->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    titles->addWidget(title);
    titles->addWidget(subtitle);
    row->addLayout(titles, 1);

    PlainButton *close = PlainButton::withSymbol(QStringLiteral("xmark.circle.fill"), ui::Color::textTertiary(),
                                                 ui::Size::icon18, header);
    close->setObjectName(QStringLiteral("close"));
    close->setToolTip(QStringLiteral("Cerrar (esc)"));
    close->setAccessibleName(QStringLiteral("Cerrar detalle"));
    connect(close, &QAbstractButton::clicked, this, [this] {
        if (m_onClose)
            m_onClose();
    });
    // Set again at each rebuild, because the previous button goes away with the old header.
    m_close = close;
    row->addWidget(close, 0, Qt::AlignVCenter);
    return header;
}

// ---- status card ------------------------------------------------------------------

QWidget *ExtensionDetailInspector::buildStatusCard(const OperatorExtensionDTO &ext, bool own)
{
    const QColor color = inspector::presenceColor(ext.effectivePresence());
    // One presence color tints the whole card: 6 % for the fill, 20 % for the border and for the
    // line above the call.
    auto *card = new InspectorTintedBox(ui::withOpacity(color, 0.06), ui::withOpacity(color, 0.2), 12, this);
    card->setObjectName(QStringLiteral("statusCard"));
    auto *column = new QVBoxLayout(card);
    column->setContentsMargins(ui::margins(ui::Space::s14));
    column->setSpacing(ui::Space::s10);

    const inspector::Look look = inspector::presenceLook(ext);
    auto *presence = new QHBoxLayout;
    presence->setSpacing(ui::Space::s8);
    auto *symbol = new SymbolView(look.symbol, color, ui::Size::icon15, card);
    symbol->setObjectName(QStringLiteral("presenceSymbol"));
    presence->addWidget(symbol);
    QLabel *word = opview::makeLabel(look.word, ui::poppinsFont(QFont::DemiBold, ui::FontSize::f14),
                                     ui::Color::textPrimary(), card);
    word->setObjectName(QStringLiteral("presenceWord"));
    presence->addWidget(word);
    presence->addStretch(1);
    // The badge depends on the dnd flag alone, so it can stand beside any presence word.
    if (ext.dnd) {
        auto *badge = new StatusBadgeView(QStringLiteral("No molestar"), ui::Hue::purple(), card);
        badge->setObjectName(QStringLiteral("dndBadge"));
        presence->addWidget(badge);
    }
    column->addLayout(presence);

    if (const std::optional<LiveCall> call = ext.primaryCall()) {
        column->addWidget(divider(card, ui::withOpacity(color, 0.2)));
        column->addWidget(buildCallBlock(ext, *call, own, card));
    }
    return card;
}

// Builds the part of the status card about one call: who and how long, the action tiles, transfer
// and, where allowed, supervision. The click handlers copy the call, since the parameter refers to
// a local of buildStatusCard(), and they use the console without a test, so a press needs one to
// be set.
QWidget *ExtensionDetailInspector::buildCallBlock(const OperatorExtensionDTO &ext, const LiveCall &call, bool own,
                                                  QWidget *parent)
{
    const QColor color = inspector::presenceColor(ext.effectivePresence());
    auto *block = new QWidget(parent);
    block->setObjectName(QStringLiteral("callBlock"));
    auto *column = new QVBoxLayout(block);
    column->setContentsMargins({});
    column->setSpacing(ui::Space::s10);

    // Call row.
    auto *row = new QHBoxLayout;
    row->setSpacing(ui::Space::s8);
    row->addWidget(new SymbolView(inspector::directionSymbol(call.direction), color, ui::Size::icon12, block));
    auto *texts = new QVBoxLayout;
    texts->setSpacing(ui::Space::s1);
    QLabel *peer = opview::makeElidedLabel(call.peerName.value_or(call.peerNumber),
                                           ui::poppinsFont(QFont::Medium, ui::FontSize::f13),
                                           ui::Color::textPrimary(), block);
    peer->setObjectName(QStringLiteral("peerLine"));
    peer->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    QLabel *state = opview::makeLabel(inspector::callStateLine(call.state),
                                      ui::poppinsFont(QFont::Normal, ui::FontSize::f10),
                                      ui::Color::textSecondary(), block);
    state->setObjectName(QStringLiteral("stateLine"));
    texts->addWidget(peer);
    texts->addWidget(state);
    row->addLayout(texts, 1);
    // While the call rings no running time is shown, only the state line.
    if (call.state != LiveCallState::ringing) {
        auto *timer = new InspectorCallTimer(call.startedAt, color, clock(), block);
        timer->setObjectName(QStringLiteral("callTimer"));
        row->addWidget(timer);
    }
    column->addLayout(row);

    // Actions on the call as drawn.
    OperatorConsole *console = m_s.console;
    auto *actions = new QHBoxLayout;
    actions->setSpacing(ui::Space::s8);
    // This helper captures locals by reference and is meant for use during the build only. The
    // handlers connected below capture by value because they run long after this method has
    // returned.
    const auto tile = [&](const char *name, const char *symbol, const char *title, const QColor &c) {
        auto *t = new InspectorActionTile(QString::fromUtf8(symbol), QString::fromUtf8(title), c, block);
        t->setObjectName(QString::fromLatin1(name));
        return t;
    };
    if (call.state == LiveCallState::held) {
        InspectorActionTile *resume = tile("resume", "play.fill", "Reanudar", ui::Color::success());
        connect(resume, &QAbstractButton::clicked, this, [console, call] { console->resume(call); });
        actions->addWidget(resume);
    } else {
        InspectorActionTile *hold = tile("hold", "pause.fill", "Retener", ui::Color::warning());
        connect(hold, &QAbstractButton::clicked, this, [console, call] { console->hold(call); });
        actions->addWidget(hold);
    }
    InspectorActionTile *park = tile("park", "parkingsign", "Aparcar", ui::Color::sky());
    connect(park, &QAbstractButton::clicked, this,
            [console, call] { console->park(call.id, call.peerName.value_or(call.peerNumber)); });
    actions->addWidget(park);
    InspectorActionTile *hangup = tile("hangup", "phone.down.fill", "Colgar", ui::Color::alert());
    // The key given to the tile and the one passed to runConfirmed() must be the same, as
    // syncArming() asks for the tile's key and press() gets the other. Made from the call id, it
    // stays the same across rebuilds and differs for another call.
    hangup->makeConfirmable(inspector::hangupKey(call.id), QStringLiteral("Colgar la llamada de ") + ext.displayName());
    connect(hangup, &QAbstractButton::clicked, this,
            [this, console, call] { runConfirmed(inspector::hangupKey(call.id), [console, call] { console->hangup(call); }); });
    // A confirmable tile has to be in this list, or it would never be shown as armed.
    m_confirmable.append(hangup);
    actions->addWidget(hangup);
    column->addLayout(actions);

    auto *transfer = new InspectorTransferButton(block);
    transfer->setObjectName(QStringLiteral("transfer"));
    connect(transfer, &QAbstractButton::clicked, this, [this, console, call] {
        console->navigation().setShowShortcuts(false);
        // The call is the one drawn, but the extension is read at the press. Here this->ext() is
        // the method; a plain ext would name the parameter with the state from the build.
        console->openTransferPalette(PaletteTransferSource::pbx(call, this->ext()));
    });
    column->addWidget(transfer);

    // Supervision is offered during a conversation on somebody else's extension, so not on a
    // ringing or held call.
    if (call.state == LiveCallState::talking && !own) {
        auto *supervision = new QWidget(block);
        supervision->setObjectName(QStringLiteral("supervision"));
        auto *sup = new QVBoxLayout(supervision);
        sup->setContentsMargins(ui::Space::none, ui::Space::s4, ui::Space::none, ui::Space::none);
        sup->setSpacing(ui::Space::s6);
        sup->addWidget(opview::makeLabel(QStringLiteral("SUPERVISAR · sonará tu teléfono"),
                                         ui::poppinsFont(QFont::Normal, ui::FontSize::f10), ui::Color::textTertiary(),
                                         supervision));
        auto *tiles = new QHBoxLayout;
        tiles->setSpacing(ui::Space::s8);
        const QColor coral = ui::Color::coral();
        const auto supervise = [this, console](SupervisorMode mode) {
            // The extension to supervise as it is now, not as drawn.
            console->monitor(this->ext().number, mode);
        };
        auto *listen = new InspectorActionTile(QStringLiteral("ear.fill"), QStringLiteral("Escuchar"), coral, supervision);
        listen->setObjectName(QStringLiteral("listen"));
        listen->setToolTip(QStringLiteral("Escuchar la llamada sin que el agente ni el cliente lo perciban"));
        connect(listen, &QAbstractButton::clicked, this, [supervise] { supervise(SupervisorMode::listen); });
        auto *whisper = new InspectorActionTile(QStringLiteral("mouth.fill"), QStringLiteral("Susurrar"), coral, supervision);
        whisper->setObjectName(QStringLiteral("whisper"));
        whisper->setToolTip(QStringLiteral("Hablar solo con el agente; el cliente no te oye"));
        connect(whisper, &QAbstractButton::clicked, this, [supervise] { supervise(SupervisorMode::whisper); });
        auto *barge = new InspectorActionTile(QStringLiteral("person.3.fill"), QStringLiteral("Intervenir"), coral, supervision);
        barge->setObjectName(QStringLiteral("barge"));
        barge->makeConfirmable(inspector::bargeKey(call.id),
                               QStringLiteral("Entrar en la conversación a tres bandas con ") + ext.displayName());
        // Only the id is captured, as the key needs nothing more; supervise is copied into the
        // inner action and looks up the number itself.
        connect(barge, &QAbstractButton::clicked, this, [this, supervise, id = call.id] {
            runConfirmed(inspector::bargeKey(id), [supervise] { supervise(SupervisorMode::barge); });
        });
        m_confirmable.append(barge);
        tiles->addWidget(listen);
        tiles->addWidget(whisper);
        tiles->addWidget(barge);
        sup->addLayout(tiles);
        column->addWidget(supervision);
    }
    return block;
}

// ---- copilot --------------------------------------------------------------------

void ExtensionDetailInspector::syncCopilot(const OperatorExtensionDTO &ext)
{
    const std::optional<LiveCall> call = ext.primaryCall();
    const bool talking = call && call->state == LiveCallState::talking;
    // The copilot exists only while the primary call is in conversation, so holding that call
    // removes it and resuming it creates a new one. It is deleted later, not at once, because the
    // refresh may have started from one of its own handlers.
    if (!talking || !m_s.service) {
        if (m_copilot) {
            m_content->removeWidget(m_copilot);
            m_copilot->hide();
            m_copilot->deleteLater();
            m_copilot = nullptr;
        }
        return;
    }
    if (m_copilot) {
        // When the primary call changes but is again in conversation, the view stays and is
        // pointed at the new call.
        m_copilot->setCallId(call->id);
        return;
    }
    OperatorConsole *console = m_s.console;
    m_copilot = new CopilotView(
        call->id,
        [console, this](const QString &to) {
            // A blind transfer of the call the card is about.
            if (m_copilot)
                console->transfer(m_copilot->callId(), to, false);
        },
        *m_s.service, clock(), m_statusCard->parentWidget());
    m_copilot->setObjectName(QStringLiteral("copilot"));
    // Index 0 is the status card, so the copilot lands between it and the quick actions.
    // replaceSlot() keeps the order of the parts, which keeps this index right.
    m_content->insertWidget(1, m_copilot);
}

// ---- quick actions ------------------------------------------------------------------

QWidget *ExtensionDetailInspector::buildQuickActions(const OperatorExtensionDTO &ext, bool own, bool favorite)
{
    auto *row = new QWidget(this);
    row->setObjectName(QStringLiteral("quickActions"));
    auto *tiles = new QHBoxLayout(row);
    tiles->setContentsMargins({});
    tiles->setSpacing(ui::Space::s8);
    OperatorConsole *console = m_s.console;
    OperatorLayoutStore *store = m_s.store;
    // The names given here are what replaceSlot() uses to bring the focus back, so they stay the
    // same when symbol and title change with the state. Equal stretch gives the tiles equal shares
    // of the row.
    const auto add = [&](const char *name, const QString &symbol, const QString &title, const QColor &color, bool wraps,
                         std::function<void()> press) {
        auto *t = new InspectorQuickTile(symbol, title, color, wraps, row);
        t->setObjectName(QString::fromLatin1(name));
        connect(t, &QAbstractButton::clicked, this, std::move(press));
        tiles->addWidget(t, 1, Qt::AlignTop);
    };
    // Every press reads the extension as it is now, not as the tile was drawn.
    if (!own) {
        add("call", QStringLiteral("phone.fill"), QStringLiteral("Llamar"), ui::Color::success(), false,
            [this, console] { console->dial(this->ext().number); });
    }
    // The capture tile is there only while the extension rings, and never on the operator's own.
    if (ext.isRinging() && !own) {
        add("pickup", QStringLiteral("hand.raised.fill"), QStringLiteral("Capturar"), ui::Color::brand(), false,
            [this, console] { console->pickup(this->ext().number); });
    }
    add("dnd", ext.dnd ? QStringLiteral("bell.fill") : QStringLiteral("minus.circle.fill"),
        ext.dnd ? QStringLiteral("Quitar DND") : QStringLiteral("No molestar"), ui::Hue::purple(), false,
        [this, console] {
            // Reads the extension once, so that number and flag belong to the same state. The
            // press reverses the flag as it is now: with dnd already true it sends false, even if
            // the tile was drawn before the change.
            const OperatorExtensionDTO now = this->ext();
            console->setDND(now.number, !now.dnd);
        });
    add("favorite", favorite ? QStringLiteral("star.fill") : QStringLiteral("star"),
        favorite ? QStringLiteral("Quitar favorito") : QStringLiteral("Favorito"), ui::Color::warning(), true,
        [this, store] {
            if (store)
                store->toggleFavorite(this->ext().number);
        });
    return row;
}

// ---- note -------------------------------------------------------------------------

QWidget *ExtensionDetailInspector::buildNoteSection()
{
    auto *section = new QWidget(this);
    auto *column = new QVBoxLayout(section);
    column->setContentsMargins({});
    column->setSpacing(ui::Space::s6);
    auto *header = new QHBoxLayout;
    header->setSpacing(ui::Space::s4);
    const QFont small = ui::poppinsFont(QFont::Normal, ui::FontSize::f10);
    header->addWidget(opview::makeLabel(QStringLiteral("NOTA LOCAL"), small, ui::Color::textTertiary(), section));
    QLabel *where = opview::makeElidedLabel(QStringLiteral("· solo en este equipo, se ve en la tarjeta"), small,
                                            ui::withOpacity(ui::Color::textTertiary(), 0.8), section);
    where->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    header->addWidget(where, 1);
    column->addLayout(header);

    auto *box = new NoteBox(section);
    auto *inset = new QVBoxLayout(box);
    inset->setContentsMargins(ui::margins(ui::Space::s10));
    m_note = new NoteEditor(box, box);
    m_note->setObjectName(QStringLiteral("note"));
    inset->addWidget(m_note);
    column->addWidget(box);
    // Each edit is stored at once, so there is no save step, and closing the pane or leaving the
    // editor needs no extra handling.
    connect(m_note, &QPlainTextEdit::textChanged, this, &ExtensionDetailInspector::saveNote);
    return section;
}

// Fills the editor from the store, or empties it when there is no store. It runs for a newly shown
// number and not from refresh(): the store trims, so after typing "a " it holds "a", and a reload
// at that point would take the space away under the cursor.
void ExtensionDetailInspector::loadNote()
{
    const QString stored = m_s.store ? m_s.store->note(ext().number) : QString();
    // Equal text is left alone, since setPlainText() would reset the cursor and the undo history.
    if (stored == m_note->toPlainText())
        return;
    // A reload stores nothing: the text is already the stored one.
    m_loadingNote = true;
    // setPlainText() emits textChanged, which calls saveNote() before this line returns; the flag
    // around it is what makes that call a no-op.
    m_note->setPlainText(stored);
    m_loadingNote = false;
}

void ExtensionDetailInspector::saveNote()
{
    // The note is filed under the number shown now. When the pane changes number, m_initial
    // changes before the text does, so the flag matters most at that moment.
    if (m_loadingNote || !m_s.store)
        return;
    // The store trims and drops an empty note; the editor keeps what was typed.
    m_s.store->setNote(m_note->toPlainText(), ext().number);
}

// ---- history ------------------------------------------------------------------------

void ExtensionDetailInspector::loadHistory()
{
    m_loadingHistory = true;
    m_historySection->setLoading(true);
    // Without a service there is nothing to wait for: an empty list goes through the normal path,
    // which also ends the loading state.
    if (!m_s.service) {
        applyHistory(ext().number, {});
        return;
    }
    // Counts running requests, of which there can be several when the pane changes number quickly.
    // The path without a service returns before this and so has nothing to take off.
    ++m_historyInFlight;
    QPointer<ExtensionDetailInspector> self(this);
    // The returned task is dropped and the coroutine goes on by itself; its result comes back
    // through the callback, which holds the pane by QPointer.
    historyTask(self, m_s.service, ext().number, [self](const QString &number, const QList<CallRecord> &records) {
        if (!self)
            return;
        // Taken off before applyHistory(), which may return early for an outdated number; the
        // request is finished either way.
        --self->m_historyInFlight;
        self->applyHistory(number, records);
    });
}

// If the pane moves from 101 to 102 while 101 is loading, the reply for 101 is ignored and the
// section stays in its loading state until the reply for 102 arrives.
void ExtensionDetailInspector::applyHistory(const QString &forNumber, const QList<CallRecord> &records)
{
    // Loads are never cancelled: only the one for the number still shown lands.
    if (ext().number != forNumber)
        return;
    m_history = records;
    m_loadingHistory = false;
    m_historySection->setRecords(records);
    m_historySection->setLoading(false);
}

void ExtensionDetailInspector::paintEvent(QPaintEvent *)
{
    // With auto-fill off for the viewport and the body, this fill is the background of the whole
    // pane, scrolled part included.
    QPainter p(this);
    p.fillRect(rect(), ui::Color::surface());
}
