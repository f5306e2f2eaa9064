#include "cli/InterruptCleanup.h"

#include <limits.h>
#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace {

// Every signal whose default action ends the process, but for the faults that a program's own
// mistake raises (SIGSEGV and the like, which must end it at once) and SIGXFSZ, which the
// programs ignore so that a file-size limit is a failed write. The real-time signals, which
// end the process too, are added from SIGRTMIN to SIGRTMAX.
constexpr int kCleanupSignals[] = {SIGINT,  SIGTERM,   SIGHUP,  SIGQUIT, SIGUSR1,
                                   SIGUSR2, SIGALRM,   SIGPIPE, SIGPOLL, SIGPROF,
                                   SIGXCPU, SIGVTALRM, SIGPWR,  SIGSTKFLT};

// The signals above and the real-time ones.
sigset_t CleanupSignalSet() {
    sigset_t signals;
    sigemptyset(&signals);
    for (const int signalNumber : kCleanupSignals) {
        sigaddset(&signals, signalNumber);
    }
    for (int signalNumber = SIGRTMIN; signalNumber <= SIGRTMAX; ++signalNumber) {
        sigaddset(&signals, signalNumber);
    }
    return signals;
}

enum SlotState : int { kSlotFree = 0, kSlotFilling = 1, kSlotHeld = 2 };

// A path lives in static memory, so that a signal handler can read it whenever it comes: it
// cannot take locks or look at memory that may be freed under it. A handler reads only slots
// in the held state; a slot is written only while it is being filled, which the writing
// thread does with the signals held back.
struct CleanupSlot {
    std::atomic<int> state{kSlotFree};
    char path[PATH_MAX] = {};
};

static_assert(std::atomic<int>::is_always_lock_free, "a signal handler reads the slot states");

CleanupSlot gSlots[kMaxCleanupPaths];

// Async-signal-safe: atomic loads and unlink only.
void RemoveHeldPaths() {
    for (CleanupSlot& slot : gSlots) {
        if (slot.state.load(std::memory_order_acquire) == kSlotHeld) {
            unlink(slot.path);
        }
    }
}

extern "C" void RemoveHeldPathsAndEnd(int signalNumber) {
    RemoveHeldPaths();
    // The signal again, now with its default action: the process ends as if it had never been
    // caught, and whoever waits for it sees the signal.
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    sigaction(signalNumber, &action, nullptr);
    sigset_t unblocked;
    sigemptyset(&unblocked);
    sigaddset(&unblocked, signalNumber);
    pthread_sigmask(SIG_UNBLOCK, &unblocked, nullptr);
    raise(signalNumber);
}

extern "C" void RemoveHeldPathsAtExit() {
    RemoveHeldPaths();
}

void InstallHandlers() {
    struct sigaction action {};
    action.sa_handler = RemoveHeldPathsAndEnd;
    // While one signal removes the files, the others wait: the first one ends the process.
    action.sa_mask = CleanupSignalSet();
    for (int signalNumber = 1; signalNumber < NSIG; ++signalNumber) {
        if (sigismember(&action.sa_mask, signalNumber) != 1) {
            continue;
        }
        struct sigaction previous {};
        if (sigaction(signalNumber, nullptr, &previous) == 0 && previous.sa_handler == SIG_IGN) {
            continue;  // Started under nohup or in the background: the user asked for that.
        }
        sigaction(signalNumber, &action, nullptr);
    }
    std::atexit(RemoveHeldPathsAtExit);
}

// The caller has made sure that the path fits.
void FillSlot(CleanupSlot& slot, const std::string& path) {
    std::memcpy(slot.path, path.c_str(), path.size() + 1);
}

}  // namespace

int AddCleanupPath(const std::string& path) {
    static std::once_flag installed;
    std::call_once(installed, InstallHandlers);
    if (path.size() >= PATH_MAX) {
        errno = ENAMETOOLONG;
        return -1;
    }
    for (int index = 0; index < kMaxCleanupPaths; ++index) {
        CleanupSlot& slot = gSlots[index];
        int expected = kSlotFree;
        if (slot.state.compare_exchange_strong(expected, kSlotFilling, std::memory_order_acquire)) {
            FillSlot(slot, path);
            slot.state.store(kSlotHeld, std::memory_order_release);
            return index;
        }
    }
    errno = EMFILE;
    return -1;
}

bool ChangeCleanupPath(int slot, const std::string& path) {
    if (path.size() >= PATH_MAX) {
        errno = ENAMETOOLONG;
        return false;
    }
    CleanupSlot& held = gSlots[slot];
    held.state.store(kSlotFilling, std::memory_order_relaxed);
    FillSlot(held, path);
    held.state.store(kSlotHeld, std::memory_order_release);
    return true;
}

void ForgetCleanupPath(int slot) {
    if (slot >= 0 && slot < kMaxCleanupPaths) {
        gSlots[slot].state.store(kSlotFree, std::memory_order_release);
    }
}

CleanupSignalsHeld::CleanupSignalsHeld() {
    const sigset_t held = CleanupSignalSet();
    pthread_sigmask(SIG_BLOCK, &held, &previous);
}

CleanupSignalsHeld::~CleanupSignalsHeld() {
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
}
