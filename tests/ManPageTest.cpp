// The manual pages document every option the programs take: each option that --help lists
// stands in the page's source as a troff option name (dashes escaped).

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "cli/CommandLine.h"
#include "check/Diagnostics.h"
#include "check/engines/Engine.h"
#include "app/Modes.h"
#include "ProcessRunner.h"

namespace {

namespace fs = std::filesystem;

// The long options ("--size") that a --help text names at the start of its lines, after a
// short alias where there is one ("  -f, --force").
std::set<std::string> OptionsListed(const std::string& help) {
    std::set<std::string> options;
    const std::regex option(R"((?:^|\n)\s+(?:-[A-Za-z0-9], )?(--[a-z][a-z-]*))");
    for (auto match = std::sregex_iterator(help.begin(), help.end(), option);
         match != std::sregex_iterator(); ++match) {
        options.insert((*match)[1].str());
    }
    return options;
}

// The option as troff source writes it: every dash escaped.
std::string TroffName(const std::string& option) {
    std::string escaped;
    for (const char byte : option) {
        escaped += byte == '-' ? std::string("\\-") : std::string(1, byte);
    }
    return escaped;
}

// Whether the page has a tagged paragraph (.TP) whose tag line names the option.
bool HasItemFor(const std::string& page, const std::string& option) {
    for (size_t at = page.find("\n.TP\n"); at != std::string::npos;
         at = page.find("\n.TP\n", at + 1)) {
        const size_t tagStart = at + 5;
        const std::string tag = page.substr(tagStart, page.find('\n', tagStart) - tagStart);
        for (size_t found = tag.find(option); found != std::string::npos;
             found = tag.find(option, found + 1)) {
            const size_t end = found + option.size();
            if (found > 0 && tag[found - 1] == ' ' && (end == tag.size() || tag[end] == ' ')) {
                return true;
            }
        }
    }
    return false;
}

TEST(ManPages, GlyphviewPageNamesEverySwitchAndExitStatus) {
    const std::string page = ReadFileBytes(fs::path(GLYPHVIEW_SOURCE_DIR) / "app" / "glyphview.1");
    ASSERT_FALSE(page.empty());
    for (const char* option : {"\\-\\-dump", "\\-\\-help", "\\-h", "/?"}) {
        EXPECT_TRUE(HasItemFor(page, option)) << option;
    }
    for (const char* status : {".B 0\n", ".B 1\n", ".B 255\n"}) {
        EXPECT_NE(page.find(status), std::string::npos) << status;
    }
}

// The part of the page from the line that starts with the heading up to the next heading of
// that level or a higher one; empty when no line starts so.
std::string PartOf(const std::string& page, const std::string& heading) {
    const size_t start = page.find("\n" + heading);
    if (start == std::string::npos) {
        return "";
    }
    const bool subsection = heading.starts_with(".SS");
    size_t end = page.find("\n.SH ", start + 1);
    if (subsection) {
        end = std::min(end, page.find("\n.SS ", start + 1));
    }
    return page.substr(start + 1, end == std::string::npos ? std::string::npos : end - start);
}

// The command lines of the EXAMPLES section ("$ ..."), each joined with the lines it continues
// on ("\e" at a line's end).
std::vector<std::string> ExampleCommands(const std::string& page) {
    std::vector<std::string> commands;
    std::istringstream lines(PartOf(page, ".SH EXAMPLES"));
    std::string line;
    bool continued = false;
    while (std::getline(lines, line)) {
        if (continued) {
            commands.back() += " " + line;
        } else if (line.starts_with("$ ")) {
            commands.push_back(line);
        } else {
            continue;
        }
        continued = line.ends_with("\\e");
    }
    return commands;
}

// Whether an example runs the mode with the option ("" for the mode alone), the option as a
// whole word: "\-\-to json" or "\-\-to=json".
bool HasExample(const std::vector<std::string>& commands, const std::string& mode,
                const std::string& option) {
    // Appended piece by piece: GCC 12 warns falsely about "literal" + std::string.
    std::string start = "$ glyphview ";
    start += TroffName(mode);
    start += ' ';
    std::string word = " ";
    word += TroffName(option);
    return std::any_of(commands.begin(), commands.end(), [&](std::string command) {
        command += ' ';
        if (!command.starts_with(start)) {
            return false;
        }
        for (size_t at = command.find(word); !option.empty() && at != std::string::npos;
             at = command.find(word, at + 1)) {
            const char after = command[at + word.size()];
            if (after == ' ' || after == '=') {
                return true;
            }
        }
        return option.empty();
    });
}

// Every mode is in glyphview(1): its switch in the synopsis, an item or a subsection of its
// own, and an example. A mode with options has its subsection of MODES ("glyphview --MODE" in
// its title), where each option that its --help lists has an item and an example uses it.
TEST(ManPages, GlyphviewPageHoldsEveryModeItsOptionsAndAnExampleOfEach) {
    const std::string page = ReadFileBytes(fs::path(GLYPHVIEW_SOURCE_DIR) / "app" / "glyphview.1");
    ASSERT_FALSE(page.empty());
    const std::string synopsis = PartOf(page, ".SH SYNOPSIS");
    const std::vector<std::string> examples = ExampleCommands(page);
    ASSERT_FALSE(Modes().empty());
    for (const Mode& mode : Modes()) {
        const std::string name(mode.name);
        SCOPED_TRACE(name);
        EXPECT_NE(synopsis.find(TroffName(name)), std::string::npos);
        EXPECT_TRUE(HasExample(examples, name, ""));
        if (mode.command == nullptr) {
            EXPECT_TRUE(HasItemFor(page, TroffName(name)));
            continue;
        }
        const std::string part = PartOf(page, ".SS glyphview " + TroffName(name));
        EXPECT_FALSE(part.empty()) << "no subsection for the mode";
        const ProcessResult help = RunProcess({GLYPHVIEW_BINARY, name, "--help"});
        EXPECT_EQ(help.exitStatus, 0);
        EXPECT_EQ(help.standardOutput, CommandHelp(*mode.command));
        std::set<std::string> tabled;
        for (const OptionEntry& option : mode.command->options) {
            tabled.insert("--" + std::string(option.name));
        }
        EXPECT_EQ(OptionsListed(help.standardOutput), tabled);
        for (const std::string& option : tabled) {
            if (option == "--help") {
                continue;  // Every mode's, said once for all.
            }
            EXPECT_TRUE(HasItemFor(part, TroffName(option))) << option;
            EXPECT_TRUE(HasExample(examples, name, option)) << option;
        }
    }
}

// Every id of glyphview --check's own checks has its item in CHECKS, with its level, in the
// order of the table; CHECKS lists no other (the engines' rules are in ENGINE RULES).
TEST(ManPages, GlyphviewPageListsEveryCheckWithItsLevel) {
    const std::string page = ReadFileBytes(fs::path(GLYPHVIEW_SOURCE_DIR) / "app" / "glyphview.1");
    const std::string checks = PartOf(page, ".SH CHECKS");
    ASSERT_FALSE(checks.empty());
    std::vector<std::string> listed;
    const std::regex item(R"re(\n\.TP\n\.BR ([a-z0-9\\-]+) " \((error|warning|note)\)"\n)re");
    for (auto match = std::sregex_iterator(checks.begin(), checks.end(), item);
         match != std::sregex_iterator(); ++match) {
        listed.push_back((*match)[1].str() + " " + (*match)[2].str());
    }
    std::vector<std::string> kinds;
    for (const FindingKind& kind : FindingKinds()) {
        if (IsEngineFinding(kind.finding)) {
            continue;
        }
        kinds.push_back(TroffName(std::string(kind.id)) + " " + std::string(LevelName(kind.level)));
    }
    EXPECT_EQ(listed, kinds);
}

// Every id of an engine's rules has its item in ENGINE RULES under that engine's heading, with its
// level, in the order of the table; the section lists no other.
TEST(ManPages, GlyphviewPageListsEveryEngineRuleUnderItsEngine) {
    const std::string page = ReadFileBytes(fs::path(GLYPHVIEW_SOURCE_DIR) / "app" / "glyphview.1");
    const std::string rules = PartOf(page, ".SH ENGINE RULES");
    ASSERT_FALSE(rules.empty());
    std::vector<std::string> listed;
    const std::regex line(
        R"re(\n\.SS ([a-z0-9\\-]+) |\n\.TP\n\.BR ([a-z0-9\\-]+) " \((error|warning|note)\)"\n)re");
    std::string engine;
    for (auto match = std::sregex_iterator(rules.begin(), rules.end(), line);
         match != std::sregex_iterator(); ++match) {
        if ((*match)[1].matched) {
            engine = (*match)[1].str();
        } else {
            listed.push_back(engine + ": " + (*match)[2].str() + " " + (*match)[3].str());
        }
    }
    std::vector<std::string> kinds;
    for (const FindingKind& kind : FindingKinds()) {
        if (IsEngineFinding(kind.finding)) {
            kinds.push_back(TroffName(std::string(EngineName(kind.engine))) + ": " +
                            TroffName(std::string(kind.id)) + " " +
                            std::string(LevelName(kind.level)));
        }
    }
    EXPECT_EQ(listed, kinds);
}

// The helpers above on a page made for them: an example continued on its next line counts, an
// option only as a whole word after the mode.
TEST(ManPages, ExamplesAreFoundByModeAndWholeOption) {
    const std::string page =
        ".SH MODES\n.SS glyphview \\-\\-try\n.TP\n.BI \\-\\-to \" FORM\"\nthe form\n"
        ".SS glyphview \\-\\-other\n.TP\n.B \\-\\-lossy\n"
        ".SH EXAMPLES\n.nf\n$ glyphview \\-\\-try in.fnt \\e\n      \\-\\-to json out.json\n"
        "$ glyphview \\-\\-tryout \\-\\-lossy x\n$ glyphview \\-\\-other \\-\\-lossyx=1\n.fi\n"
        ".SH SEE ALSO\n";
    const std::vector<std::string> examples = ExampleCommands(page);
    EXPECT_EQ(examples.size(), 3u);
    EXPECT_TRUE(HasExample(examples, "--try", "--to"));
    EXPECT_TRUE(HasExample(examples, "--try", ""));
    EXPECT_FALSE(HasExample(examples, "--try", "--lossy"));
    EXPECT_FALSE(HasExample(examples, "--other", "--lossy"));
    EXPECT_FALSE(HasExample(examples, "--missing", ""));
    const std::string part = PartOf(page, ".SS glyphview \\-\\-try");
    EXPECT_TRUE(HasItemFor(part, "\\-\\-to"));
    EXPECT_FALSE(HasItemFor(part, "\\-\\-lossy"));
    EXPECT_EQ(PartOf(page, ".SS glyphview \\-\\-none"), "");
}

#if defined(GLYPHBAKE_BINARY)
TEST(ManPages, GlyphbakePageNamesEveryOptionOfItsHelp) {
    const std::string page = ReadFileBytes(fs::path(GLYPHVIEW_SOURCE_DIR) / "bake" / "glyphbake.1");
    ASSERT_FALSE(page.empty());
    const ProcessResult help = RunProcess({GLYPHBAKE_BINARY, "--help"});
    ASSERT_EQ(help.exitStatus, 0);
    const std::set<std::string> options = OptionsListed(help.standardOutput);
    EXPECT_GE(options.size(), 8u) << help.standardOutput;
    for (const std::string& option : options) {
        EXPECT_TRUE(HasItemFor(page, TroffName(option))) << option;
    }
}
#endif

}  // namespace
