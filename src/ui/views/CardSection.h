#pragma once

#include <QWidget>

#include <optional>

class CardFrame;
class QLabel;
class QVBoxLayout;
class SectionHeader;

// A titled white card grouping rows, with an optional footnote below.
class CardSection final : public QWidget {
    Q_OBJECT
public:
    explicit CardSection(const std::optional<QString> &title = std::nullopt,
                         const std::optional<QString> &footer = std::nullopt, QWidget *parent = nullptr);

    // Rows go here, top to bottom, without spacing.
    void addRow(QWidget *row);
    // Adds a divider (inset 58) before every row but the first.
    void addRows(const QList<QWidget *> &rows);

    SectionHeader *header() const { return m_header; }
    QLabel *footer() const { return m_footer; }
    CardFrame *card() const { return m_card; }

private:
    SectionHeader *m_header = nullptr;
    CardFrame *m_card;
    QLabel *m_footer = nullptr;
};
