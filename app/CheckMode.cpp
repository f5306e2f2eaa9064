#include "app/CheckMode.h"

#include <malloc.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <new>
#include <string>
#include <vector>

#include "check/CheckOutput.h"
#include "check/Checks.h"
#include "check/engines/Engines.h"
#include "cli/Messages.h"
#include "font/DescriptorInput.h"

namespace {

constexpr std::string_view kProgram = "glyphview";

constexpr OptionEntry kCheckOptions[] = {
    {"json", 0, "", "print one JSON document of every font instead of lines"},
    {"strict", 0, "", "count warnings as errors in the exit status"},
    {"ignore", 0, "ID[,ID...]", "leave out the diagnostics of these ids"},
    {"text", 0, "STRING", "report each character of STRING that has no glyph"},
    {"text-file", 0, "FILE", "the same for the UTF-8 text of FILE (- for standard input)"},
    {"coverage", 0, "", "a note for each Unicode block the font has glyphs in"},
    {"target", 0, "ENGINE", "what ENGINE's loader demands (all: every engine; repeatable)"},
    kHelpOption,
};

// Reads the --ignore lists into the filter; false with the reason for an id that is none.
bool ReadIgnored(const ParsedCommand& parsed, FindingFilter& filter, std::string& error) {
    for (const GivenOption& option : parsed.options) {
        if (option.name != "ignore") {
            continue;
        }
        std::string_view list = option.value;
        while (!list.empty()) {
            const size_t comma = list.find(',');
            const std::string_view id = list.substr(0, comma);
            list = comma == std::string_view::npos ? std::string_view() : list.substr(comma + 1);
            if (id.empty()) {
                continue;
            }
            const FindingKind* kind = FindKind(id);
            if (kind == nullptr) {
                error = "--ignore: no diagnostic has the id " + QuotedValue(id);
                return false;
            }
            filter.ignored[static_cast<size_t>(kind->finding)] = true;
        }
    }
    return true;
}

// The names --target takes, for the message that a name is none of them.
std::string EngineList() {
    std::string list;
    for (const std::string_view name : EngineNames()) {
        list += name;
        list += ", ";
    }
    return list + "all";
}

// Reads every --target (an engine's name, or all) into the bits of targets; false with the
// reason for a name that is no engine's.
bool ReadTargets(const ParsedCommand& parsed, uint32_t& targets, std::string& error) {
    const std::span<const std::string_view> names = EngineNames();
    for (const GivenOption& option : parsed.options) {
        if (option.name != "target") {
            continue;
        }
        if (option.value == "all") {
            targets |= (1u << static_cast<unsigned>(Engine::kCount)) - 1;
            continue;
        }
        bool known = false;
        for (size_t index = 0; index < names.size(); ++index) {
            if (option.value == names[index]) {
                targets |= 1u << index;
                known = true;
            }
        }
        if (!known) {
            error = Joined({"--target: no engine is named ", QuotedValue(option.value),
                            "; the engines are ", EngineList()});
            return false;
        }
    }
    return true;
}

// Reads the text of --text and --text-file into the settings. Returns 0, or with the reason 2
// for a --text that is no UTF-8 (a wrong command line) and 1 for a file that cannot be read, is
// longer than 256 MiB or is no UTF-8 (input that failed, as for --render).
int ReadText(const ParsedCommand& parsed, CheckSettings& settings, std::string& error) {
    for (const GivenOption& option : parsed.options) {
        std::string text;
        std::string from;
        if (option.name == "text") {
            text = option.value;
            from = "--text";
        } else if (option.name == "text-file") {
            int errorNumber = 0;
            if (!ReadHeldFile(option.value == "-" ? "/dev/stdin" : option.value, text,
                              errorNumber)) {
                error = errorNumber != 0
                            ? MessageText({option.value}, "cannot read the text", errorNumber)
                            : MessageText({option.value}, "a text longer than 256 MiB");
                return 1;
            }
            from = option.value;
        } else {
            continue;
        }
        int64_t badByte = 0;
        if (!AddTextCodePoints(text, settings.text, badByte)) {
            error = MessageText({from, 0, badByte}, "the text is not UTF-8");
            return option.name == "text" ? 2 : 1;
        }
    }
    return 0;
}

// What a font that is no regular file is, in a message's words: "a device" (/dev/zero), "a
// pipe" or "a socket".
std::string StreamKind(const std::string& path) {
    struct stat status {};
    const bool known = path == "-" ? fstat(STDIN_FILENO, &status) == 0
                                   : stat(path.c_str(), &status) == 0;
    if (known && (S_ISCHR(status.st_mode) || S_ISBLK(status.st_mode))) {
        return "a device";
    }
    if (known && S_ISSOCK(status.st_mode)) {
        return "a socket";
    }
    return "a pipe";
}

// Checks the font at path into its outcome; a font that cannot be read gets its message on
// standard error.
FontOutcome CheckOneFont(const std::string& path, const CheckSettings& settings) {
    FontOutcome outcome;
    FontSource source;
    int errorNumber = 0;
    const SourceStatus status = OpenFontSource(path, source, errorNumber);
    outcome.file = ShownName(source);
    outcome.form = source.form;
    if (status == SourceStatus::kCannotOpen) {
        PrintMessage(kProgram, {outcome.file}, "cannot open", errorNumber);
        outcome.unchecked = MessageText({}, "cannot open", errorNumber);
        return outcome;
    }
    if (status == SourceStatus::kInputTooLong) {
        outcome.unchecked = "more than 256 MiB from " + StreamKind(path) +
                            ", which is not held to be checked; check a file of it instead";
        PrintMessage(kProgram, {outcome.file}, outcome.unchecked);
        return outcome;
    }
    try {
        outcome.diagnostics = CheckFontSource(source, settings);
    } catch (const std::bad_alloc&) {
        // What the checks found is given up for one error: their memory ran out.
        outcome.diagnostics = MakeDiagnostics(&settings.filter);
        Report(outcome.diagnostics, Finding::kOutOfMemory, DiagnosticPlace{},
               [] { return std::string("memory ran out while the font was checked"); });
    }
    return outcome;
}

}  // namespace

