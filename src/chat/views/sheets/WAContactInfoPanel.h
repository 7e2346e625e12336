#pragma once

#include "chat/views/WAChatScreenServices.h"

#include <QWidget>

#include <functional>

class QScrollArea;
class QVBoxLayout;
class SheetHeader;
class WAChatViewModel;
class WAConversationActions;
struct WAWindowStatus;

// The contact's details beside the chat, 300 px wide.
//
// Everything shown is read again from the chat, the marks and the inbox
// whenever one of them changes; the panel keeps nothing of its own.
class WAContactInfoPanel final : public QWidget {
    Q_OBJECT

public:
    static constexpr int panelWidth = 300;

    WAContactInfoPanel(WAChatViewModel &vm, const WAChatScreenServices &services, std::function<void()> onTransfer,
                       std::function<void()> onClose, QWidget *parent = nullptr);

    // The name shown: the address book's, else the conversation's title.
    QString displayName() const;
    // "Abierta", or "Abierta · quedan …" with the hours and minutes left.
    static QString windowStateText(const WAWindowStatus &window);

    // The actions, as the buttons run them.
    WAConversationActions actions() const;
    void call();
    void transfer();
    void toggleMute();
    void archive();
    void close();

    // The detail rows as shown: label and value, in order.
    QList<QPair<QString, QString>> detailRows() const;

    SheetHeader *header() const { return m_header; }

    QSize sizeHint() const override;

Q_SIGNALS:
    // A text for the chat's toast (a refused call).
    void feedback(const QString &text);

private:
    void rebuild();
    QWidget *buildProfile(QWidget *parent);
    QWidget *buildDetails(QWidget *parent);
    QWidget *buildArchive(QWidget *parent);

    WAChatViewModel &m_vm;
    WAChatScreenServices m_services;
    std::function<void()> m_onTransfer;
    std::function<void()> m_onClose;
    SheetHeader *m_header;
    QScrollArea *m_scroll;
    QWidget *m_body = nullptr;
    QList<QPair<QString, QString>> m_rows;
    bool m_rebuildPending = false;
};
