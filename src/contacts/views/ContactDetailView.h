#pragma once

#include "model/Contact.h"

#include <QUrl>
#include <QWidget>

#include <functional>
#include <optional>

class CardSection;
class Notices;
class PillButton;
class QScrollArea;
class RemoteImages;

// What the detail pane does with a contact: call, copy, write. The defaults
// place calls through `call` and reach the clipboard and the desktop's mail
// client.
struct ContactActions {
    std::function<void(const QString &number, const QString &name)> call;
    std::function<void(const QString &number)> copy;
    // Whether the desktop took the address.
    std::function<bool(const QUrl &url)> openURL;
    // A short word after an action: what was done, or why it failed.
    std::function<void(const QString &text, bool failed)> tell;

    // `notices`: where `tell` posts; null: nowhere.
    static ContactActions defaults(std::function<void(const QString &number, const QString &name)> call,
                                   Notices *notices = nullptr);
};

// One PBX contact in the right-hand pane: header card with avatar, name,
// company and quick actions, then phones, data and notes. Shows the copy it
// was made with; a new selection makes a new view.
class ContactDetailView final : public QWidget {
    Q_OBJECT

public:
    // The avatar's picture comes from `images`.
    ContactDetailView(const Contact &contact, ContactActions actions, RemoteImages &images, QWidget *parent = nullptr);

    const Contact &contact() const { return m_contact; }

    // A mailto URL with the address encoded as one recipient: "?" and "&"
    // in it cannot start parameters. Nothing when no URL can be made.
    static std::optional<QUrl> mailURL(const QString &address);

    void call(const QString &number);
    void copy(const QString &number);
    void mail(const QString &address);

    // Present only when the contact has what they act on.
    PillButton *callButton() const { return m_callButton; }
    PillButton *copyButton() const { return m_copyButton; }
    PillButton *emailButton() const { return m_emailButton; }
    CardSection *phonesCard() const { return m_phones; }
    CardSection *dataCard() const { return m_data; }
    CardSection *notesCard() const { return m_notes; }
    QScrollArea *scrollArea() const { return m_scroll; }

private:
    QWidget *buildHeader();
    void buildPhones(QWidget *column);
    void buildData(QWidget *column);
    void buildNotes(QWidget *column);

    Contact m_contact;
    ContactActions m_actions;
    RemoteImages &m_images;
    QScrollArea *m_scroll = nullptr;
    PillButton *m_callButton = nullptr;
    PillButton *m_copyButton = nullptr;
    PillButton *m_emailButton = nullptr;
    CardSection *m_phones = nullptr;
    CardSection *m_data = nullptr;
    CardSection *m_notes = nullptr;
};
