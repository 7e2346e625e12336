/*
 * Awaits one fetch capped at remoteDataLimit and passes its data or error on unchanged.
 */
#include "chat/platform/WARemoteData.h"

QCoro::Task<std::expected<RemoteData, RemoteFetchError>> fetchRemoteData(RemoteImages &loader, QUrl url)
{
    auto fetching = loader.fetch(std::move(url), remoteDataLimit);
    std::expected<RemoteData, RemoteFetchError> result = co_await fetching;
    co_return result;
}
