#pragma once

#include <QList>
#include <QString>
#include <QWidget>

class QVBoxLayout;

// The keyboard-shortcuts sheet over the whole window: a dimmed backdrop
// (a click on it closes the sheet) and a card with the fixed shortcut table
// in two columns.
class ShortcutsSheet final : public QWidget {
    Q_OBJECT

public:
    struct Row {
        QString keys;
        QString description;
    };
    struct Group {
        QString title;
        QList<Row> rows;
    };

    // The table, in its order of groups and rows.
    static QList<Group> groups();

    explicit ShortcutsSheet(QWidget *parent = nullptr);

    QWidget *card() const { return m_card; }

Q_SIGNALS:
    // The backdrop or the close button was clicked.
    void closeRequested();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    QWidget *groupBlock(const Group &group, QWidget *parent);
    void placeCard();
    void setCompact(bool compact);

    QWidget *m_card;
    QVBoxLayout *m_content = nullptr;
    QList<QVBoxLayout *> m_columns;
    QList<QVBoxLayout *> m_blocks;
    // As wide as the widest key cap, in the words this desktop names keys.
    int m_keyColumn = 0;
    bool m_compact = false;
};
