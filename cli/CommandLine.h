#pragma once

// The command line of a mode (and of glyphbake): one table of options gives both the parsing,
// through glibc's getopt_long with the GNU conventions, and the --help text.

#include <span>
#include <string>
#include <string_view>
#include <vector>

// One option: "--name VALUE" and "--name=VALUE" when it takes a value, "--name" alone when not.
struct OptionEntry {
    std::string_view name;       // Without the dashes: "to".
    char shortName = 0;          // A one-letter alias ('f' for -f), or 0 for none.
    std::string_view valueName;  // "FORM" in the help; empty for an option without a value.
    std::string_view help;       // One line for the help text.
};

// Every mode offers --help; a table lists it like any other option.
constexpr OptionEntry kHelpOption = {"help", 0, "", "print this help and end"};

// What a command is: its program, the mode switch (empty for a program without modes), the
// operands its usage line names, a one-line summary and its options.
struct CommandTable {
    std::string_view program;   // "glyphview"
    std::string_view mode;      // "--convert", or empty
    std::string_view operands;  // "INPUT OUTPUT"
    std::string_view summary;   // One sentence that says what the command does.
    std::span<const OptionEntry> options;
};

// One option as given, in command-line order: its name from the table and its value.
struct GivenOption {
    std::string_view name;
    std::string value;
};

// The command line once parsed.
struct ParsedCommand {
    std::vector<GivenOption> options;
    std::vector<std::string> operands;  // In order; everything after "--" is one.
    bool help = false;                  // --help was given: nothing else was looked at after it.
};

// Reads the arguments (after the program name and the mode switch) by the table: options and
// operands in any order, unique prefixes of long names, "--" ending the options, "-" an
// operand. Returns false with the reason in error (unknown or ambiguous option, missing value,
// a value given to an option that takes none). Stops at --help when the table has it.
bool ParseCommand(const CommandTable& command, const std::vector<std::string>& arguments,
                  ParsedCommand& parsed, std::string& error);

// What every mode does first: parses the arguments by the table, prints the help on standard
// output for --help and the usage error for a fault (an empty operand, or an empty value of an
// option whose value is a FILE, is one: every operand names a file). Returns true when the mode goes on;
// otherwise exitStatus is what to end with (0 after the help, 1 when it could not be written,
// 2 after a usage error).
bool ReadCommandLine(const CommandTable& command, const std::vector<std::string>& arguments,
                     ParsedCommand& parsed, int& exitStatus);

// Whether the option was given at all.
bool HasOption(const ParsedCommand& parsed, std::string_view name);

// The value the option was given last (a later one overrides an earlier), or nullptr.
const std::string* LastValue(const ParsedCommand& parsed, std::string_view name);

// The --help text: the usage line, the summary and one line per option, each ending in LF.
std::string CommandHelp(const CommandTable& command);

// The two lines a usage error prints on standard error: "PROGRAM: TEXT" and
// "Try 'PROGRAM [MODE] --help'.".
std::string FormatUsageError(const CommandTable& command, std::string_view text);

// Prints FormatUsageError on standard error and returns the exit status of a usage error, 2.
int ReportUsageError(const CommandTable& command, std::string_view text);

// The value quoted for a message: "12px", with control bytes written as \xNN so that the
// message stays one line.
std::string QuotedValue(std::string_view value);
