/*
 * Converts a font descriptor into another form, or into a set of files fitted to named engines,
 * and turns the result into messages and an exit status. RunConvertMode reads the command line
 * into a ConvertRequest and checks the output path, then takes one of two ways: without engines
 * ConvertFont makes the bytes of a single output, with engines RunTargetConversion makes and
 * writes several files together. Both ways build the output in memory, print the messages next and
 * write last, so a refused conversion reaches no writing call.
 */
#include "app/ConvertMode.h"

#include <algorithm>
#include <csignal>
#include <cstdint>

#include "convert/TargetConversion.h"
#include "check/engines/Engines.h"
#include "cli/Messages.h"
#include "cli/SafeOutput.h"
#include "font/DescriptorWriter.h"

namespace {

constexpr std::string_view kProgram = "glyphview";

// ReadConvertRequest looks these options up by the same strings, so a name changed here must
// change there too.
constexpr OptionEntry kConvertOptions[] = {
    {"to", 0, "FORM", "the form to write: text, xml, binary or json (default: by OUTPUT's name)"},
    {"target", 0, "ENGINE",
     "write the font so that ENGINE's loader reads it, fixing what its rules flag (repeatable)"},
    {"bleed", 0, "",
     "with --target: transparent texels of pages written again take the colour "
     "of their nearest glyph texel"},
    {"lossy", 0, "", "write what the form can hold, a warning for each kind of change"},
    {"force", 0, "", "replace an existing OUTPUT"},
    kHelpOption,
};

// FormNamed searches this table. The help of --to and the message for a bad value spell the same
// names out, so a new form needs all three.
constexpr struct {
    std::string_view name;
    DescriptorForm form;
} kFormNames[] = {{"text", DescriptorForm::kText},
                  {"xml", DescriptorForm::kXml},
                  {"binary", DescriptorForm::kBinary},
                  {"json", DescriptorForm::kJson}};

// What the command line asks for.
struct ConvertRequest {
    std::string input;
    std::string output;
    DescriptorForm form = DescriptorForm::kText;
    bool lossy = false;
    bool force = false;
    std::vector<Engine> engines;  // --target, each once in the order given.
    bool bleed = false;
};

// Only the letters of text are folded, and only A to Z, so ending must be given in lower case:
// "A.XML" matches ".xml", but no text would match ".XML". The length test comes first because the
// subtraction from text.end() would otherwise leave the text.
bool EndsWithInAnyCase(std::string_view text, std::string_view ending) {
    return text.size() >= ending.size() &&
           std::equal(ending.begin(), ending.end(), text.end() - ending.size(),
                      [](char wanted, char given) {
                          const bool capital = given >= 'A' && given <= 'Z';
                          return wanted == (capital ? static_cast<char>(given - 'A' + 'a') : given);
                      });
}

std::string Counted(int64_t count, std::string_view one, std::string_view many) {
    return std::to_string(count) + " " + std::string(count == 1 ? one : many);
}

// Reads the options and operands; false with the text of the usage error.
bool ReadConvertRequest(const ParsedCommand& parsed, ConvertRequest& request, std::string& error) {
    if (parsed.operands.size() != 2) {
        error = "expected " + std::string(kConvertCommand.operands) + ", got " +
                Counted(static_cast<int64_t>(parsed.operands.size()), "operand", "operands");
        return false;
    }
    request.input = parsed.operands[0];
    request.output = parsed.operands[1];
    // The form from the output's name is set first and --to overrides it: OUTPUT "a.xml" with --to
    // json is written as JSON.
    request.form = FormForOutputName(request.output);
    if (const std::string* to = LastValue(parsed, "to"); to != nullptr) {
        if (!FormNamed(*to, request.form)) {
            error = "bad value " + QuotedValue(*to) + " for --to (text, xml, binary or json)";
            return false;
        }
    }
    request.lossy = HasOption(parsed, "lossy");
    request.force = HasOption(parsed, "force");
    request.bleed = HasOption(parsed, "bleed");
    const std::span<const std::string_view> names = EngineNames();
    for (const GivenOption& option : parsed.options) {
        if (option.name != "target") {
            continue;
        }
        const auto found = std::find(names.begin(), names.end(), option.value);
        if (found == names.end()) {
            std::string known;
            for (const std::string_view name : names) {
                known += (known.empty() ? "" : ", ") + std::string(name);
            }
            error =
                "--target: no engine is named " + QuotedValue(option.value) + " (" + known + ")";
            return false;
        }
        // The position in EngineNames() is taken as the Engine's value, so the names must stand in
        // the order of the enum: a match at the third name gives the Engine of value 2.
        const auto engine = static_cast<Engine>(found - names.begin());
        if (std::find(request.engines.begin(), request.engines.end(), engine) ==
            request.engines.end()) {
            request.engines.push_back(engine);
        }
    }
    // Tested after the loop, so --bleed may stand before or after --target on the command line.
    if (request.bleed && request.engines.empty()) {
        error = "--bleed works with --target only";
        return false;
    }
    return true;
}

// Writes every file of the conversion by the rules, all or none. False after its message.
bool WriteConvertedFiles(const TargetConversion& conversion, const OutputRules& rules) {
    // Works in two passes: each file is begun and written in full before the first is placed, so a
    // write that fails on the last page is met while no file has been placed yet.
    std::vector<PendingFile> files(conversion.files.size());
    OutputFailure failure;
    for (size_t index = 0; index < files.size(); ++index) {
        const ConvertedFile& file = conversion.files[index];
        if (!BeginPendingFile(files[index], file.path, rules, failure) ||
            !WritePendingFile(files[index], file.bytes, failure)) {
            PrintMessage(kProgram, {}, DescribeOutputFailure(failure));
            return false;
        }
    }
    for (PendingFile& file : files) {
        if (!PlacePendingFile(file, failure)) {
            PrintMessage(kProgram, {}, DescribeOutputFailure(failure));
            return false;
        }
    }
    // Reached only once each file has been placed; the failures above return without this call.
    KeepPendingFiles(files);
    return true;
}

// --convert --target: the font read, converted for the engines and written with its pages.
int RunTargetConversion(const ConvertRequest& request, const OutputRules& rules) {
    TargetRequest target;
    target.engines = request.engines;
    target.input = request.input;
    target.output = request.output;
    target.form = request.form;
    target.lossy = request.lossy;
    target.bleed = request.bleed;
    TargetConversion conversion;
    {
        // The font lives only in this block, so its memory is free before the files are written.
        // The conversion must therefore hold nothing that points into it.
        BitmapFont font;
        DescriptorFault fault;
        const std::string readPath = request.input == "-" ? "/dev/stdin" : request.input;
        // False means that nothing usable was read. A font with a fault partway still passes, and
        // its fault goes on to the conversion.
        if (!ReadDescriptorFile(font, readPath, fault)) {
            PrintMessage(kProgram, {request.input}, "cannot read the font", fault.systemError);
            return 1;
        }
        conversion = ConvertForTargets(font, fault, target);
    }
    for (const std::string& message : conversion.messages) {
        PrintMessage(kProgram, {}, message);
    }
    if (!conversion.written) {
        return conversion.exitStatus;
    }
    // Which pages were read is known only now, so they join the input in a copy of the rules, and
    // the writing is checked against them as well.
    OutputRules withPages = rules;
    withPages.inputs.insert(withPages.inputs.end(), conversion.pagesRead.begin(),
                            conversion.pagesRead.end());
    if (!WriteConvertedFiles(conversion, withPages)) {
        return 1;
    }
    return conversion.exitStatus;
}

// A writing that ran out of memory names the whole font, not a value: it is no loss that
// --lossy could take.
bool RanOutOfMemory(const DescriptorWriting& writing) {
    return !writing.problems.empty() && writing.problems.front().field == "font";
}

// The lines of a refused writing: the first values, one line each, then their count.
void TellRefusal(const DescriptorWriting& writing, std::string_view outputName, DescriptorForm form,
                 Conversion& conversion) {
    // With 25 problems found and at least ten held in the list, ten get a line and the last
    // message says "25 values (10 listed)"; with three, all three are named and the bracket is
    // left out.
    const size_t listed = std::min(writing.problems.size(), kListedConversionProblems);
    for (size_t index = 0; index < listed; ++index) {
        conversion.messages.push_back(MessageText(
            {outputName}, DescribeDescriptorProblem(writing.problems[index], WriteMode::kStrict)));
    }
    // Returns before the closing line below, whose advice to use --lossy would not help here. The
    // loop above has already told the problem itself.
    if (RanOutOfMemory(writing)) {
        conversion.messages.push_back(MessageText({outputName}, "nothing written"));
        return;
    }
    std::string count = Counted(writing.problemCount, "value", "values");
    if (writing.problemCount > static_cast<int64_t>(listed)) {
        count += " (" + std::to_string(listed) + " listed)";
    }
    conversion.messages.push_back(MessageText(
        {outputName}, "nothing written: " + count + " that the " + DescriptorFormName(form) +
                          " form cannot hold; --lossy writes what it holds instead"));
}

}  // namespace

