#include "cli/SafeOutput.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <utility>

#include "cli/Console.h"
#include "cli/InterruptCleanup.h"
#include "cli/Messages.h"

namespace {

// A temporary name keeps at most this much of the output's name, so that the name with its
// dot and suffix still fits the 255 bytes a file name may have.
constexpr size_t kTemporaryNameKept = 200;
// Names taken by files this process did not make (left by an earlier process of the same id)
// are skipped; this many in a row means something else is wrong.
constexpr int kTemporaryNameTries = 100;

bool Fail(OutputFailure& failure, OutputFault fault, std::string path, int errorNumber = 0) {
    failure = {fault, std::move(path), "", errorNumber};
    return false;
}

bool SameFile(const struct stat& first, const struct stat& second) {
    return first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

// The status of a path, or of standard input or output for "-" where that is what it means.
bool StatusOf(const std::string& path, bool dashIsStream, int standardStream, struct stat& status) {
    if (dashIsStream && path == "-") {
        return fstat(standardStream, &status) == 0;
    }
    return stat(path.c_str(), &status) == 0;
}

// The folder part of a path with its slash ("dir/" of "dir/x.fnt", "" of "x.fnt").
std::string FolderOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? "" : path.substr(0, slash + 1);
}

std::string NameOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The absolute path with every symbolic link resolved. A path that does not exist (yet) is the
// real path of its folder with its own name after it; empty when not even the folder resolves.
std::string RealPathOf(const std::string& path) {
    const auto real = [](const std::string& name) {
        const std::unique_ptr<char, decltype(&std::free)> resolved(realpath(name.c_str(), nullptr),
                                                                   &std::free);
        return resolved ? std::string(resolved.get()) : std::string();
    };
    std::string resolved = real(path);
    if (!resolved.empty()) {
        return resolved;
    }
    const std::string folder = FolderOf(path);
    const std::string name = NameOf(path);
    resolved = real(folder.empty() ? "." : folder);
    if (resolved.empty() || name.empty()) {
        return "";
    }
    return resolved + (resolved.ends_with('/') ? "" : "/") + name;
}

// The output's name in messages: the one the run gave, not a symbolic link's target.
const std::string& ShownPath(const PendingFile& file) {
    return file.shownPath.empty() ? file.path : file.shownPath;
}

// A file made with O_TMPFILE is given its name through its entry in /proc, which needs no
// privilege (linkat's AT_EMPTY_PATH does).
bool CanNameAnonymousFiles() {
    static const bool can = access("/proc/self/fd", X_OK) == 0;
    return can;
}

// A file without a name in the folder; -1 where the file system cannot make one.
int OpenAnonymousFile(const std::string& folder) {
    return open(folder.empty() ? "." : folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
}

// Gives the file without a name behind the descriptor a name. Returns 0 or the errno value
// (EEXIST where the name is taken: a link never replaces anything).
int NameAnonymousFile(int descriptor, const std::string& name) {
    const std::string entry = "/proc/self/fd/" + std::to_string(descriptor);
    return linkat(AT_FDCWD, entry.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0 ? 0
                                                                                          : errno;
}

// Finds a hidden name beside the output that create (returning 0 or an errno value) can make
// the file under, registered for removal before it exists, so that no moment exists in which
// the file is there and a signal would not remove it. The caller holds the signals back.
// Returns 0, with the file's temporaryPath and cleanupSlot set, or the errno value.
int TakeTemporaryName(PendingFile& file, const std::function<int(const std::string&)>& create) {
    static std::atomic<unsigned> counter{0};
    const std::string stem = FolderOf(file.path) + "." +
                             NameOf(file.path).substr(0, kTemporaryNameKept) + ".tmp" +
                             std::to_string(getpid()) + "-";
    for (int attempt = 0; attempt < kTemporaryNameTries; ++attempt) {
        const std::string temporary = stem + std::to_string(counter++);
        const int slot = AddCleanupPath(temporary);
        if (slot < 0) {
            return errno;
        }
        const int reason = create(temporary);
        if (reason == 0) {
            file.temporaryPath = temporary;
            file.cleanupSlot = slot;
            return 0;
        }
        // A name taken by a file this process did not make: that file is not ours to remove.
        ForgetCleanupPath(slot);
        if (reason != EEXIST) {
            return reason;
        }
    }
    return EEXIST;
}

// Gives the written file a hidden name of its own beside the output and closes it, ready to be
// renamed into place. The caller holds the signals back. Returns false with the failure.
bool StagePendingFile(PendingFile& file, OutputFailure& failure) {
    if (file.anonymous) {
        const int descriptor = file.descriptor;
        const int reason = TakeTemporaryName(file, [descriptor](const std::string& name) {
            return NameAnonymousFile(descriptor, name);
        });
        if (reason != 0) {
            return Fail(failure, OutputFault::kCannotWrite, ShownPath(file), reason);
        }
        file.anonymous = false;
    }
    // A full disk or a failing network file system may only show when the file is closed.
    const int closed = close(file.descriptor);
    file.descriptor = -1;
    if (closed != 0) {
        return Fail(failure, OutputFault::kCannotWrite, ShownPath(file), errno);
    }
    return true;
}

// Renames the temporary over the output; without replaceExisting, only where no file is.
// Returns 0 or the errno value.
int RenameIntoPlace(const PendingFile& file) {
    if (file.replaceExisting) {
        return std::rename(file.temporaryPath.c_str(), file.path.c_str()) == 0 ? 0 : errno;
    }
    if (renameat2(AT_FDCWD, file.temporaryPath.c_str(), AT_FDCWD, file.path.c_str(),
                  RENAME_NOREPLACE) == 0) {
        return 0;
    }
    if (errno != EINVAL && errno != ENOSYS) {
        return errno;
    }
    // A file system that cannot rename without replacing: a file that appeared since the check
    // is still not replaced, short of one made in this very moment.
    struct stat existing {};
    if (lstat(file.path.c_str(), &existing) == 0) {
        return EEXIST;
    }
    return std::rename(file.temporaryPath.c_str(), file.path.c_str()) == 0 ? 0 : errno;
}

}  // namespace

std::string DescribeOutputFailure(const OutputFailure& failure) {
    switch (failure.fault) {
        case OutputFault::kIsAnInput:
            return MessageText({failure.path},
                               "would overwrite the input " + failure.input + "; nothing written");
        case OutputFault::kExists:
            return MessageText({failure.path}, "already exists; --force replaces it");
        case OutputFault::kDanglingLink:
            return MessageText({failure.path},
                               "is a symbolic link to a file that does not exist; nothing written");
        case OutputFault::kCannotWrite:
            if (failure.path.empty()) {
                return MessageText({}, "write error", failure.errorNumber);
            }
            return MessageText({failure.path}, "cannot write", failure.errorNumber);
        case OutputFault::kNone:
            break;
    }
    return "";
}

std::string FormatOutputFailure(std::string_view program, const OutputFailure& failure) {
    std::string line(program);
    line += ": ";
    line += DescribeOutputFailure(failure);
    line += '\n';
    return line;
}

PendingFile::PendingFile(PendingFile&& other) noexcept {
    *this = std::move(other);
}

PendingFile& PendingFile::operator=(PendingFile&& other) noexcept {
    if (this != &other) {
        DiscardPendingFile(*this);
        path = std::exchange(other.path, {});
        shownPath = std::exchange(other.shownPath, {});
        temporaryPath = std::exchange(other.temporaryPath, {});
        descriptor = std::exchange(other.descriptor, -1);
        anonymous = std::exchange(other.anonymous, false);
        cleanupSlot = std::exchange(other.cleanupSlot, -1);
        standardOutput = std::exchange(other.standardOutput, false);
        writtenInPlace = std::exchange(other.writtenInPlace, false);
        replaceExisting = other.replaceExisting;
        placed = std::exchange(other.placed, false);
    }
    return *this;
}

PendingFile::~PendingFile() {
    DiscardPendingFile(*this);
}

bool CheckOutputPath(const std::string& path, const OutputRules& rules, OutputFailure& failure) {
    const bool toStream = rules.dashIsStandardStream && path == "-";
    struct stat output {};
    if (StatusOf(path, rules.dashIsStandardStream, STDOUT_FILENO, output)) {
        if (S_ISDIR(output.st_mode) && !toStream) {
            return Fail(failure, OutputFault::kCannotWrite, path, EISDIR);
        }
        if (!S_ISREG(output.st_mode)) {
            return true;  // A terminal, device or pipe is written, never replaced.
        }
        for (const std::string& input : rules.inputs) {
            struct stat read {};
            if (StatusOf(input, rules.dashIsStandardStream, STDIN_FILENO, read) &&
                SameFile(output, read)) {
                failure = {OutputFault::kIsAnInput, path, input, 0};
                return false;
            }
        }
        if (!toStream && !rules.replaceExisting) {
            return Fail(failure, OutputFault::kExists, path);
        }
        return true;
    }
    if (toStream) {
        return true;  // A closed standard output fails when it is written.
    }
    struct stat link {};
    if (lstat(path.c_str(), &link) == 0 && !rules.replaceExisting) {
        return Fail(failure, OutputFault::kExists, path);  // A symbolic link that leads nowhere.
    }
    // Not there yet: only its real path can tell that it is an input's.
    const std::string real = RealPathOf(path);
    for (const std::string& input : rules.inputs) {
        if (!real.empty() && !(rules.dashIsStandardStream && input == "-") &&
            RealPathOf(input) == real) {
            failure = {OutputFault::kIsAnInput, path, input, 0};
            return false;
        }
    }
    return true;
}

bool BeginPendingFile(PendingFile& file, const std::string& path, const OutputRules& rules,
                      OutputFailure& failure) {
    DiscardPendingFile(file);
    if (!CheckOutputPath(path, rules, failure)) {
        return false;
    }
    file.replaceExisting = rules.replaceExisting;
    if (rules.dashIsStandardStream && path == "-") {
        file.path = path;
        file.standardOutput = true;
        file.descriptor = STDOUT_FILENO;
        return true;
    }
    // A symbolic link is written through: the file it leads to is replaced, the link stays.
    std::string target = path;
    struct stat link {};
    if (lstat(path.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) {
        struct stat led {};
        if (stat(path.c_str(), &led) != 0) {
            return Fail(failure, OutputFault::kDanglingLink, path);
        }
        target = RealPathOf(path);
    }
    struct stat existing {};
    const bool exists = stat(target.c_str(), &existing) == 0;
    if (exists && !S_ISREG(existing.st_mode)) {
        const int descriptor = open(target.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
        if (descriptor < 0) {
            return Fail(failure, OutputFault::kCannotWrite, path, errno);
        }
        file.path = target;
        file.shownPath = path;
        file.descriptor = descriptor;
        file.writtenInPlace = true;
        return true;
    }
    const std::string name = NameOf(target);
    if (name.empty() || name == "." || name == "..") {
        return Fail(failure, OutputFault::kCannotWrite, path, EISDIR);
    }
    file.path = target;
    file.shownPath = path;
    const int anonymous = CanNameAnonymousFiles() ? OpenAnonymousFile(FolderOf(target)) : -1;
    if (anonymous >= 0) {
        file.descriptor = anonymous;
        file.anonymous = true;
    } else {
        const CleanupSignalsHeld held;
        int descriptor = -1;
        const int reason = TakeTemporaryName(file, [&descriptor](const std::string& temporary) {
            descriptor = open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
            return descriptor >= 0 ? 0 : errno;
        });
        if (reason != 0) {
            file.path.clear();
            file.shownPath.clear();
            return Fail(failure, OutputFault::kCannotWrite, path, reason);
        }
        file.descriptor = descriptor;
    }
    // The replaced file's permissions stay, as when a file is copied over an existing one.
    if (exists && fchmod(file.descriptor, existing.st_mode & 0777) != 0) {
        const int reason = errno;
        DiscardPendingFile(file);
        return Fail(failure, OutputFault::kCannotWrite, path, reason);
    }
    return true;
}

bool WritePendingFile(PendingFile& file, std::string_view bytes, OutputFailure& failure) {
    const int reason = file.descriptor < 0 ? EBADF : WriteAllBytes(file.descriptor, bytes);
    if (reason != 0) {
        return Fail(failure, OutputFault::kCannotWrite, file.standardOutput ? "" : ShownPath(file),
                    reason);
    }
    return true;
}

bool PlacePendingFile(PendingFile& file, OutputFailure& failure) {
    if (file.placed || file.descriptor < 0) {
        return Fail(failure, OutputFault::kCannotWrite, file.standardOutput ? "" : ShownPath(file),
                    EBADF);
    }
    if (file.standardOutput) {
        file.placed = true;
        return true;
    }
    if (file.writtenInPlace) {
        const int closed = close(file.descriptor);
        file.descriptor = -1;
        if (closed != 0) {
            return Fail(failure, OutputFault::kCannotWrite, ShownPath(file), errno);
        }
        file.placed = true;
        return true;
    }
    const CleanupSignalsHeld held;
    if (file.anonymous) {
        // Where no file is, the file gets the output's name at once: there is never a temporary.
        const int slot = AddCleanupPath(file.path);
        if (slot < 0) {
            return Fail(failure, OutputFault::kCannotWrite, ShownPath(file), errno);
        }
        const int reason = NameAnonymousFile(file.descriptor, file.path);
        if (reason == 0) {
            file.cleanupSlot = slot;
            file.placed = true;
            file.anonymous = false;
            const int closed = close(file.descriptor);
            file.descriptor = -1;
            if (closed != 0) {
                const int closeReason = errno;
                const std::string shown = ShownPath(file);
                DiscardPendingFile(file);
                return Fail(failure, OutputFault::kCannotWrite, shown, closeReason);
            }
            return true;
        }
        ForgetCleanupPath(slot);
        if (reason != EEXIST) {
            return Fail(failure, OutputFault::kCannotWrite, ShownPath(file), reason);
        }
        if (!file.replaceExisting) {
            return Fail(failure, OutputFault::kExists, ShownPath(file));
        }
    }
    if (!StagePendingFile(file, failure)) {
        return false;
    }
    const int reason = RenameIntoPlace(file);
    if (reason == EEXIST) {
        return Fail(failure, OutputFault::kExists, ShownPath(file));
    }
    if (reason != 0) {
        return Fail(failure, OutputFault::kCannotWrite, ShownPath(file), reason);
    }
    // The rename worked, so the path is not too long for the slot either.
    ChangeCleanupPath(file.cleanupSlot, file.path);
    file.placed = true;
    return true;
}

void KeepPendingFile(PendingFile& file) {
    if (!file.placed) {
        return;
    }
    ForgetCleanupPath(file.cleanupSlot);
    file.cleanupSlot = -1;
    file = PendingFile{};
}

void KeepPendingFiles(std::vector<PendingFile>& files) {
    const CleanupSignalsHeld held;
    for (PendingFile& file : files) {
        KeepPendingFile(file);
    }
}

bool PlaceAndKeepPendingFiles(std::vector<PendingFile>& files, OutputFailure& failure) {
    // Once the first rename has replaced an earlier file, only the whole set is a font again:
    // the signals wait until every file is in place and kept.
    const CleanupSignalsHeld held;
    const auto fail = [&files]() {
        for (PendingFile& file : files) {
            DiscardPendingFile(file);
        }
        return false;
    };
    for (PendingFile& file : files) {
        const bool renamed = !file.standardOutput && !file.writtenInPlace;
        if (!(renamed ? StagePendingFile(file, failure) : PlacePendingFile(file, failure))) {
            return fail();
        }
    }
    for (PendingFile& file : files) {
        if (file.placed) {
            continue;
        }
        const int reason = RenameIntoPlace(file);
        if (reason != 0) {
            Fail(failure, reason == EEXIST ? OutputFault::kExists : OutputFault::kCannotWrite,
                 ShownPath(file), reason == EEXIST ? 0 : reason);
            return fail();
        }
        ChangeCleanupPath(file.cleanupSlot, file.path);
        file.placed = true;
    }
    for (PendingFile& file : files) {
        KeepPendingFile(file);
    }
    return true;
}

void DiscardPendingFile(PendingFile& file) {
    if (file.descriptor >= 0 && !file.standardOutput) {
        close(file.descriptor);
    }
    file.descriptor = -1;
    if (file.cleanupSlot >= 0) {
        const CleanupSignalsHeld held;
        unlink(file.placed ? file.path.c_str() : file.temporaryPath.c_str());
        ForgetCleanupPath(file.cleanupSlot);
        file.cleanupSlot = -1;
    }
    file.placed = false;
    file.anonymous = false;
    file.standardOutput = false;
    file.writtenInPlace = false;
    file.temporaryPath.clear();
    file.path.clear();
    file.shownPath.clear();
}

bool WriteOutputFile(const std::string& path, std::string_view bytes, const OutputRules& rules,
                     OutputFailure& failure) {
    PendingFile file;
    if (!BeginPendingFile(file, path, rules, failure) || !WritePendingFile(file, bytes, failure) ||
        !PlacePendingFile(file, failure)) {
        return false;
    }
    KeepPendingFile(file);
    return true;
}
