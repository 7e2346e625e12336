#pragma once

#include <QFrame>
#include <QString>

#include <functional>

class PlainButton;

// A small pop-up grid of common emoji in place of the desktop's character
// palette; a choice goes to `onPick` and closes it.
class WAEmojiPalette final : public QFrame {
    Q_OBJECT

public:
    WAEmojiPalette(std::function<void(const QString &)> onPick, QWidget *parent = nullptr);

    static const QStringList &emoji();
    QList<PlainButton *> buttons() const { return m_buttons; }

private:
    QList<PlainButton *> m_buttons;
};
