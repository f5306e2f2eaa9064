/*
 * Turns a command line into a drawn picture in two steps that share a PictureJob. PreparePicture
 * fills the job with the request, the font, the operands and the list of files read;
 * DrawJobPicture then draws from the job alone. An error that ends the preparation returns false,
 * while a lesser fault is only printed and the work goes on.
 */
#include "PictureModes.h"

#include <cstring>

#include "Descriptor.h"
#include "DistanceField.h"
#include "Messages.h"
#include "PageImage.h"
#include "Picture.h"

namespace {

constexpr std::string_view kProgram = "glyphview";

// The operands the usage line names, in words for the message when some are missing or extra.
std::string OperandsError(const CommandTable& command, size_t given) {
    // One operand reads "got 1 operand"; 0 or 2 take the plural.
    return "expected " + std::string(command.operands) + ", got " + std::to_string(given) +
           (given == 1 ? " operand" : " operands");
}

}  // namespace

// When this returns false the job may be half filled, so it is not to be drawn; the status to exit
// with is in exitStatus.
bool PreparePicture(const CommandTable& command, const std::vector<std::string>& arguments,
                    size_t operandCount, PictureJob& job, int& exitStatus) {
    ParsedCommand parsed;
    if (!ReadCommandLine(command, arguments, parsed, exitStatus)) {
        return false;
    }
    std::string error;
    if (!ReadPictureOptions(parsed, job.request, error)) {
        exitStatus = ReportUsageError(command, error);
        return false;
    }
    // Checked before front() is taken below, which needs at least one operand; operandCount must
    // therefore be 1 or more.
    if (parsed.operands.size() != operandCount) {
        exitStatus = ReportUsageError(command, OperandsError(command, parsed.operands.size()));
        return false;
    }
    job.operands = parsed.operands;
    job.fontPath = parsed.operands.front();

    DescriptorFault fault;
    if (!ReadDescriptorFile(job.font, job.fontPath, fault)) {
        PrintMessage(kProgram, MessagePlace{job.fontPath}, "cannot read the font",
                     fault.systemError);
        exitStatus = 1;
        return false;
    }
    // A descriptor that was read but is broken does not stop the picture: the fault is printed and
    // kept as job.status 1, while exitStatus stays untouched.
    if (fault.broken()) {
        PrintMessage(kProgram, {}, DescribeDescriptorFault(job.fontPath, fault));
        job.status = 1;
    }
    // A field type in the request replaces the font's own, together with its range. This has to
    // come before CheckScaleFor, whose answer depends on whether the font counts as a distance
    // field.
    if (!job.request.fieldType.empty()) {
        job.font.fieldType = job.request.fieldType;
        job.font.distanceRange = job.request.distanceRange;
    }
    if (!CheckScaleFor(job.request, IsDistanceFieldFont(job.font), error)) {
        exitStatus = ReportUsageError(command, error);
        return false;
    }
    job.inputs.push_back(job.fontPath);
    if (!job.request.textFile.empty()) {
        std::string reason;
        int errorNumber = 0;
        if (!ReadPictureText(job.request, reason, errorNumber)) {
            PrintMessage(kProgram, MessagePlace{job.request.textFile}, reason, errorNumber);
            exitStatus = 1;
            return false;
        }
        // A text file of "-" is read like the others but names no file, so it is left out of the
        // inputs.
        if (job.request.textFile != "-") {
            job.inputs.push_back(job.request.textFile);
        }
    }
    // Failing here only prints the cause: the job still counts as prepared and its status is not
    // changed.
    if (!LoadFontPages(job.font, job.fontPath, &job.inputs)) {
        PrintMessage(kProgram, MessagePlace{job.fontPath},
                     "cannot make the page image: " + PageSizeCause(job.font));
    }
    return true;
}

uint32_t BackgroundFor(const PictureRequest& request, bool window) {
    // The demo's blue unless another is asked for: white glyphs over a transparent default
    // looked like an empty picture in viewers that show transparency as white.
    const uint32_t background = request.backgroundGiven ? request.background : kPictureBlue;
    // A window's background is made opaque by filling the top byte, so 0x80102030 becomes
    // 0xFF102030; otherwise the alpha asked for is kept.
    return window ? background | 0xFF000000u : background;
}

bool DrawJobPicture(const PictureJob& job, bool window, Picture& picture) {
    std::string error;
    if (!MakePicture(job.font, job.fontPath, job.request, BackgroundFor(job.request, window),
                     picture, error)) {
        PrintMessage(kProgram, MessagePlace{job.fontPath}, error);
        return false;
    }
    // Missing glyphs are reported once the picture is made, and it still counts as drawn.
    if (picture.missingCount > 0) {
        PrintMessage(kProgram, MessagePlace{job.fontPath}, MissingGlyphsText(picture));
    }
    return true;
}
