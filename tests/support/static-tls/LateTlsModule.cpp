// A library with thread-local storage that no program links: the guard's
// own test opens it after start.
thread_local int lateCounter = 0;

extern "C" __attribute__((visibility("default"))) int corvaltoLateTlsTouch()
{
    return ++lateCounter;
}
