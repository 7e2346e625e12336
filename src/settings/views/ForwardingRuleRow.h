#pragma once

#include "model/ForwardingRule.h"

#include <QWidget>

class ToggleSwitch;
class IconTile;
class QLabel;

// One forwarding rule in the forwarding screen: its icon tile, title and
// destination line, which open the rule's editor when clicked (or on Return
// or Space), then its switch and a chevron.
class ForwardingRuleRow final : public QWidget {
    Q_OBJECT

public:
    struct Texts {
        QString icon;
        QString rowTitle;
        QString editorTitle;
        QString description;
    };
    static Texts textsFor(ForwardingType type);

    explicit ForwardingRuleRow(const ForwardingRule &rule, QWidget *parent = nullptr);

    ForwardingType type() const { return m_rule.type; }
    ToggleSwitch *enabledSwitch() const { return m_switch; }
    // The destination line as shown: "→ name (20 s)" or the description.
    QString subtitleText() const;

Q_SIGNALS:
    void editRequested(ForwardingType type);
    void enabledToggled(ForwardingType type, bool enabled);

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    ForwardingRule m_rule;
    ToggleSwitch *m_switch;
    QLabel *m_subtitle = nullptr;
};
