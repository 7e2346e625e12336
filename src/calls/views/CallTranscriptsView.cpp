/*
 * Builds a fixed-size dialog with the transcribed calls on the left and the chosen conversation as
 * speech bubbles on the right. The view model holds the transcripts, the selection and the
 * messages; its signals call updateList(), updateDetail() and rebuildBubbles(), which bring the
 * widgets in line with it. A choice in the list goes to the model's select() and comes back
 * through those signals, and comparisons at both ends stop the loop. The first show starts the
 * load. Both stacks are switched by page number, so the order in which the build methods add pages
 * matters.
 */
#include "calls/views/CallTranscriptsView.h"

#include "calls/CallTranscriptsFormat.h"
#include "calls/CallTranscriptsListModel.h"
#include "calls/CallTranscriptsViewModel.h"
#include "contacts/ContactMatcher.h"
#include "platform/Clock.h"
#include "platform/Required.h"
#include "ui/Icons.h"
#include "ui/Metrics.h"
#include "ui/Theme.h"
#include "ui/views/CircleIconButton.h"
#include "ui/views/KitSupport.h"
#include "ui/views/LoadingView.h"
#include "ui/views/PillButton.h"
#include "ui/views/SymbolView.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QStackedWidget>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

namespace {

// The widest a bubble's text runs before it wraps.
constexpr int kBubbleTextWidth = 380;

QFont textFont(qreal size, QFont::Weight weight = QFont::Normal)
{
    return ui::systemFont(size, weight);
}

// The colour goes in through the palette's WindowText role, which QLabel uses for its text. Plain
// text is forced because names and messages can hold anything: under Qt's automatic detection a
// message such as "<b>hola</b>" would turn bold instead of showing as written.
QLabel *label(const QString &text, const QFont &font, const QColor &color, QWidget *parent)
{
    auto *l = new QLabel(text, parent);
    l->setFont(font);
    QPalette pal = l->palette();
    pal.setColor(QPalette::WindowText, color);
    l->setPalette(pal);
    l->setTextFormat(Qt::PlainText);
    return l;
}

// The header's waveform on a filled blue disc.
class HeaderDisc final : public QWidget {
public:
    explicit HeaderDisc(QWidget *parent) : QWidget(parent) { setFixedSize(30, 30); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(ui::Hue::blue());
        p.drawEllipse(QRectF(rect()));
        // Rendered for the screen's pixel ratio so it stays sharp. The 15 in the next line has to
        // match the icon size asked for here: in the 30 × 30 widget it puts the glyph at (30 - 15)
        // / 2 = 7.5 on both axes.
        const QPixmap glyph = ui::icon(QStringLiteral("waveform"), Qt::white, ui::Size::icon15, devicePixelRatioF());
        p.drawPixmap(QPointF((width() - 15) / 2.0, (height() - 15) / 2.0), glyph);
    }
};

// One transcript in the list: blue disc, name, last message, date and the
// unread dot; the selection as a faint blue rounded band.
class TranscriptRowDelegate final : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // The height is fixed, so paint() can arrange everything around the vertical centre; long text
    // is elided there and never wraps.
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &) const override
    {
        return {option.rect.width(), 50};
    }

    void paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        // The view hands the same painter to one row after another, so font, pen, brush and hints
        // are put back at the end.
        p->save();
        p->setRenderHint(QPainter::Antialiasing);
        const qreal dpr = p->device() ? p->device()->devicePixelRatioF() : 1.0;
        // The band keeps clear of the row's edges. A row from x = 0 to 280 gives a band from 8 to
        // 272 and content from 16 to 264; its height of 50 becomes 1 to 49 and then 4 to 46.
        const QRectF row = QRectF(option.rect).adjusted(8, 1, -8, -1);
        QPainterPath shape;
        shape.addRoundedRect(row, ui::Radius::r8, ui::Radius::r8);
        // Selection is tested first, so a selected row under the pointer keeps its selection tint.
        if (option.state & QStyle::State_Selected)
            p->fillPath(shape, ui::withOpacity(ui::Hue::blue(), 0.14));
        else if (option.state & QStyle::State_MouseOver)
            p->fillPath(shape, ui::Color::brandWash());
        const QRectF content = row.adjusted(8, 3, -8, -3);
        const QRectF disc(content.left(), content.center().y() - 17, 34, 34);
        p->setPen(Qt::NoPen);
        p->setBrush(ui::withOpacity(ui::Hue::blue(), 0.12));
        p->drawEllipse(disc);
        p->drawPixmap(QPointF(disc.center().x() - 7, disc.center().y() - 7),
                      ui::icon(QStringLiteral("waveform"), ui::Hue::blue(), ui::Size::icon14, dpr));

        // The date is measured before the rest because it takes the width it needs at the right;
        // name and message share what is left.
        const QFont dateFont = textFont(ui::FontSize::f11);
        const QString date = index.data(CallTranscriptsListModel::TimestampRole).toString();
        const int dateWidth = QFontMetrics(dateFont).horizontalAdvance(date);
        const qreal trailing = content.right() - dateWidth;
        p->setFont(dateFont);
        p->setPen(ui::Color::textTertiary());
        // The date sits around the upper half and the dot below it: with the centre at 25, the
        // date takes 13 to 27 and the dot 31 to 39.
        const qreal dateTop = content.center().y() - 12;
        p->drawText(QRectF(trailing, dateTop, dateWidth + 1, 14), Qt::AlignRight | Qt::AlignVCenter, date);
        if (index.data(CallTranscriptsListModel::UnreadRole).toBool()) {
            p->setBrush(ui::Hue::blue());
            p->drawEllipse(QRectF(content.right() - 8, dateTop + 18, 8, 8));
        }

        const qreal left = disc.right() + 10;
        // With the disc ending at 50 the text starts at 60; a date 40 wide puts trailing at 264 -
        // 40 = 224, which leaves 224 - 10 - 60 = 154. A very wide date would make this negative,
        // hence the floor at 0.
        const qreal width = std::max<qreal>(0, trailing - 10 - left);
        const QFont nameFont = textFont(ui::FontSize::f13, QFont::DemiBold);
        const QFont subFont = textFont(ui::FontSize::f11_5);
        const QFontMetrics nm(nameFont);
        const QFontMetrics sm(subFont);
        // Name, a gap of 2 and message are centred as one block, measured from the fonts' own
        // heights.
        const qreal top = content.center().y() - (nm.height() + 2 + sm.height()) / 2.0;
        p->setFont(nameFont);
        p->setPen(ui::Color::textPrimary());
        p->drawText(QRectF(left, top, width, nm.height()), Qt::AlignLeft | Qt::AlignVCenter,
                    nm.elidedText(index.data(Qt::DisplayRole).toString(), Qt::ElideRight, int(width)));
        p->setFont(subFont);
        p->setPen(ui::Color::textSecondary());
        p->drawText(QRectF(left, top + nm.height() + 2, width, sm.height()), Qt::AlignLeft | Qt::AlignVCenter,
                    sm.elidedText(index.data(CallTranscriptsListModel::SubtitleRole).toString(), Qt::ElideRight,
                                  int(width)));
        p->restore();
    }
};

