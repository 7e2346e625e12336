#pragma once

#include "ui/Metrics.h"

#include <QAbstractButton>

class Spinner;

// "Guardar cambios", the last item of every tab of the extension settings
// sheet: full width, 44 high, on the brand gradient. While a save runs it
// shows a spinner instead of its check mark and takes no clicks.
class ExtensionSettingsSaveButton final : public QAbstractButton {
    Q_OBJECT

public:
    explicit ExtensionSettingsSaveButton(QWidget *parent = nullptr);

    void setBusy(bool busy);
    bool isBusy() const { return m_busy; }

    QSize sizeHint() const override { return {240, ui::Size::rowHeight}; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void placeSpinner();

    bool m_busy = false;
    Spinner *m_spinner;
};
