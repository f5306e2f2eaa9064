#include "cli/CommandLine.h"

#include <getopt.h>
#include <unistd.h>

#include <algorithm>
#include <string>

#include "cli/Console.h"
#include "cli/Messages.h"

namespace {

// getopt_long hands back a long option as this plus its index in the table. Each option needs
// a value of its own: glibc takes a prefix that several options share for one option, and no
// ambiguity, when they look alike (same value kind, same code).
constexpr int kLongOptionBase = 256;
// The code getopt_long gives an operand when the option string starts with '-'.
constexpr int kOperandCode = 1;

std::string DashedName(const OptionEntry& option) {
    return "--" + std::string(option.name);
}

// The table's options whose names start with the given text: the candidates of an abbreviation.
std::vector<std::string> OptionsStartingWith(const CommandTable& command, std::string_view text) {
    std::vector<std::string> names;
    for (const OptionEntry& option : command.options) {
        if (option.name.starts_with(text)) {
            names.push_back(DashedName(option));
        }
    }
    return names;
}

// The reason getopt_long refused an argument, in the program's own words.
std::string RefusalReason(const CommandTable& command, int code, int optionCode,
                          const std::string& argument) {
    const OptionEntry* option = nullptr;
    if (optionCode >= kLongOptionBase &&
        optionCode - kLongOptionBase < static_cast<int>(command.options.size())) {
        option = &command.options[static_cast<size_t>(optionCode - kLongOptionBase)];
    } else if (optionCode > 0) {
        for (const OptionEntry& candidate : command.options) {
            if (candidate.shortName == optionCode) {
                option = &candidate;
            }
        }
        if (option == nullptr) {
            return "unknown option -" + std::string(1, static_cast<char>(optionCode));
        }
    }
    if (code == ':' && option != nullptr) {
        return "option " + DashedName(*option) + " needs a value";
    }
    if (option != nullptr) {
        return "option " + DashedName(*option) + " takes no value";
    }
    // A long option that matches none, or several, of the table's names.
    std::string_view name = argument;
    name.remove_prefix(std::min<size_t>(2, name.size()));
    name = name.substr(0, name.find('='));
    const std::vector<std::string> candidates = OptionsStartingWith(command, name);
    if (candidates.size() > 1) {
        std::string list;
        for (const std::string& candidate : candidates) {
            list += (list.empty() ? "" : ", ") + candidate;
        }
        return "option --" + std::string(name) + " is ambiguous (" + list + ")";
    }
    return "unknown option --" + std::string(name);
}

}  // namespace

bool ParseCommand(const CommandTable& command, const std::vector<std::string>& arguments,
                  ParsedCommand& parsed, std::string& error) {
    parsed = {};
    // getopt_long wants C strings: the names and the arguments are copied so that each ends in
    // a NUL, whatever the views and strings they come from.
    std::vector<std::string> names;
    names.reserve(command.options.size());
    std::vector<option> table;
    // '-' first: operands come back in order wherever they stand, whatever POSIXLY_CORRECT
    // says; ':' next: a missing value is told apart from an unknown option, and getopt_long
    // prints nothing itself.
    std::string shortOptions = "-:";
    for (size_t index = 0; index < command.options.size(); ++index) {
        const OptionEntry& entry = command.options[index];
        names.emplace_back(entry.name);
        const int kind = entry.valueName.empty() ? no_argument : required_argument;
        table.push_back(
            {names.back().c_str(), kind, nullptr, kLongOptionBase + static_cast<int>(index)});
        if (entry.shortName != 0) {
            shortOptions += entry.shortName;
            shortOptions += entry.valueName.empty() ? "" : ":";
        }
    }
    table.push_back({nullptr, 0, nullptr, 0});

    std::vector<std::string> storage = {std::string(command.program)};
    storage.insert(storage.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& argument : storage) {
        argv.push_back(argument.data());
    }
    argv.push_back(nullptr);
    const int argc = static_cast<int>(storage.size());

    // getopt_long keeps its place in globals: 0 starts it afresh on these arguments.
    optind = 0;
    opterr = 0;
    for (;;) {
        const int code =
            getopt_long(argc, argv.data(), shortOptions.c_str(), table.data(), nullptr);
        if (code == -1) {
            break;
        }
        if (code == kOperandCode) {
            parsed.operands.emplace_back(optarg);
            continue;
        }
        if (code == '?' || code == ':') {
            const int last = std::clamp(optind - 1, 0, argc - 1);
            error = RefusalReason(command, code, optopt, storage[static_cast<size_t>(last)]);
            return false;
        }
        const OptionEntry* entry = nullptr;
        if (code >= kLongOptionBase) {
            entry = &command.options[static_cast<size_t>(code - kLongOptionBase)];
        } else {
            for (const OptionEntry& candidate : command.options) {
                if (candidate.shortName == code) {
                    entry = &candidate;
                }
            }
        }
        if (entry == nullptr) {
            error = "unknown option -" + std::string(1, static_cast<char>(code));
            return false;
        }
        parsed.options.push_back({entry->name, optarg != nullptr ? optarg : ""});
        if (entry->name == kHelpOption.name) {
            parsed.help = true;
            return true;
        }
    }
    for (int index = optind; index < argc; ++index) {
        parsed.operands.push_back(storage[static_cast<size_t>(index)]);
    }
    return true;
}

