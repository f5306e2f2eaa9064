#pragma once

// The files a run must not leave behind when it is interrupted: every signal whose default
// ends the process (SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE, SIGALRM, SIGUSR1 and the rest,
// the real-time ones too), but for the faults of the program's own mistakes and SIGXFSZ,
// removes every path registered here, then ends the process by the same signal with its
// default action, so that the exit status is the signal's. The end of the process by exit()
// removes them too. The handlers are installed with the first path; a signal that was ignored
// when that happened (nohup) stays ignored.

#include <csignal>
#include <string>

// The most paths registered at once: every page and the descriptor of the largest bake fit.
constexpr int kMaxCleanupPaths = 512;

// Registers a path to remove. Returns its slot, or -1 with errno set when the path is longer
// than a path can be (ENAMETOOLONG) or all slots are taken (EMFILE).
int AddCleanupPath(const std::string& path);

// Gives the slot another path, as a temporary file is renamed into place. Returns false, with
// the slot unchanged and errno ENAMETOOLONG, when the path is too long.
bool ChangeCleanupPath(int slot, const std::string& path);

// Lets go of the slot: the path stays whatever happens next.
void ForgetCleanupPath(int slot);

// Holds those signals back on this thread while alive, so that a file and its slot
// change together: a signal that comes meanwhile is taken at the end of the scope.
struct CleanupSignalsHeld {
    sigset_t previous{};
    CleanupSignalsHeld();
    ~CleanupSignalsHeld();
    CleanupSignalsHeld(const CleanupSignalsHeld&) = delete;
    CleanupSignalsHeld& operator=(const CleanupSignalsHeld&) = delete;
};
