#pragma once

#include "model/OperatorEnums.h"
#include "operator/OperatorService.h"
#include "operator/OwnCall.h"
#include "operator/PaletteRecords.h"

#include <QMap>
#include <QObject>

#include <QCoro/QCoroTask>

#include <chrono>
#include <functional>
#include <optional>

class OperatorConsole;
class SIPManager;

// The operator's own call: the softphone's, else the PBX's call on the own
// extension. Its transfer (blind or through a consultation), parking, end,
// tones sent from the pad, and the notes taken during it. The console owns
// it and lends it its PBX actions and notices. Main thread only.
class OwnCallController final : public QObject {
    Q_OBJECT

public:
    explicit OwnCallController(OperatorConsole &console);

    std::optional<OwnCall> ownCall() const;
    static bool isCurrentPBXCall(const LiveCall &call, PresenceState presence, const OperatorService::NumberIndex &index,
                                 const std::optional<QString> &lastEndedNumber,
                                 const std::optional<QDateTime> &lastEndedAt, const QDateTime &now);
    bool ownSIPCallIsRinging() const;
    bool ownSIPCallInProgress() const;

    // The one transfer of the own call, whichever control asks for it (call
    // bar, transfer sheet, palette, number keys, card menu). False when it was
    // refused at once (no call, the own line, a number that cannot be
    // dialled), which a notice says; a blind transfer of the softphone call
    // is announced once its outcome is known.
    bool transferOwnCall(const QString &to, bool attended);
    // How long a blind transfer may take before it counts as not taken.
    static constexpr std::chrono::seconds blindTransferTimeout{30};
    // The name a notice gives a transfer target: the contact's, else the
    // extension's as every operator notice gives it, else the number as typed.
    static QString targetLabel(const QString &number,
                               const std::function<std::optional<QString>(const QString &)> &contact,
                               const OperatorService *service);
    std::optional<ConsultState> consultState() const;
    const std::optional<ConsultState> &demoConsult() const { return m_demoConsult; }
    void completeConsult();
    void cancelConsult();
    void hangUpOwnCall();
    void parkOwnCall();
    // The transfer palette over the panel, else the transfer sheet.
    void openTransfer();
    bool showTransferSheet() const { return m_showTransferSheet; }
    void setShowTransferSheet(bool show);
    DraggableCall dragPayload(const OwnCall &call) const;

    // Opens or closes the call bar's tone pad; the keys typed then are tones.
    void toggleDTMFPad();
    // The tones sent since the pad opened.
    const QString &dtmfSent() const { return m_dtmfSent; }
    void appendDtmfSent(const QString &key) { setDtmfSent(m_dtmfSent + key); }
    void clearDtmfSent() { setDtmfSent(QString()); }

    // Notes taken during a call, by the peer's number; logged when it ends.
    const QMap<QString, QString> &callNotes() const { return m_callNotes; }
    void setCallNote(const QString &peerNumber, const QString &note);
    void logCallNote(const OwnCall &call);

Q_SIGNALS:
    void dtmfSentChanged();
    void showTransferSheetChanged();
    void demoConsultChanged();
    void callNotesChanged();

private:
    void watchBlindTransfer(SIPManager &phone, const QString &label);
    void setDtmfSent(const QString &sent);
    void setDemoConsult(const std::optional<ConsultState> &consult);
    QCoro::Task<> pbxHangup(QString callId);

    OperatorConsole &m_console;
    QString m_dtmfSent;
    bool m_showTransferSheet = false;
    std::optional<ConsultState> m_demoConsult;
    QMap<QString, QString> m_callNotes;
};
