#pragma once

#include "api/APIClient.h"
#include "api/APIResponse.h"

#include <QDate>
#include <QObject>
#include <QPointer>
#include <QString>

#include <QCoro/QCoroTask>

#include <expected>
#include <functional>
#include <optional>
#include <utility>

class ActivityLogManager;

// The loading flag and the last error a module's view model publishes. Loads
// may overlap: the flag holds while any runs, each start clears the error and
// each failure sets it (and goes to the activity log under "MOD").
class ModuleLoadState final {
public:
    ModuleLoadState(ActivityLogManager &log, std::function<void()> loadingChanged,
                    std::function<void()> errorChanged);

    bool isLoading() const { return m_running > 0; }
    const std::optional<QString> &error() const { return m_error; }

    void begin();
    // `failure` says why the load failed, nothing when it did not; the error
    // then reads `failed` (the lead, "No se pudieron cargar las reservas"),
    // a colon and the reason.
    void end(const QString &failed, const std::optional<QString> &failure);

private:
    ActivityLogManager &m_log;
    std::function<void()> m_loadingChanged;
    std::function<void()> m_errorChanged;
    int m_running = 0;
    std::optional<QString> m_error;
};

namespace modules {

// One read of a module endpoint: the envelope's "data" (nothing when it
// carried none), or why it failed: the client's own text, or the backend's
// message when it answered without success.
template <typename T>
QCoro::Task<std::expected<std::optional<T>, QString>> fetch(APIClient *api, APIEndpoint endpoint)
{
    auto pending = api->request<APIResponse<T>>(std::move(endpoint));
    APIResult<APIResponse<T>> reply = co_await pending;
    std::expected<std::optional<T>, QString> result;
    if (!reply)
        result = std::unexpected(reply.error().errorDescription());
    else if (!reply->success)
        result = std::unexpected(reply->error.value_or(
            reply->message.value_or(QStringLiteral("el servidor no completó la petición"))));
    else
        result = std::move(reply->data);
    co_return result;
}

// One load of `owner`'s, counted in `state`. A result still `current` when it
// arrives goes to `publish`, a failure to the state's error behind `failed`;
// a result overtaken by a newer load is dropped, and once `owner` is gone
// nothing is touched.
template <typename T>
QCoro::Task<> load(QPointer<QObject> owner, ModuleLoadState *state, APIClient *api, APIEndpoint endpoint,
                   QString failed, std::function<bool()> current, std::function<void(std::optional<T>)> publish)
{
    state->begin();
    auto pending = fetch<T>(api, std::move(endpoint));
    std::expected<std::optional<T>, QString> result = co_await pending;
    if (!owner)
        co_return;
    const bool fresh = current();
    if (fresh && result)
        publish(std::move(*result));
    state->end(failed, fresh && !result ? std::optional<QString>(result.error()) : std::nullopt);
}

// Replaces `member` and says whether it changed.
template <typename T>
bool replace(T &member, T value)
{
    if (member == value)
        return false;
    member = std::move(value);
    return true;
}

// What a member holding an endpoint's data takes from a reply: a list reads
// an absent "data" as empty, an optional record as absent.
template <typename Member>
struct DataOf {
    using type = Member;
    static Member from(std::optional<Member> data) { return std::move(data).value_or(Member()); }
};

template <typename Record>
struct DataOf<std::optional<Record>> {
    using type = Record;
    static std::optional<Record> from(std::optional<Record> data) { return data; }
};

// Loads `endpoint` into `owner->*member`, emitting `changed` when the value
// differs; `current` says whether a result is still wanted when it arrives.
template <typename Owner, typename Member>
QCoro::Task<> loadInto(Owner *owner, ModuleLoadState *state, APIClient *api, APIEndpoint endpoint, QString failed,
                       Member Owner::*member, void (Owner::*changed)(), std::function<bool()> current)
{
    using Data = typename DataOf<Member>::type;
    return load<Data>(owner, state, api, std::move(endpoint), std::move(failed), std::move(current),
                      [owner, member, changed](std::optional<Data> data) {
                          if (replace(owner->*member, DataOf<Member>::from(std::move(data))))
                              (owner->*changed)();
                      });
}

// A day as the module endpoints take it.
inline QString dayText(QDate day)
{
    return day.toString(u"yyyy-MM-dd");
}

} // namespace modules
