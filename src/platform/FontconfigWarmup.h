#pragma once

#include <thread>

// Reads the desktop's font configuration (fontconfig's files and the caches
// of the installed fonts) on a thread of its own while the application
// starts: the first use of fonts, which would otherwise do it on the
// window's thread, waits for it instead.
class FontconfigWarmup final {
public:
    FontconfigWarmup();
    ~FontconfigWarmup();

    // Returns once the configuration is read; every later call at once.
    void wait();

    FontconfigWarmup(const FontconfigWarmup &) = delete;
    FontconfigWarmup &operator=(const FontconfigWarmup &) = delete;

private:
    std::thread m_thread;
};
