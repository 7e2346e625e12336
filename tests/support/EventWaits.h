#pragma once

#include <chrono>
#include <functional>

// Waits that end with an event, never after a set time: the loop sleeps until
// something arrives, and the time-out only ends a wait that went wrong.
namespace eventwaits {

// Runs the event loop until `done` holds; false when the time-out came first.
bool runUntil(const std::function<bool()> &done, std::chrono::milliseconds timeout = std::chrono::seconds(10));

// Delivers every event posted before the call: a sentinel posted now is
// delivered after them. False when it never came.
bool deliverPosted(std::chrono::milliseconds timeout = std::chrono::seconds(10));

} // namespace eventwaits
