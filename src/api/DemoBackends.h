#pragma once

#include <QByteArray>
#include <QJsonObject>

#include <optional>

class APIEndpoint;

// The simulated servers behind the demo router. The demo layer implements
// this; the composition root hands it to DemoMode, so the router never
// includes the layer above it. Safe to call from any thread.
class DemoBackends {
public:
    virtual ~DemoBackends() = default;

    // The conversation simulation, asked before anything else; nothing when
    // the request is not one of its own.
    virtual std::optional<QByteArray> conversations(const APIEndpoint &endpoint,
                                                    const std::optional<QJsonObject> &body) = 0;
    // Whether the answer to the request is quick to make (no media, no lock
    // another request may hold for long), so the asking thread makes it
    // itself instead of handing it to the worker.
    virtual bool answersAtOnce(const APIEndpoint &endpoint) const
    {
        Q_UNUSED(endpoint);
        return false;
    }
    // The PBX simulation, asked after the canned contacts, user and history.
    virtual std::optional<QByteArray> pbx(const APIEndpoint &endpoint, const std::optional<QJsonObject> &body) = 0;
    // Returns the conversation simulation to its seeded inbox (a new user).
    virtual void reseedConversations() = 0;
};
