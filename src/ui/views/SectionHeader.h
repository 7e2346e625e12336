#pragma once

#include <QWidget>

#include <functional>
#include <optional>

class PlainButton;

// The small upper-case title above a group of rows, with an optional
// link-style action at the right.
class SectionHeader final : public QWidget {
    Q_OBJECT
public:
    explicit SectionHeader(const QString &title, const std::optional<QString> &action = std::nullopt,
                           std::function<void()> onAction = {}, QWidget *parent = nullptr);

    QString title() const { return m_title; }
    // As shown: upper case.
    QString shownTitle() const { return m_title.toUpper(); }
    // Only when both the action title and its closure were given.
    PlainButton *actionButton() const { return m_action; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_title;
    PlainButton *m_action = nullptr;
};