// A speech bubble: rounded, tinted for our side, white with a soft shadow
// for the caller's.
class Bubble final : public QWidget {
public:
    Bubble(bool outgoing, QWidget *parent) : QWidget(parent), m_outgoing(outgoing)
    {
        setAttribute(Qt::WA_StyledBackground, false);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // One pixel stays free at the bottom: the shadow is the same shape moved down by 1 and
        // would otherwise be cut off at the widget's edge.
        const QRectF r = QRectF(rect()).adjusted(0, 0, 0, -1);
        QPainterPath shape;
        shape.addRoundedRect(r, ui::Radius::r12, ui::Radius::r12);
        if (!m_outgoing) {
            // The shadow is filled first, so the white shape covers all of it but the lower rim.
            p.fillPath(shape.translated(0, 1), QColor(0, 0, 0, 10));
            p.fillPath(shape, Qt::white);
        } else {
            p.fillPath(shape, ui::withOpacity(ui::Hue::blue(), 0.08));
        }
    }

private:
    bool m_outgoing;
};

} // namespace

// The model is built from m_services because the parameter has already been moved from, so
// m_services has to be initialised before m_model. The api pointer is dereferenced here and must
// not be null.
CallTranscriptsView::CallTranscriptsView(Services services, QWidget *parent)
    : QDialog(parent), m_services(std::move(services)), m_model(new CallTranscriptsViewModel(*m_services.api, this))
{
    // names() dereferences contacts and callBack() calls placeCall, neither with a check of its
    // own.
    Q_ASSERT(m_services.contacts && m_services.placeCall);
    setWindowTitle(QStringLiteral("Transcripciones de llamadas"));
    setWindowModality(Qt::WindowModal);
    setFixedSize(820, 560);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, ui::Color::surface());
    setPalette(pal);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins({});
    column->setSpacing(ui::Space::none);
    // The builders create the widgets that the slots below touch, so they have to run before the
    // connections and the first updates.
    column->addWidget(buildHeader());
    column->addWidget(ui::hairline(Qt::Horizontal, ui::Color::divider(), this));
    auto *body = new QHBoxLayout;
    body->setSpacing(ui::Space::none);
    body->addWidget(buildListColumn());
    body->addWidget(ui::hairline(Qt::Vertical, ui::Color::divider(), this));
    body->addWidget(buildDetail(), 1);
    column->addLayout(body, 1);

    connect(m_model, &CallTranscriptsViewModel::transcriptsChanged, this, &CallTranscriptsView::updateList);
    // Loading and failure decide what an empty list shows, so they refresh it just as new data
    // does.
    connect(m_model, &CallTranscriptsViewModel::isLoadingChanged, this, &CallTranscriptsView::updateList);
    connect(m_model, &CallTranscriptsViewModel::loadFailedChanged, this, &CallTranscriptsView::updateList);
    // A new selection changes the page, phone, date and call button; the bubbles wait for the
    // message signals below.
    connect(m_model, &CallTranscriptsViewModel::selectedIdChanged, this, &CallTranscriptsView::updateDetail);
    connect(m_model, &CallTranscriptsViewModel::transcriptsChanged, this, &CallTranscriptsView::updateDetail);
    connect(m_model, &CallTranscriptsViewModel::messagesChanged, this, &CallTranscriptsView::rebuildBubbles);
    connect(m_model, &CallTranscriptsViewModel::isLoadingMessagesChanged, this, &CallTranscriptsView::rebuildBubbles);
    // No signal has arrived yet, so both halves are brought to the model's starting state by hand.
    updateList();
    updateDetail();
}

