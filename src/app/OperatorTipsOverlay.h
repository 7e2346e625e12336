#pragma once

#include <QList>
#include <QString>
#include <QWidget>

class OperatorConsole;
class PillButton;
class PlainButton;

// The console's welcome card with its four usage tips, over a dimmed
// backdrop that ignores clicks. Both buttons mark the tips as seen.
class OperatorTipsOverlay final : public QWidget {
    Q_OBJECT

public:
    struct Tip {
        QString icon;
        QString title;
        QString text;
    };
    static QList<Tip> tips();

    explicit OperatorTipsOverlay(OperatorConsole &console, QWidget *parent = nullptr);

    QWidget *card() const { return m_card; }
    PillButton *gotItButton() const { return m_gotIt; }
    PlainButton *allShortcutsButton() const { return m_allShortcuts; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void placeCard();

    OperatorConsole &m_console;
    QWidget *m_card;
    PillButton *m_gotIt;
    PlainButton *m_allShortcuts;
};