const CommandTable kCheckCommand = {
    kProgram, "--check", "FONT...",
    "Check BMFont descriptors and their pages: faults, what readers tolerate, missing glyphs.",
    kCheckOptions};

int RunCheck(const std::vector<std::string>& arguments) {
#if defined(M_ARENA_MAX)
    // The checks' threads allocate little, and each thread's own arena keeps pages that the
    // others do not use: a few arenas shared by all of them keep less memory, at no cost in time.
    mallopt(M_ARENA_MAX, 4);
#endif
    ParsedCommand parsed;
    int exitStatus = 0;
    if (!ReadCommandLine(kCheckCommand, arguments, parsed, exitStatus)) {
        return exitStatus;
    }
    if (parsed.operands.empty()) {
        return ReportUsageError(kCheckCommand, "missing operand FONT");
    }
    CheckSettings settings;
    settings.json = HasOption(parsed, "json");
    settings.strict = HasOption(parsed, "strict");
    settings.coverage = HasOption(parsed, "coverage");
    std::string error;
    if (!ReadIgnored(parsed, settings.filter, error) ||
        !ReadTargets(parsed, settings.targets, error)) {
        return ReportUsageError(kCheckCommand, error);
    }
    const auto isStandardInput = [](const std::string& name) { return name == "-"; };
    const bool textFromInput =
        std::any_of(parsed.options.begin(), parsed.options.end(), [&](const GivenOption& option) {
            return option.name == "text-file" && isStandardInput(option.value);
        });
    if (textFromInput &&
        std::any_of(parsed.operands.begin(), parsed.operands.end(), isStandardInput)) {
        return ReportUsageError(kCheckCommand, "standard input cannot be both a font and the text");
    }
    // A text file that cannot be read is input that failed, as for --render: not a usage error.
    const int textStatus = ReadText(parsed, settings, error);
    if (textStatus == 2) {
        return ReportUsageError(kCheckCommand, error);
    }
    if (textStatus != 0) {
        PrintMessage(kProgram, {}, error);
        return 1;
    }
    bool failed = false;
    std::vector<FontOutcome> outcomes;
    for (const std::string& path : parsed.operands) {
        FontOutcome outcome = CheckOneFont(path, settings);
        failed = FontFails(outcome, settings.strict) || failed;
        if (settings.json) {
            outcomes.push_back(std::move(outcome));
        } else if (!WriteStandardOutput(kProgram, TextReport(outcome))) {
            return 1;
        }
    }
    if (settings.json && !WriteStandardOutput(kProgram, JsonReport(outcomes))) {
        return 1;
    }
    return failed ? 1 : 0;
}
