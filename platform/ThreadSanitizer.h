#pragma once
// Hand-offs between threads that the thread sanitizer cannot see by itself.
//
// Debian's Qt is not built with the sanitizer: a job handed to Qt's thread
// pool reaches its thread through Qt's own locks and atomics, which the
// sanitizer does not see, so everything the job was given would look like a
// race. The giving thread marks the hand-off (HandOver) and the job, first
// thing on its thread, takes it (TakeOver) on the same address: the sanitizer
// then orders what came before the one before what comes after the other.
// In a build without the sanitizer both are nothing.

#if defined(__SANITIZE_THREAD__)
#define QUORIX_THREAD_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define QUORIX_THREAD_SANITIZER 1
#endif
#endif

#ifdef QUORIX_THREAD_SANITIZER
#include <sanitizer/tsan_interface.h>
#endif

namespace platform {

inline void HandOver(const void* token)
{
#ifdef QUORIX_THREAD_SANITIZER
    __tsan_release(const_cast<void*>(token));
#else
    (void)token;
#endif
}

inline void TakeOver(const void* token)
{
#ifdef QUORIX_THREAD_SANITIZER
    __tsan_acquire(const_cast<void*>(token));
#else
    (void)token;
#endif
}

} // namespace platform
