#pragma once

#include "operator/PanelData.h"

#include <QObject>
#include <QString>

// Holds the built panel the screens and the wallboard observe. A new store
// holds the empty panel (reception, nothing counted).
class PanelStore final : public QObject {
    Q_OBJECT

public:
    explicit PanelStore(QObject *parent = nullptr) : QObject(parent) {}

    const PanelData &panel() const { return m_panel; }
    void setPanel(const PanelData &panel);

Q_SIGNALS:
    void panelChanged();

private:
    PanelData m_panel;
};

// The panel search field's text as typed; the console follows it.
class PanelSearchModel final : public QObject {
    Q_OBJECT

public:
    explicit PanelSearchModel(QObject *parent = nullptr) : QObject(parent) {}

    const QString &text() const { return m_text; }
    void setText(const QString &text);

Q_SIGNALS:
    void textChanged();

private:
    QString m_text;
};