CallTranscriptsView::~CallTranscriptsView() = default;

// Asks the matcher on each call and keeps no copy, so the dialog never works from names it stored
// earlier.
QHash<QString, QString> CallTranscriptsView::names() const
{
    return m_services.contacts->resolvedNames();
}

QWidget *CallTranscriptsView::buildHeader()
{
    auto *header = new QWidget(this);
    auto *row = new QHBoxLayout(header);
    row->setContentsMargins(ui::margins(ui::Space::s14));
    row->setSpacing(ui::Space::s10);
    row->addWidget(new HeaderDisc(header));
    auto *titles = new QVBoxLayout;
    titles->setSpacing(ui::Space::s1);
    titles->addWidget(label(QStringLiteral("Transcripciones de llamadas"), textFont(ui::FontSize::f15, QFont::DemiBold),
                            ui::Color::textPrimary(), header));
    titles->addWidget(label(QStringLiteral("Llamadas transcritas por la centralita y el asistente IA"),
                            textFont(ui::FontSize::f12),
                            ui::Color::textSecondary(), header));
    row->addLayout(titles);
    row->addStretch(1);
    m_refresh = new CircleIconButton(QStringLiteral("arrow.clockwise"), ui::Color::brand(), ui::Size::iconButton, false,
                                     header);
    m_refresh->setToolTip(QStringLiteral("Actualizar"));
    m_refresh->setAccessibleName(QStringLiteral("Actualizar"));
    // The same load as on the first show. While it runs, listState() keeps the list up if there
    // are transcripts in it.
    connect(m_refresh, &QAbstractButton::clicked, this, [this] { m_model->load(); });
    row->addWidget(m_refresh);
    m_close = new PillButton(QStringLiteral("Cerrar"), ui::Color::brand(), false, false, header);
    // Leaves the same way as the Escape key does in a QDialog.
    connect(m_close, &QAbstractButton::clicked, this, &QDialog::reject);
    row->addWidget(m_close);
    return header;
}

