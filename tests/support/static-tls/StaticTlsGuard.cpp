#include "StaticTlsGuard.h"

#include <dlfcn.h>
#include <link.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <mutex>

namespace statictls {
namespace {

// Where this thread's static block lies: below the thread pointer, as
// large as the C library says (its private call, which the sanitizers use
// too). A library's block elsewhere, or not made yet, is a dynamic one.
bool inStaticBlock(const dl_phdr_info *info)
{
#if defined(__x86_64__)
    using StaticInfo = void (*)(size_t *, size_t *);
    static const auto staticInfo = reinterpret_cast<StaticInfo>(dlsym(RTLD_DEFAULT, "_dl_get_tls_static_info"));
    if (!staticInfo)
        return true;
    size_t size = 0;
    size_t align = 0;
    staticInfo(&size, &align);
    uintptr_t pointer = 0;
    asm("mov %%fs:0, %0" : "=r"(pointer));
    const auto data = reinterpret_cast<uintptr_t>(info->dlpi_tls_data);
    return data != 0 && data < pointer && data >= pointer - size;
#else
    (void)info;
    return true;
#endif
}

std::string nameOf(const dl_phdr_info *info)
{
    return info->dlpi_name && *info->dlpi_name ? info->dlpi_name : "(the program)";
}

// Every late one ever seen: a library closed again before exit leaves its
// storage in the checker's tables all the same.
std::vector<std::string> &lateSeen()
{
    static auto *names = new std::vector<std::string>;
    return *names;
}

std::mutex &lateSeenLock()
{
    static auto *lock = new std::mutex;
    return *lock;
}

template <typename Visit>
void forEachModuleWithTls(Visit visit)
{
    dl_iterate_phdr(
        [](dl_phdr_info *info, size_t, void *data) {
            if (info->dlpi_tls_modid != 0)
                (*static_cast<Visit *>(data))(info);
            return 0;
        },
        &visit);
}

__attribute__((constructor)) void checkAtExit()
{
    // Programs other than the tests (the probes, the stand-ins, the
    // application run by a test) have no place to fail, so they leave a
    // report for the test script. The leak check runs after every handler.
    std::atexit([] { report(); });
}

void noteLateModules()
{
    const std::lock_guard lock(lateSeenLock());
    forEachModuleWithTls([](const dl_phdr_info *info) {
        const std::string name = nameOf(info);
        std::vector<std::string> &late = lateSeen();
        if (!inStaticBlock(info) && std::find(late.begin(), late.end(), name) == late.end())
            late.push_back(name);
    });
}

} // namespace

std::vector<std::string> lateModules()
{
    noteLateModules();
    const std::lock_guard lock(lateSeenLock());
    return lateSeen();
}

bool report()
{
    static bool reported = false;
    const std::vector<std::string> late = lateModules();
    if (late.empty() || reported)
        return !late.empty();
    reported = true;

    std::string text = "Static TLS guard: this program loaded thread-local storage after start, which "
                       "GCC 12's leak checker misreads at exit (its tracer crashes). Add each library "
                       "to a CORVALTO_SANITIZER_STATIC_TLS list in cmake/CorvaltoSanitizers.cmake:\n";
    for (const std::string &name : late)
        text += "  " + name + "\n";
    std::fputs(text.c_str(), stderr);

    if (const char *folder = std::getenv("CORVALTO_TEST_REPORTS"); folder && *folder) {
        char exe[4096] = {};
        const ssize_t length = ::readlink("/proc/self/exe", exe, sizeof exe - 1);
        std::string base = length > 0 ? std::string(exe, size_t(length)) : std::string("program");
        base = base.substr(base.find_last_of('/') + 1);
        const std::string path = std::string(folder) + "/static-tls." + base + "." + std::to_string(::getpid());
        if (FILE *file = std::fopen(path.c_str(), "w")) {
            std::fputs(text.c_str(), file);
            std::fclose(file);
        }
    }
    return true;
}

} // namespace statictls

// Sees each library as it is opened, before anything can close it again;
// the sanitizer's own dlopen (or the C library's) does the work.
extern "C" void *dlopen(const char *file, int mode)
{
    using Open = void *(*)(const char *, int);
    static const Open next = reinterpret_cast<Open>(dlsym(RTLD_NEXT, "dlopen"));
    void *handle = next(file, mode);
    if (handle)
        statictls::noteLateModules();
    return handle;
}