extern const CommandTable kConvertCommand = {
    "glyphview", "--convert", "INPUT OUTPUT",
    "Writes the font INPUT in another descriptor form as OUTPUT; - is standard input or output. "
    "With --target, writes it (and its pages, beside OUTPUT) the way each ENGINE loads it.",
    kConvertOptions};

// Names match exactly, so "XML" is not found. The form keeps its value when no name matches.
bool FormNamed(std::string_view name, DescriptorForm& form) {
    for (const auto& entry : kFormNames) {
        if (entry.name == name) {
            form = entry.form;
            return true;
        }
    }
    return false;
}

// Only the end of the path counts: "a.json.txt" gives text, and a name that is just ".bin" gives
// binary.
DescriptorForm FormForOutputName(std::string_view path) {
    if (EndsWithInAnyCase(path, ".json")) {
        return DescriptorForm::kJson;
    }
    if (EndsWithInAnyCase(path, ".xml")) {
        return DescriptorForm::kXml;
    }
    if (EndsWithInAnyCase(path, ".bin")) {
        return DescriptorForm::kBinary;
    }
    return DescriptorForm::kText;
}

// Two things can refuse the font: a fault when not lossy, and a writing that was not made. Each
// sets exitStatus to 1 and returns with written still false and no bytes.
Conversion ConvertFont(const BitmapFont& font, const DescriptorFault& fault,
                       std::string_view inputName, std::string_view outputName, DescriptorForm form,
                       bool lossy) {
    Conversion conversion;
    const std::string input(inputName);
    if (fault.broken()) {
        conversion.exitStatus = 1;
        conversion.messages.push_back(DescribeDescriptorFault(input, fault));
        if (!lossy) {
            conversion.messages.push_back(MessageText(
                {outputName}, "nothing written: " + input +
                                  " has a fault; --lossy converts what was read before it"));
            return conversion;
        }
        // exitStatus stays 1 from here on, so a faulty font converted with --lossy is written and
        // still reported as failed.
        conversion.messages.push_back(MessageText(
            {outputName}, "warning: holds only what was read of " + input + " before its fault"));
    }
    const WriteMode mode = lossy ? WriteMode::kLossy : WriteMode::kStrict;
    DescriptorWriting writing = WriteDescriptor(font, form, mode);
    // Tested in lossy mode too, since a writing can fail for want of memory and not only for
    // values the form cannot hold.
    if (!writing.written) {
        conversion.exitStatus = 1;
        TellRefusal(writing, outputName, form, conversion);
        return conversion;
    }
    // Problems of a writing that was made become warnings and leave exitStatus alone: a font
    // without a fault that has three of them gives three lines and status 0.
    for (const DescriptorProblem& problem : writing.problems) {
        conversion.messages.push_back(
            MessageText({outputName}, "warning: " + DescribeDescriptorProblem(problem, mode)));
    }
    conversion.written = true;
    conversion.bytes = std::move(writing.bytes);
    return conversion;
}