QWidget *CallTranscriptsView::buildListColumn()
{
    // Pages go in as spinner 0, list 1 and placeholder 2. updateList() picks one by casting
    // ListState to int, so this order and the enum's values must change together.
    m_listStack = new QStackedWidget(this);
    m_listStack->setFixedWidth(280);
    auto *spinner = new QWidget(m_listStack);
    auto *spinBox = new QVBoxLayout(spinner);
    spinBox->addStretch(1);
    spinBox->addWidget(new LoadingView(QString(), spinner), 0, Qt::AlignHCenter);
    spinBox->addStretch(1);
    m_listStack->addWidget(spinner);

    // Names and time are handed over as functions, so the list model can ask for current values
    // instead of holding a snapshot. The clock is captured by reference and must outlive the list
    // model.
    m_listModel = new CallTranscriptsListModel(
        *m_model, [this] { return names(); },
        [&clock = required(m_services.clock, "CallTranscriptsView: clock")] { return clock.now(); }, this);
    m_list = new QListView(m_listStack);
    // A view takes ownership of neither its model nor its delegate: the dialog is the parent of
    // the first, the list of the second.
    m_list->setModel(m_listModel);
    m_list->setItemDelegate(new TranscriptRowDelegate(m_list));
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setMouseTracking(true);
    // Hover events on the viewport let a row be painted with State_MouseOver, which the delegate
    // turns into its wash.
    m_list->viewport()->setAttribute(Qt::WA_Hover);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setAccessibleName(QStringLiteral("Transcripciones"));
    QPalette pal = m_list->palette();
    pal.setColor(QPalette::Base, ui::Color::surface());
    m_list->setPalette(pal);
    // Has to follow setModel(), which gives the view a new selection model; a connection made
    // earlier would listen to the old one. currentChanged covers the keyboard as well as the
    // mouse.
    connect(m_list->selectionModel(), &QItemSelectionModel::currentChanged, this, [this](const QModelIndex &current) {
        // Clicking where there is no row keeps the selection.
        if (!current.isValid())
            return;
        const qint64 id = current.data(CallTranscriptsListModel::IdRole).toLongLong();
        // When updateList() moves the current row to match the model, the ids are already equal
        // and the round trip ends here.
        if (m_model->selectedId() != id)
            m_model->select(id);
    });
    m_listStack->addWidget(m_list);

    auto *placeholder = new QWidget(m_listStack);
    auto *box = new QVBoxLayout(placeholder);
    box->setContentsMargins(ui::margins(ui::Space::s20));
    box->setSpacing(ui::Space::s10);
    box->addStretch(1);
    box->addWidget(new SymbolView(QStringLiteral("waveform.badge.magnifyingglass"), ui::Color::textTertiary(),
                                  ui::Size::icon34,
                                  placeholder),
                   0, Qt::AlignHCenter);
    // Empty for now: updateList() chooses between the texts for a failed load and for no
    // transcripts.
    m_placeholderTitle = label(QString(), textFont(ui::FontSize::f13, QFont::DemiBold), ui::Color::textSecondary(),
                               placeholder);
    m_placeholderTitle->setAlignment(Qt::AlignHCenter);
    box->addWidget(m_placeholderTitle);
    auto *hint = label(QStringLiteral("Las transcripciones de llamadas aparecerán aquí"), textFont(ui::FontSize::f11_5),
                       ui::Color::textTertiary(), placeholder);
    hint->setAlignment(Qt::AlignHCenter);
    hint->setWordWrap(true);
    box->addWidget(hint);
    box->addStretch(1);
    m_listStack->addWidget(placeholder);
    return m_listStack;
}

