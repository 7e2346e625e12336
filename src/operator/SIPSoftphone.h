#pragma once

#include "operator/OperatorSoftphone.h"

#include <functional>

class SIPManager;

// The SIP engine as the operator panel's softphone. The engine is asked for
// only when first needed.
class SIPSoftphone final : public OperatorSoftphone {
public:
    explicit SIPSoftphone(std::function<SIPManager &()> engine) : m_engine(std::move(engine)) {}

    QMap<QString, BLFState> blfStates() const override;
    QHash<QString, QDateTime> blfStateChangedAt() const override;
    std::optional<ActiveCall> activeCall() const override;
    void setBLFNumbers(const QStringList &numbers) override;
    void markBLFFree(const QString &number) override;
    QMetaObject::Connection onBLFStatesChanged(QObject *context, std::function<void()> onChange) override;
    QMetaObject::Connection onActiveCallChanged(QObject *context, std::function<void()> onChange) override;

private:
    std::function<SIPManager &()> m_engine;
};