int RunConvertMode(const std::vector<std::string>& arguments) {
    // Past a file-size limit the kernel would end the process before it removed its temporary
    // file; ignored, the write fails with EFBIG and the run cleans up and says why.
    std::signal(SIGXFSZ, SIG_IGN);
    ParsedCommand parsed;
    int exitStatus = 0;
    if (!ReadCommandLine(kConvertCommand, arguments, parsed, exitStatus)) {
        return exitStatus;
    }
    ConvertRequest request;
    std::string error;
    if (!ReadConvertRequest(parsed, request, error)) {
        return ReportUsageError(kConvertCommand, error);
    }
    // Only the engines, the output and the form are filled in, as this check runs before the input
    // is opened. A form that does not suit the engines thus ends as a usage error, not as a failed
    // conversion.
    if (!request.engines.empty()) {
        TargetRequest target;
        target.engines = request.engines;
        target.output = request.output;
        target.form = request.form;
        if (!CheckTargetForm(target, error)) {
            return ReportUsageError(kConvertCommand, error);
        }
    }
    // Refused before the input is read, so that a large input is not read for nothing; checked
    // again as the file is made.
    const OutputRules rules = {{request.input}, request.force, true};
    OutputFailure failure;
    if (!CheckOutputPath(request.output, rules, failure)) {
        PrintMessage(kProgram, {}, DescribeOutputFailure(failure));
        return 1;
    }
    if (!request.engines.empty()) {
        return RunTargetConversion(request, rules);
    }
    Conversion conversion;
    {
        // The font goes once its bytes are made: only one of them is held while they are written.
        BitmapFont font;
        DescriptorFault fault;
        const std::string readPath = request.input == "-" ? "/dev/stdin" : request.input;
        if (!ReadDescriptorFile(font, readPath, fault)) {
            PrintMessage(kProgram, {request.input}, "cannot read the font", fault.systemError);
            return 1;
        }
        conversion =
            ConvertFont(font, fault, request.input, request.output, request.form, request.lossy);
    }
    // Printed before the test of written, so the reasons for a refusal are told as well as the
    // warnings of a conversion that goes on.
    for (const std::string& message : conversion.messages) {
        PrintMessage(kProgram, {}, message);
    }
    if (!conversion.written) {
        return conversion.exitStatus;
    }
    if (!WriteOutputFile(request.output, conversion.bytes, rules, failure)) {
        PrintMessage(kProgram, {}, DescribeOutputFailure(failure));
        return 1;
    }
    // Not a plain 0: a font with a fault that --lossy wrote successfully still ends with 1.
    return conversion.exitStatus;
}
