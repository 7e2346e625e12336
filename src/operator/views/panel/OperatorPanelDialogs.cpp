/*
 * Builds a window-modal question with one text field and lets the caller add its buttons and their
 * actions. A click runs the button's action first and closes the dialog afterwards, so the action
 * can still read the field. The dialog deletes itself once closed, so a pointer kept to it must be
 * able to notice that.
 */
#include "operator/views/panel/OperatorPanelDialogs.h"

#include "operator/views/OperatorViewKit.h"
#include "ui/Metrics.h"
#include "ui/Theme.h"
#include "ui/views/PillButton.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

PanelTextDialog::PanelTextDialog(const QString &title, const QString &message, const QString &placeholder,
                                 QWidget *parent)
    : QDialog(parent)
    , m_title(opview::makeLabel(title, ui::Font::semibold14(), ui::Color::textPrimary(), this))
    , m_message(opview::makeLabel(message, ui::Font::regular12(), ui::Color::textSecondary(), this))
    , m_field(new QLineEdit(this))
    , m_buttons(new QHBoxLayout)
{
    setWindowTitle(title);
    setWindowModality(Qt::WindowModal);
    setAttribute(Qt::WA_DeleteOnClose);
    setFixedWidth(ui::Size::sheetWidth);
    QPalette pal = palette();
    // The window colour is painted only because autoFillBackground is switched on below.
    pal.setColor(QPalette::Window, ui::Color::surface());
    setPalette(pal);
    setAutoFillBackground(true);

    m_title->setWordWrap(true);
    m_message->setWordWrap(true);
    m_field->setPlaceholderText(placeholder);
    m_field->setFont(ui::Font::regular13());
    m_field->setMinimumHeight(ui::Size::fieldHeight);
    m_field->setStyleSheet(QStringLiteral("QLineEdit { background: %1; border: 1px solid %2; border-radius: 8px; "
                                          "padding: 4px 10px; color: %3; } QLineEdit:focus { border: 1.5px solid %4; }")
                               .arg(ui::Color::surfaceMuted().name(), ui::Color::border().name(),
                                    ui::Color::textPrimary().name(), ui::Color::brand().name()));

    auto *v = new QVBoxLayout(this);
    v->setContentsMargins(ui::Space::s20, ui::Space::s18, ui::Space::s20, ui::Space::s16);
    v->setSpacing(ui::Space::s8);
    v->addWidget(m_title);
    v->addWidget(m_message);
    v->addSpacing(ui::Space::s4);
    v->addWidget(m_field);
    v->addSpacing(ui::Space::s8);
    m_buttons->setSpacing(ui::Space::s8);
    // The stretch comes before the buttons and pushes them to the trailing edge.
    m_buttons->addStretch(1);
    v->addLayout(m_buttons);
}

QString PanelTextDialog::title() const
{
    return m_title->text();
}

QString PanelTextDialog::message() const
{
    return m_message->text();
}

PillButton *PanelTextDialog::addButton(const QString &text, Role role, std::function<void()> action, bool isDefault)
{
    const QColor tint = role == Role::destructive ? ui::Color::alert()
                        : role == Role::cancel    ? ui::Color::textSecondary()
                                                  : ui::Color::brand();
    auto *b = new PillButton(text, tint, isDefault, false, this);
    // The object name is what button() searches for, so two buttons of one dialog need different
    // texts.
    b->setObjectName(text);
    b->setFocusPolicy(Qt::StrongFocus);
    // An empty action is allowed and the button then just closes. Cancel ends in reject(); the
    // normal and destructive roles both end in accept().
    connect(b, &QAbstractButton::clicked, this, [this, role, action = std::move(action)] {
        if (action)
            action();
        if (role == Role::cancel)
            reject();
        else
            accept();
    });
    // Return goes through click(), so it takes the same path as the mouse. A dialog should have
    // one default button: each one added this way would answer Return.
    if (isDefault)
        connect(m_field, &QLineEdit::returnPressed, b, &QAbstractButton::click);
    m_buttons->addWidget(b);
    return b;
}

PillButton *PanelTextDialog::button(const QString &text) const
{
    return findChild<PillButton *>(text);
}
