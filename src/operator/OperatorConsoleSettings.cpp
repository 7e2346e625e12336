#include "operator/OperatorConsoleSettings.h"

#include "model/JsonReaders.h"

Decoded<OperatorAlertSettings> OperatorAlertSettings::fromJson(const QJsonValue &value)
{
    if (!value.isObject())
        return std::unexpected(DecodingError{{}, QStringLiteral("los avisos no son un objeto")});
    const QJsonObject o = value.toObject();
    OperatorAlertSettings s;
    for (auto [key, field] : {std::pair{"ringWarnSeconds", &s.ringWarnSeconds},
                              std::pair{"ringCriticalSeconds", &s.ringCriticalSeconds},
                              std::pair{"queueAlertWaitSeconds", &s.queueAlertWaitSeconds},
                              std::pair{"queueAlertWaitingCalls", &s.queueAlertWaitingCalls},
                              std::pair{"slaTargetPercent", &s.slaTargetPercent}}) {
        if (const auto n = exactInteger(o.value(QLatin1StringView(key))))
            *field = *n;
    }
    if (const QJsonValue sound = o.value(QLatin1StringView("queueAlertSound")); sound.isBool())
        s.queueAlertSound = sound.toBool();
    return s;
}

QJsonObject OperatorAlertSettings::toJson() const
{
    return QJsonObject{{QStringLiteral("ringWarnSeconds"), ringWarnSeconds},
                       {QStringLiteral("ringCriticalSeconds"), ringCriticalSeconds},
                       {QStringLiteral("queueAlertWaitSeconds"), queueAlertWaitSeconds},
                       {QStringLiteral("queueAlertWaitingCalls"), queueAlertWaitingCalls},
                       {QStringLiteral("slaTargetPercent"), slaTargetPercent},
                       {QStringLiteral("queueAlertSound"), queueAlertSound}};
}

QString rawValue(ConsoleExperience experience)
{
    return experience == ConsoleExperience::reception ? QStringLiteral("reception") : QStringLiteral("switchboard");
}

std::optional<ConsoleExperience> consoleExperienceFromRawValue(const QString &raw)
{
    for (ConsoleExperience e : allConsoleExperiences) {
        if (rawValue(e) == raw)
            return e;
    }
    return std::nullopt;
}
