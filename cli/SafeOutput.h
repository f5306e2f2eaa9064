#pragma once

// Files that a run writes, written so that nobody ever sees half of one: the bytes go to a file
// without a name in the output's folder (O_TMPFILE), which gets its name only once complete, so
// that not even SIGKILL leaves a temporary behind; where the file system cannot make one, to a
// hidden temporary beside the output that is renamed into place. A failure, or a signal that
// ends the process, leaves nothing behind. An output that is one of the run's inputs is
// refused before anything is written, and an existing output is replaced only when the rules
// allow it. Standard output, devices and pipes (/dev/null, /dev/stdout) cannot be replaced by
// a rename: they are written where they are.

#include <string>
#include <string_view>
#include <vector>

// The rules an output is written by.
struct OutputRules {
    std::vector<std::string> inputs;    // Files the run reads, which no output may be.
    bool replaceExisting = false;       // An existing output may be replaced (--force).
    bool dashIsStandardStream = false;  // "-" is standard input or output, not a file.
};

// Why an output was not written.
enum class OutputFault { kNone, kIsAnInput, kExists, kCannotWrite, kDanglingLink };

struct OutputFailure {
    OutputFault fault = OutputFault::kNone;
    std::string path;   // The output; empty for standard output.
    std::string input;  // The input it is (kIsAnInput).
    int errorNumber = 0;
};

// The failure in a message's words: "OUT: would overwrite the input IN; nothing written",
// "OUT: already exists; --force replaces it", "OUT: cannot write: REASON", "OUT: is a symbolic
// link to a file that does not exist; nothing written", or "write error: REASON" for standard
// output.
std::string DescribeOutputFailure(const OutputFailure& failure);

// The same as one message line of the program: "PROGRAM: " first, LF at its end.
std::string FormatOutputFailure(std::string_view program, const OutputFailure& failure);

// One output on its way. Its destructor removes what it left: the temporary file, or the
// output itself when it was placed but not kept, so that a failed run takes back every file
// it put in place.
struct PendingFile {
    std::string path;           // Where the file goes: a symbolic link's target.
    std::string shownPath;      // The output as the run named it, for messages.
    std::string temporaryPath;  // Beside it, in the same folder, while it has a name of its own.
    int descriptor = -1;
    bool anonymous = false;       // Made without a name (O_TMPFILE): nothing to remove yet.
    int cleanupSlot = -1;         // Its entry among the paths that a signal removes.
    bool standardOutput = false;  // "-": the process's standard output.
    bool writtenInPlace = false;  // A device or a pipe, opened and written as it is.
    bool replaceExisting = false;
    bool placed = false;

    PendingFile() = default;
    PendingFile(PendingFile&& other) noexcept;
    PendingFile& operator=(PendingFile&& other) noexcept;
    PendingFile(const PendingFile&) = delete;
    PendingFile& operator=(const PendingFile&) = delete;
    ~PendingFile();
};

// Whether the rules let the path be written: false with the failure when it is one of the
// inputs (the same file by any name, hard link or symbolic link; for an output that does not
// exist yet, the same real path), a folder, or a file that exists and may not be replaced.
bool CheckOutputPath(const std::string& path, const OutputRules& rules, OutputFailure& failure);

// Checks the path and makes its temporary file (or takes standard output for "-", or opens the
// device or pipe). An existing file that is replaced gives its permissions to the new one; a
// symbolic link to a file is written through to the file. Returns false with the failure;
// nothing is then left behind.
bool BeginPendingFile(PendingFile& file, const std::string& path, const OutputRules& rules,
                      OutputFailure& failure);

// Appends the bytes to the file. Returns false with the failure (a full disk, a file-size
// limit, an I/O error).
bool WritePendingFile(PendingFile& file, std::string_view bytes, OutputFailure& failure);

// Closes the temporary file and renames it into place; without replaceExisting, an output that
// appeared meanwhile is not replaced. Until KeepPendingFile, an interruption or a discard
// removes the placed file again. Returns false with the failure.
bool PlacePendingFile(PendingFile& file, OutputFailure& failure);

// The run is done with the file: it stays, whatever happens next.
void KeepPendingFile(PendingFile& file);

// The run is done with all the files at once: an interruption meanwhile waits until every one
// is kept, so that the files of one run stay or go together.
void KeepPendingFiles(std::vector<PendingFile>& files);

// Places every file and keeps them all, as one set: each first gets a hidden name beside its
// output, and only when all have one are they renamed over the outputs, with every signal that
// would end the process held back until the last is kept. A failure before the renames leaves
// every earlier output as it was; returns false with the failure.
bool PlaceAndKeepPendingFiles(std::vector<PendingFile>& files, OutputFailure& failure);

// Removes what the file left (its temporary, or the placed output) and forgets it.
void DiscardPendingFile(PendingFile& file);

// Writes the bytes to the path by the rules, all or nothing: begin, write, place and keep.
bool WriteOutputFile(const std::string& path, std::string_view bytes, const OutputRules& rules,
                     OutputFailure& failure);