QWidget *CallTranscriptsView::buildDetail()
{
    // Page 0 is the hint, page 1 the conversation; updateDetail() and detailShown() use these
    // numbers directly.
    m_detailStack = new QStackedWidget(this);
    auto *none = label(QStringLiteral("Selecciona una transcripción"), textFont(ui::FontSize::f13),
                       ui::Color::textTertiary(),
                       m_detailStack);
    none->setAlignment(Qt::AlignCenter);
    none->setAutoFillBackground(true);
    QPalette bg = none->palette();
    bg.setColor(QPalette::Window, ui::Color::appBackground());
    none->setPalette(bg);
    m_detailStack->addWidget(none);

    auto *detail = new QWidget(m_detailStack);
    auto *column = new QVBoxLayout(detail);
    column->setContentsMargins({});
    column->setSpacing(ui::Space::none);
    auto *info = new QWidget(detail);
    auto *bar = new QHBoxLayout(info);
    bar->setContentsMargins(ui::margins(ui::Space::s16, ui::Space::s10));
    bar->setSpacing(ui::Space::s8);
    bar->addWidget(new SymbolView(QStringLiteral("phone.fill"), ui::Color::textSecondary(), ui::Size::icon11, info));
    m_phone = label(QString(), textFont(ui::FontSize::f12), ui::Color::textSecondary(), info);
    // Lets the number be marked and copied with the mouse.
    m_phone->setTextInteractionFlags(Qt::TextSelectableByMouse);
    bar->addWidget(m_phone);
    m_dot = label(QStringLiteral("·"), textFont(ui::FontSize::f12), ui::Color::textSecondary(), info);
    bar->addWidget(m_dot);
    m_date = label(QString(), textFont(ui::FontSize::f12), ui::Color::textSecondary(), info);
    bar->addWidget(m_date);
    bar->addStretch(1);
    m_call = new PillButton(QStringLiteral("Llamar"), ui::Color::success(), true, true, info);
    m_call->setSymbol(QStringLiteral("phone.fill"));
    connect(m_call, &QAbstractButton::clicked, this, &CallTranscriptsView::callBack);
    bar->addWidget(m_call);
    column->addWidget(info);
    column->addWidget(ui::hairline(Qt::Horizontal, ui::Color::divider(), detail));

    m_scroll = new QScrollArea(detail);
    m_scroll->setFrameShape(QFrame::NoFrame);
    // The bubbles' widget follows the viewport's width, which wrapping and right alignment depend
    // on. With the horizontal bar off, anything wider could not be scrolled to.
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_bubbles = new QWidget(m_scroll);
    m_bubbles->setAutoFillBackground(true);
    QPalette pal = m_bubbles->palette();
    pal.setColor(QPalette::Window, ui::Color::appBackground());
    m_bubbles->setPalette(pal);
    m_scroll->viewport()->setPalette(pal);
    m_bubbleBox = new QVBoxLayout(m_bubbles);
    m_bubbleBox->setContentsMargins(ui::margins(ui::Space::s16));
    m_bubbleBox->setSpacing(ui::Space::s8);
    // Takes up the spare height so that a few bubbles stay at the top. It must remain the last
    // item: rebuildBubbles() clears down to it and inserts in front of it.
    m_bubbleBox->addStretch(1);
    m_scroll->setWidget(m_bubbles);
    column->addWidget(m_scroll, 1);
    m_detailStack->addWidget(detail);
    return m_detailStack;
}

void CallTranscriptsView::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Loading waits for the first show, so a dialog that is built but never shown asks for
    // nothing. Showing it again does not reload; the refresh button does.
    if (!m_started) {
        m_started = true;
        m_model->load();
    }
}

CallTranscriptsView::ListState CallTranscriptsView::listState() const
{
    // The spinner is only for loading with nothing to show yet. A refresh with 12 transcripts on
    // hand falls through to the list, so the rows do not vanish while it runs.
    if (m_model->isLoading() && m_model->transcripts().isEmpty())
        return ListState::loading;
    if (!m_model->transcripts().isEmpty())
        return ListState::list;
    return ListState::placeholder;
}