bool ReadCommandLine(const CommandTable& command, const std::vector<std::string>& arguments,
                     ParsedCommand& parsed, int& exitStatus) {
    std::string error;
    if (!ParseCommand(command, arguments, parsed, error)) {
        exitStatus = ReportUsageError(command, error);
        return false;
    }
    if (parsed.help) {
        exitStatus = WriteStandardOutput(command.program, CommandHelp(command)) ? 0 : 1;
        return false;
    }
    // Every operand of a mode names a file, and so does every FILE value: an empty one names
    // none (open("") would say "No such file", and a text file "" would read as no text).
    for (const std::string& operand : parsed.operands) {
        if (operand.empty()) {
            exitStatus = ReportUsageError(command, "an empty operand names no file");
            return false;
        }
    }
    for (const GivenOption& option : parsed.options) {
        const auto entry =
            std::find_if(command.options.begin(), command.options.end(),
                         [&option](const OptionEntry& known) { return known.name == option.name; });
        if (entry != command.options.end() && entry->valueName == "FILE" && option.value.empty()) {
            exitStatus = ReportUsageError(
                command, "--" + std::string(option.name) + ": an empty value names no file");
            return false;
        }
    }
    exitStatus = 0;
    return true;
}

bool HasOption(const ParsedCommand& parsed, std::string_view name) {
    return LastValue(parsed, name) != nullptr;
}

const std::string* LastValue(const ParsedCommand& parsed, std::string_view name) {
    for (auto given = parsed.options.rbegin(); given != parsed.options.rend(); ++given) {
        if (given->name == name) {
            return &given->value;
        }
    }
    return nullptr;
}

std::string CommandHelp(const CommandTable& command) {
    // Appended piece by piece: GCC 12 warns falsely about "literal" + std::string.
    std::string text = "Usage: ";
    text += command.program;
    const std::string_view optionsPart = command.options.empty() ? "" : "[OPTIONS]";
    for (const std::string_view part : {command.mode, optionsPart, command.operands}) {
        if (!part.empty()) {
            text += ' ';
            text += part;
        }
    }
    text += '\n';
    text += command.summary;
    text += '\n';
    if (command.options.empty()) {
        return text;
    }
    // "  -f, --force" or "      --to FORM", then the help in one column.
    std::vector<std::string> heads;
    size_t width = 0;
    for (const OptionEntry& option : command.options) {
        std::string head = "  ";
        if (option.shortName != 0) {
            head += '-';
            head += option.shortName;
            head += ", ";
        } else {
            head += "    ";
        }
        head += "--";
        head += option.name;
        if (!option.valueName.empty()) {
            head += ' ';
            head += option.valueName;
        }
        width = std::max(width, head.size());
        heads.push_back(std::move(head));
    }
    text += "\nOptions:\n";
    for (size_t index = 0; index < heads.size(); ++index) {
        text += heads[index];
        text.append(width + 2 - heads[index].size(), ' ');
        text += command.options[index].help;
        text += '\n';
    }
    return text;
}

std::string FormatUsageError(const CommandTable& command, std::string_view text) {
    std::string lines = FormatMessage(command.program, {}, text);
    lines += "Try '";
    lines += command.program;
    if (!command.mode.empty()) {
        lines += ' ';
        lines += command.mode;
    }
    lines += " --help'.\n";
    return lines;
}

int ReportUsageError(const CommandTable& command, std::string_view text) {
    WriteAllBytes(STDERR_FILENO, FormatUsageError(command, text));
    return 2;
}

std::string QuotedValue(std::string_view value) {
    std::string quoted = "\"";
    quoted += EscapeControlBytes(value);
    quoted += '"';
    return quoted;
}
