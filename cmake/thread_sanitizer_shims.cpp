// Compiled into every program of a ThreadSanitizer build (see CMakeLists.txt,
// scripts/test-threads.sh). Qt is not built with the sanitizer, so it cannot
// see how Qt synchronises its own threads. Two replacements of Qt-facing
// functions keep Qt's own ways apart from the checks of this program's code.
#if defined(__has_feature)
#if __has_feature(thread_sanitizer)

#include <QThreadPool>

#include <sched.h>
#include <sys/types.h>

#include <cstdarg>

// Starting a child process. Qt starts one (QProcess) the way vfork does:
// glibc's clone() with CLONE_VM | CLONE_VFORK, the child running in the
// parent's memory until it executes the program. The ThreadSanitizer runtime
// of Clang 14 intercepts clone() as a fork: the child re-attaches the
// sanitizer state of the calling thread, which it shares with the parent, so
// the parent's own re-attach then fails the runtime's check
// "((!thr->slot)) != (0)" and the runtime ends the whole process at once
// (with TSAN_OPTIONS' exit code, without the test summary).
//
// The runtime's interceptor is a weak symbol; this definition takes its
// place, drops CLONE_VM and CLONE_VFORK (the child gets a copy of the memory,
// as after fork(), which QProcess supports as well: a failed exec reaches the
// parent through a pipe) and hands the call on to the interceptor, which then
// follows the fork as it was made for.
extern "C" int __interceptor_clone(int (*fn)(void*), void* stack, int flags, void* arg, pid_t* parent_tid,
                                   void* tls, pid_t* child_tid);

extern "C" int clone(int (*fn)(void*), void* stack, int flags, void* arg, ...) noexcept {
    va_list rest;
    va_start(rest, arg);
    pid_t* parent_tid = va_arg(rest, pid_t*);
    void* tls = va_arg(rest, void*);
    pid_t* child_tid = va_arg(rest, pid_t*);
    va_end(rest);
    if ((flags & CLONE_VM) && (flags & CLONE_VFORK)) flags &= ~(CLONE_VM | CLONE_VFORK);
    return __interceptor_clone(fn, stack, flags, arg, parent_tid, tls, child_tid);
}

// Qt's global thread pool. This program hands no work to it; Qt Gui does:
// it splits large image conversions, scalings and fills into parts for the
// pool's threads and waits for them on a semaphore the sanitizer cannot see,
// so every buffer Qt allocates for a part on one thread and frees on another
// would be reported as a race (with the caller of the painting or rendering
// on the stack). Without a pool (Qt tests for none, as at shut-down) Qt does
// that work on the calling thread; the program's own threads stay checked.
QThreadPool* QThreadPool::globalInstance() { return nullptr; }

#endif
#endif