QString CallTranscriptsView::placeholderTitle() const
{
    return m_placeholderTitle->text();
}

bool CallTranscriptsView::detailShown() const
{
    return m_detailStack->currentIndex() == 1;
}

void CallTranscriptsView::updateList()
{
    // Set in every state, though it can only be seen on the placeholder page.
    m_placeholderTitle->setText(m_model->loadFailed() ? QStringLiteral("No se pudieron cargar")
                                                      : QStringLiteral("No hay transcripciones"));
    m_listStack->setCurrentIndex(int(listState()));
    // The keyboard goes to the list once it is there, not to the header's first button.
    if (listState() == ListState::list && !m_listFocused && isVisible()) {
        // Done once per dialog, so a later refresh does not take the focus from where the user has
        // put it. While the dialog is hidden the flag stays unset and the chance is kept for a
        // later update.
        m_listFocused = true;
        m_list->setFocus(Qt::OtherFocusReason);
    }
    // Carries the model's selection over to the view, for instance after a reload or when the
    // model itself chose the transcript.
    if (const auto id = m_model->selectedId()) {
        const int row = m_listModel->rowOf(*id);
        const QModelIndex index = m_listModel->index(row);
        // A negative row means the id is not in the list, and the view is left alone. Current and
        // selected are checked separately because in Qt an index can be current without being
        // selected.
        if (row >= 0 && (m_list->currentIndex() != index || !m_list->selectionModel()->isSelected(index)))
            m_list->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
    }
}

void CallTranscriptsView::updateDetail()
{
    const auto conversation = m_model->selectedConversation();
    m_detailStack->setCurrentIndex(conversation ? 1 : 0);
    // The widgets of the hidden page keep their old contents, which are overwritten before that
    // page is shown with another conversation's data.
    if (!conversation)
        return;
    // Without a phone there is nothing to show or dial, so number and button disappear together;
    // callBack() tests for the same thing.
    const bool hasPhone = conversation->contactPhone.has_value();
    m_phone->setVisible(hasPhone);
    m_phone->setText(conversation->contactPhone.value_or(QString()));
    m_date->setText(transcripts::infoDate(conversation->createdAt));
    m_call->setVisible(hasPhone);
    // selectedIdChanged is connected to this method alone, so the list learns of the new selection
    // from here.
    updateList();
}

