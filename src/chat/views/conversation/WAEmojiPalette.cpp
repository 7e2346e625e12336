/*
 * Builds a pop-up with one button for each entry of a fixed emoji list, laid out row by row. A
 * click closes the pop-up and then passes that button's emoji to the caller's function. The widget
 * deletes itself on closing, so whoever opens it must not keep a plain pointer to it.
 */
#include "chat/views/conversation/WAEmojiPalette.h"

#include "chat/views/conversation/WAConversationStyle.h"
#include "ui/Metrics.h"
#include "ui/views/KitSupport.h"
#include "ui/views/PlainButton.h"

#include <QGridLayout>

namespace {
constexpr int kColumns = 8;
constexpr int kCell = 30;
} // namespace

const QStringList &WAEmojiPalette::emoji()
{
    // Built on the first call and shared by later ones. The order here is the order in the grid.
    static const QStringList list = QStringList{
        QStringLiteral("😀"), QStringLiteral("😂"), QStringLiteral("😊"), QStringLiteral("😍"), QStringLiteral("😉"),
        QStringLiteral("😅"), QStringLiteral("🙂"), QStringLiteral("🤔"), QStringLiteral("😢"), QStringLiteral("😮"),
        QStringLiteral("😎"), QStringLiteral("🙏"), QStringLiteral("👍"), QStringLiteral("👎"), QStringLiteral("👏"),
        QStringLiteral("👋"), QStringLiteral("💪"), QStringLiteral("🤝"), QStringLiteral("❤️"), QStringLiteral("🎉"),
        QStringLiteral("✅"), QStringLiteral("❌"), QStringLiteral("⏰"), QStringLiteral("📅"), QStringLiteral("📞"),
        QStringLiteral("📍"), QStringLiteral("📎"), QStringLiteral("📄"), QStringLiteral("💬"), QStringLiteral("⭐"),
        QStringLiteral("🔥"), QStringLiteral("☀️")};
    return list;
}

WAEmojiPalette::WAEmojiPalette(std::function<void(const QString &)> onPick, QWidget *parent)
    : QFrame(parent, Qt::Popup)
{
    setAttribute(Qt::WA_DeleteOnClose);
    setFrameShape(QFrame::StyledPanel);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, ui::Color::surface());
    setPalette(pal);
    auto *grid = new QGridLayout(this);
    grid->setContentsMargins(ui::margins(ui::Space::s6));
    grid->setSpacing(ui::Space::s2);
    const QFont font = ui::systemFont(ui::FontSize::f18);
    int i = 0;
    for (const QString &e : emoji()) {
        PlainButton *b = PlainButton::withText(e, font, ui::WAPalette::textPrimary(), this);
        b->setFixedSize(kCell, kCell);
        // The emoji itself is the name that assistive tools read out.
        b->setAccessibleName(e);
        ui::FocusRing::install(b, ui::RingShape::roundedRect, ui::Radius::r6);
        ui::HoverHighlight::install(b, ui::Radius::r6, ui::WAPalette::panelFill());
        // The emoji and the function are captured by value, as both must outlive this constructor.
        // Closing first is fine: Qt defers the deletion to the event loop, so the captures still
        // exist when onPick runs.
        connect(b, &QAbstractButton::clicked, this, [this, e, onPick] {
            close();
            if (onPick)
                onPick(e);
        });
        // Row and column come from the running index: entry 10 lands in row 1, column 2, and the
        // 32 entries fill four rows.
        grid->addWidget(b, i / kColumns, i % kColumns);
        m_buttons.append(b);
        ++i;
    }
}
