#pragma once

// What a token renewal came to, and so whether the caller's repeat is worth it.
enum class [[nodiscard]] TokenRefreshOutcome {
    refreshed, // a new bearer token is stored: repeat the failed request
    revoked,   // the device was taken away and is already unlinked: stop
    rejected,  // the refresh token was refused (4xx) or none is stored
    failed,    // no verdict (network, unreadable reply, paused, unlinked meanwhile)
};
