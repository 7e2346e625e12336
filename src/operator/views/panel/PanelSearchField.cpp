/*
 * Keeps a line edit and the search model in step in both directions. Typing writes to the model,
 * and the model's textChanged comes back through follow(), which also switches between the clear
 * button and the shortcut hint. The clear button and Escape change only the model and leave the
 * edit to be updated by that same route. Focus, Escape and resizing all happen on the inner edit,
 * so an event filter catches them there, while the box and its focus outline are painted by the
 * outer widget.
 */
#include "operator/views/panel/PanelSearchField.h"

#include "operator/OperatorConsole.h"
#include "operator/PanelStore.h"
#include "ui/Metrics.h"
#include "ui/ShellNavigation.h"
#include "ui/Theme.h"
#include "ui/views/PlainButton.h"
#include "ui/views/SymbolView.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>

namespace {
constexpr int kGlyph = ui::Size::icon12;
constexpr int kMinWidth = 220;
constexpr int kMaxWidth = 340;
// The line edit's own margin on each side of its text.
constexpr int kPromptInset = 2;
} // namespace

PanelSearchField::PanelSearchField(PanelSearchModel &search, OperatorConsole *console, QWidget *parent)
    : QWidget(parent)
    , m_search(search)
    , m_edit(new QLineEdit(this))
    , m_clear(PlainButton::withSymbol(QStringLiteral("xmark.circle.fill"), ui::Color::textTertiary(), kGlyph, this))
    , m_hint(new QLabel(QKeySequence(Qt::CTRL | Qt::Key_F).toString(QKeySequence::NativeText), this))
{
    setObjectName(QStringLiteral("panelSearchField"));
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setMinimumWidth(kMinWidth);
    setMaximumWidth(kMaxWidth);
    // Giving focus to the field as a whole lands in the edit.
    setFocusProxy(m_edit);

    m_edit->setFrame(false);
    m_edit->setPlaceholderText(placeholder);
    m_edit->setFont(ui::poppinsFont(QFont::Normal, ui::FontSize::f14));
    m_edit->setAccessibleName(QStringLiteral("Buscar en el panel"));
    QPalette pal = m_edit->palette();
    pal.setColor(QPalette::Base, Qt::transparent);
    pal.setColor(QPalette::Text, ui::Color::textPrimary());
    pal.setColor(QPalette::PlaceholderText, ui::Color::textTertiary());
    m_edit->setPalette(pal);
    m_edit->installEventFilter(this);

    m_clear->setAccessibleName(QStringLiteral("Borrar búsqueda"));
    m_clear->setToolTip(QStringLiteral("Borrar búsqueda"));
    // A click on it must leave the keyboard focus where it was.
    m_clear->setFocusPolicy(Qt::NoFocus);

    QFont hintFont = ui::systemFont(ui::FontSize::f10, QFont::DemiBold);
    m_hint->setFont(hintFont);
    QPalette hp = m_hint->palette();
    hp.setColor(QPalette::WindowText, ui::Color::textTertiary());
    m_hint->setPalette(hp);
    m_hint->setToolTip(QStringLiteral("Buscar en el panel"));

    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(ui::margins(ui::Space::s10, ui::Space::s7));
    row->setSpacing(ui::Space::s6);
    auto *glass = new SymbolView(QStringLiteral("magnifyingglass"), ui::Color::textTertiary(), kGlyph, this);
    row->addWidget(glass, 0, Qt::AlignVCenter);
    row->addWidget(m_edit, 1);
    row->addWidget(m_clear, 0, Qt::AlignVCenter);
    row->addWidget(m_hint, 0, Qt::AlignVCenter);

    m_edit->setText(m_search.text());
    // textEdited fires for the user's own edits but not for setText, so follow() can fill the edit
    // without writing back to the model.
    connect(m_edit, &QLineEdit::textEdited, this, [this](const QString &t) { m_search.setText(t); });
    connect(&m_search, &PanelSearchModel::textChanged, this, &PanelSearchField::follow);
    connect(m_clear, &QAbstractButton::clicked, this, [this] { m_search.setText(QString()); });
    if (console) {
        connect(&console->navigation(), &ShellNavigation::sectionSearchRequest, this, [this](SidebarItem item) {
            if (item == SidebarItem::panel)
                setFocused(true);
        });
    }
    // Sets the starting visibility of the clear button and the hint, which otherwise changes only
    // when the model's text does.
    follow();
}

void PanelSearchField::follow()
{
    // setText moves the caret to the end. Without this test, a letter typed in the middle of a
    // word would come back from the model and throw the caret out of place.
    if (m_edit->text() != m_search.text())
        m_edit->setText(m_search.text());
    const bool empty = m_search.text().isEmpty();
    m_clear->setVisible(!empty);
    m_hint->setVisible(empty);
}

void PanelSearchField::setFocused(bool focused)
{
    if (focused) {
        // A widget only receives keys while its window is active, so the window comes first.
        window()->activateWindow();
        m_edit->setFocus(Qt::ShortcutFocusReason);
    } else {
        m_edit->clearFocus();
    }
}

QSize PanelSearchField::sizeHint() const
{
    const int h = std::max(QFontMetrics(m_edit->font()).height(), kGlyph) + 14;
    return {kMaxWidth, h};
}

QSize PanelSearchField::minimumSizeHint() const
{
    return {kMinWidth, sizeHint().height()};
}

bool PanelSearchField::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_edit) {
        if (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut) {
            // The outline belongs to this widget, not the edit, so a focus change there has to ask
            // for a repaint here.
            m_focused = m_edit->hasFocus();
            update();
        } else if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape) {
            m_search.setText(QString());
            // Emitted before the focus test, so a listener may move the focus to a place of its
            // choice. Only if the edit still holds it afterwards is it dropped. Returning true
            // keeps Escape from travelling further.
            Q_EMIT keysLeft();
            if (m_edit->hasFocus())
                setFocused(false);
            return true;
        } else if (event->type() == QEvent::Resize) {
            // A short prompt whole rather than the long one cut off.
            const int room = m_edit->contentsRect().width() - 2 * kPromptInset;
            // Measured again at each resize, so the long prompt returns when it fits: with 180 px
            // of room a 230 px prompt gives way to the short one, and at 230 px it is back.
            m_edit->setPlaceholderText(m_edit->fontMetrics().horizontalAdvance(placeholder) <= room ? placeholder
                                                                                                  : shortPlaceholder);
        }
    }
    return QWidget::eventFilter(watched, event);
}

void PanelSearchField::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Half the 1.5 px pen, so the outline is not clipped at the widget's edge.
    const QRectF r = QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75);
    QPainterPath shape;
    shape.addRoundedRect(r, ui::Radius::r9, ui::Radius::r9);
    p.fillPath(shape, ui::Color::surfaceMuted());
    if (m_focused) {
        p.setPen(QPen(ui::withOpacity(ui::Color::brand(), 0.5), 1.5));
        p.drawPath(shape);
    }
}
