#pragma once

#include "chat/data/WATemplate.h"
#include "chat/views/WAChatScreenServices.h"

#include <QDialog>
#include <QMap>

#include <functional>
#include <optional>

class PillButton;
class QAbstractButton;
class PlainButton;
class QLineEdit;
class QStackedWidget;
class QVBoxLayout;
class SheetHeader;
class WAChatViewModel;
class WATemplatePreview;

// The sheet that sends an approved template, with its variables filled in.
//
// The list comes from the chat (loaded once per chat); a click on a
// template opens its form with a live preview. "Enviar plantilla" (or
// Return) sends it once every variable has a value and closes; "Cancelar"
// (or Escape) closes without sending. Either way onDone tells the opener,
// which closes the sheet.
class WATemplatePicker final : public QDialog {
    Q_OBJECT

public:
    static constexpr int sheetWidth = 540;
    static constexpr int sheetHeight = 500;

    WATemplatePicker(WAChatViewModel &vm, const WAChatScreenServices &services, std::function<void()> onDone,
                     QWidget *parent = nullptr);

    const std::optional<WATemplate> &selected() const { return m_selected; }
    const QMap<QString, QString> &values() const { return m_values; }
    // A template is chosen and every variable has a value that is not blank.
    bool canSend() const;
    // The chosen template's body with the typed values in place.
    QString filledBody() const;

    // The actions, as buttons and keys run them.
    void select(const WATemplate &templ);
    void back();
    void send();
    void cancel();

    // What the content area shows now.
    enum class Content { form, loading, list, empty };
    Content content() const;
    QLineEdit *variableField(const QString &name) const;
    PillButton *sendButton() const { return m_send; }
    PillButton *cancelButton() const { return m_cancel; }
    PlainButton *backButton() const { return m_back; }
    SheetHeader *header() const { return m_header; }
    // The list's row of a template, by its position.
    QAbstractButton *templateRow(int index) const;

    // "1 variable", "2 variables"; empty without variables.
    static QString variableCount(qsizetype count);

public Q_SLOTS:
    void reject() override;

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void finish(int result);
    void refresh();
    void rebuildList();
    void rebuildForm();
    void updateFooter();
    QString contactName() const;

    WAChatViewModel &m_vm;
    WAChatScreenServices m_services;
    std::function<void()> m_onDone;
    std::optional<WATemplate> m_selected;
    QMap<QString, QString> m_values;
    std::optional<QString> m_focusedVariable;

    SheetHeader *m_header;
    PlainButton *m_back;
    QStackedWidget *m_stack;
    QWidget *m_formPage;
    QWidget *m_loadingPage;
    QWidget *m_listPage;
    QWidget *m_emptyPage;
    QVBoxLayout *m_listLayout;
    QVBoxLayout *m_formLayout;
    WATemplatePreview *m_preview = nullptr;
    QWidget *m_windowNotice;
    PillButton *m_cancel;
    PillButton *m_send;
    bool m_loadStarted = false;
    bool m_done = false;
};