void CallTranscriptsView::rebuildBubbles()
{
    // Everything but the closing stretch goes.
    while (m_bubbleBox->count() > 1) {
        QLayoutItem *item = m_bubbleBox->takeAt(0);
        // Deleting a layout item does not delete its widget, so the widget is disposed of
        // separately. deleteLater() waits for the event loop, in case the widget is still handling
        // an event.
        if (QWidget *w = item->widget())
            w->deleteLater();
        delete item;
    }
    const auto conversation = m_model->selectedConversation();
    // With nothing selected the area simply stays empty.
    if (!conversation)
        return;
    // As in the list, the spinner appears only when there are no messages; those already there are
    // drawn even while loading goes on.
    if (m_model->isLoadingMessages() && m_model->messages().isEmpty()) {
        auto *spinner = new QWidget(m_bubbles);
        auto *box = new QVBoxLayout(spinner);
        box->setContentsMargins(ui::Space::none, ui::Space::s30, ui::Space::none, ui::Space::none);
        box->addWidget(new LoadingView(QString(), spinner), 0, Qt::AlignHCenter);
        m_bubbleBox->insertWidget(0, spinner);
        return;
    }
    // Fetched once and used for every message, so one speaker cannot appear under two names within
    // a single rebuild.
    const QHash<QString, QString> resolved = names();
    int at = 0;
    for (const ConversationMessage &m : m_model->messages()) {
        const bool outgoing = m.isOutgoing();
        auto *row = new QWidget(m_bubbles);
        // bubbleTexts() recognises message rows by this name, which keeps the spinner out of its
        // result.
        row->setObjectName(QStringLiteral("transcriptBubbleRow"));
        auto *line = new QHBoxLayout(row);
        line->setContentsMargins({});
        line->setSpacing(ui::Space::none);
        auto *bubble = new Bubble(outgoing, row);
        auto *inner = new QVBoxLayout(bubble);
        inner->setContentsMargins(ui::Space::s12, ui::Space::s8, ui::Space::s12, ui::Space::s9);
        inner->setSpacing(ui::Space::s3);
        const Qt::Alignment side = outgoing ? Qt::AlignRight : Qt::AlignLeft;
        auto *speaker = label(transcripts::speakerLabel(m, *conversation, resolved),
                              textFont(ui::FontSize::f11, QFont::DemiBold),
                              outgoing ? ui::Hue::blue() : ui::Color::textTertiary(), bubble);
        speaker->setAlignment(side);
        // A message without content still gets its bubble, with speaker and time around an empty
        // text.
        const QString text = m.content.value_or(QString());
        auto *content = label(text, textFont(ui::FontSize::f13_5), ui::Color::textPrimary(), bubble);
        content->setWordWrap(true);
        content->setTextInteractionFlags(Qt::TextSelectableByMouse);
        // A wrapping label asks for little width: give it its text's own
        // width up to the bubble's limit, so short lines stay on one line.
        const int natural = QFontMetrics(content->font()).horizontalAdvance(text) + 2;
        // A text 100 wide gets a minimum of 102 and stays on one line; one 900 wide gets 380 and
        // wraps.
        content->setMinimumWidth(std::min(natural, kBubbleTextWidth));
        auto *time = label(transcripts::chatTime(m.createdAt), textFont(ui::FontSize::f10_5), ui::Color::textTertiary(),
                           bubble);
        time->setAlignment(side);
        inner->addWidget(speaker);
        inner->addWidget(content);
        inner->addWidget(time);
        // The stretch pushes the bubble to its speaker's side, and the fixed gap keeps even a wide
        // one from reaching the opposite edge.
        if (outgoing) {
            line->addSpacing(ui::Space::s60);
            line->addStretch(1);
            line->addWidget(bubble, 0, Qt::AlignBottom);
        } else {
            line->addWidget(bubble, 0, Qt::AlignBottom);
            line->addStretch(1);
            line->addSpacing(ui::Space::s60);
        }
        // The text's limit plus the left and right margins set on the inner layout. If those
        // margins change, this has to follow, or the widest texts no longer fit.
        bubble->setMaximumWidth(kBubbleTextWidth + 2 * ui::Space::s12);
        // Counting up keeps the model's order, with message 0 at index 0 and message 1 at index 1,
        // while the closing stretch moves down behind them.
        m_bubbleBox->insertWidget(at++, row);
    }
}

QStringList CallTranscriptsView::bubbleTexts() const
{
    QStringList out;
    // Goes through the layout and not the widget's children, because rows waiting for
    // deleteLater() are still children but have already left the layout.
    for (int i = 0; i < m_bubbleBox->count(); ++i) {
        const QWidget *row = m_bubbleBox->itemAt(i)->widget();
        // The closing stretch has no widget, so the null test skips it.
        if (!row || row->objectName() != QStringLiteral("transcriptBubbleRow"))
            continue;
        QStringList parts;
        // findChildren() returns the labels in the order they were created, so each entry reads
        // "speaker|content|time". A change of that order in rebuildBubbles() changes this result
        // too.
        for (const QLabel *l : row->findChildren<QLabel *>())
            parts << l->text();
        out << parts.join(u'|');
    }
    return out;
}

void CallTranscriptsView::callBack()
{
    const auto conversation = m_model->selectedConversation();
    // Also covers a direct call with nothing selected, where no button state protects the
    // dereferences below.
    if (!conversation || !conversation->contactPhone)
        return;
    // The name is worked out at the moment of the call, from the matcher's present names, and
    // travels with the number to placeCall.
    const QString name = transcripts::callerName(*conversation, names());
    m_services.placeCall(*conversation->contactPhone, name);
}
