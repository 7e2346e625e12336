#pragma once

#include "model/PBXExtension.h"
#include "model/VoipnowSettings.h"
#include "settings/ExtensionSettingsFields.h"

#include <QJsonObject>
#include <QObject>
#include <QString>

#include <QCoro/QCoroTask>

#include <chrono>
#include <functional>
#include <optional>

class APIClient;
class Clock;
class DNDManager;
class KeychainManager;

// The own extension's settings on the PBX for the extension settings sheet:
// found by the provisioned SIP user name, read once per opening, edited in
// four groups and written back group by group, each by its own request when
// the user saves it. A group is written only when its part was read from the
// PBX: a failed or partial read never sends defaults over the stored values.
class ExtensionSettingsViewModel final : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isLoading READ isLoading NOTIFY isLoadingChanged)
    Q_PROPERTY(bool isSaving READ isSaving NOTIFY isSavingChanged)

public:
    static constexpr std::chrono::milliseconds successLifetime{3000};

    // `demoActive`: whether demo mode is on.
    ExtensionSettingsViewModel(KeychainManager &keychain, APIClient &api, DNDManager &dnd, Clock &clock,
                               std::function<bool()> demoActive, QObject *parent = nullptr);

    const std::optional<PBXExtension> &extension_() const { return m_extension; }
    const std::optional<VoipnowSettings> &settings() const { return m_settings; }
    bool isLoading() const { return m_isLoading; }
    bool isSaving() const { return m_isSaving; }
    std::optional<QString> error() const { return m_error; }
    std::optional<QString> successMessage() const { return m_successMessage; }
    // The last load stopped on an error (the sheet offers to retry).
    bool loadFailed() const { return m_loadFailed; }

    const GeneralFields &general() const { return m_general; }
    const VoicemailFields &voicemail() const { return m_voicemail; }
    const RecordingFields &recording() const { return m_recording; }
    const SipFields &sip() const { return m_sip; }
    void setGeneral(const GeneralFields &fields);
    void setVoicemail(const VoicemailFields &fields);
    void setRecording(const RecordingFields &fields);
    void setSip(const SipFields &fields);

    // The group's part came with the last settings read, so saving it
    // writes back edits of real values.
    bool isGroupLoaded(ExtensionSettingsGroup group) const;

    QCoro::Task<> loadExtensionSettings();
    QCoro::Task<> saveGeneral();
    QCoro::Task<> saveVoicemail();
    QCoro::Task<> saveRecording();
    QCoro::Task<> saveSipPreferences();

    // Request bodies. `loaded` is the settings record read from the PBX: a
    // text that held a value there and was emptied is sent empty, so the
    // clearing reaches the PBX.
    static QJsonObject generalBody(const GeneralFields &f);
    static QJsonObject voicemailBody(const VoicemailFields &f, const std::optional<VoicemailSettings> &loaded);
    static QJsonObject recordingBody(const RecordingFields &f);
    static QJsonObject sipBody(const SipFields &f, const std::optional<SIPPreferences> &loaded);
    // An optional sign and decimal digits only, as typed, within 64 bits.
    static std::optional<qint64> wholeNumber(const QString &text);

Q_SIGNALS:
    void extensionChanged();
    void settingsChanged();
    void isLoadingChanged();
    void isSavingChanged();
    void errorChanged();
    void successMessageChanged();
    void generalChanged();
    void voicemailChanged();
    void recordingChanged();
    void sipChanged();

private:
    QString ownNumber() const;
    QCoro::Task<> save(ExtensionSettingsGroup group);
    void fill(const VoipnowSettings &settings);
    void failLoad(const QString &text);
    void setIsLoading(bool value);
    void setIsSaving(bool value);
    void setError(const std::optional<QString> &value);
    void setSuccessMessage(const std::optional<QString> &value);

    KeychainManager &m_keychain;
    // Demo mode keeps no SIP user: its extension is the demo user's short number.
    std::function<bool()> m_demoActive;
    APIClient &m_api;
    DNDManager &m_dnd;
    Clock &m_clock;
    std::optional<PBXExtension> m_extension;
    std::optional<VoipnowSettings> m_settings;
    bool m_isLoading = false;
    bool m_isSaving = false;
    bool m_loadFailed = false;
    std::optional<QString> m_error;
    std::optional<QString> m_successMessage;
    GeneralFields m_general;
    VoicemailFields m_voicemail;
    RecordingFields m_recording;
    SipFields m_sip;
};
