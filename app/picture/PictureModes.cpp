/*
 * Takes a picture mode from its command line to a drawn canvas. PreparePicture fills a PictureJob
 * in a fixed order: options, font descriptor, field override, text, size check, pages, and last a
 * hint about the distance field. DrawJobPicture then draws from the finished job without changing
 * it. Two statuses are kept apart: exitStatus belongs to a run that ends early, while job.status
 * remembers a font fault in a run that goes on.
 */
#include "app/picture/PictureModes.h"

#include <cstring>

#include "app/picture/Picture.h"
#include "cli/Messages.h"
#include "font/Descriptor.h"
#include "render/DistanceField.h"
#include "render/FieldLook.h"
#include "render/PageImage.h"

namespace {

constexpr std::string_view kProgram = "glyphview";

// The operands the usage line names, in words for the message when some are missing or extra.
std::string OperandsError(const CommandTable& command, size_t given) {
    // Only a count of exactly one takes the singular: "got 0 operands", "got 1 operand".
    return "expected " + std::string(command.operands) + ", got " + std::to_string(given) +
           (given == 1 ? " operand" : " operands");
}

}  // namespace

bool PreparePicture(const CommandTable& command, const std::vector<std::string>& arguments,
                    size_t operandCount, PictureJob& job, int& exitStatus) {
    ParsedCommand parsed;
    // A false return ends the run with the exitStatus already set by the call, which is how --help
    // leaves without an error.
    if (!ReadCommandLine(command, arguments, parsed, exitStatus)) {
        return false;
    }
    std::string error;
    // Read before the operands are counted, so a bad option value is the error told when both are
    // wrong.
    if (!ReadPictureOptions(parsed, job.request, error)) {
        exitStatus = ReportUsageError(command, error);
        return false;
    }
    if (parsed.operands.size() != operandCount) {
        exitStatus = ReportUsageError(command, OperandsError(command, parsed.operands.size()));
        return false;
    }
    job.operands = parsed.operands;
    // Needs at least one operand, so operandCount must be 1 or more.
    job.fontPath = parsed.operands.front();

    DescriptorFault fault;
    if (!ReadDescriptorFile(job.font, job.fontPath, fault)) {
        PrintMessage(kProgram, MessagePlace{job.fontPath}, "cannot read the font",
                     fault.systemError);
        exitStatus = 1;
        return false;
    }
    // The font was read but has a fault: the run carries on with it, and the fault is kept in
    // job.status, not in exitStatus.
    if (fault.broken()) {
        PrintMessage(kProgram, {}, DescribeDescriptorFault(job.fontPath, fault));
        job.status = 1;
    }
    // Has to come before the scale, inversion and hint checks, which ask the font about its field:
    // with --sdf 4 they see the field asked for and not the descriptor's own.
    if (!job.request.fieldType.empty()) {
        job.font.fieldType = job.request.fieldType;
        job.font.distanceRange = job.request.distanceRange;
    }
    if (!CheckScaleFor(job.request, IsDistanceFieldFont(job.font), error)) {
        exitStatus = ReportUsageError(command, error);
        return false;
    }
    if (job.request.invertField && !IsDistanceFieldFont(job.font)) {
        exitStatus = ReportUsageError(
            command,
            "--invert-field turns a distance field round, and the font declares none "
            "(give --sdf or --msdf)");
        return false;
    }
    // The font's path goes first, then the text file; LoadFontPages is handed the same list
    // further down.
    job.inputs.push_back(job.fontPath);
    if (!job.request.textFile.empty()) {
        std::string reason;
        int errorNumber = 0;
        if (!ReadPictureText(job.request, reason, errorNumber)) {
            PrintMessage(kProgram, MessagePlace{job.request.textFile}, reason, errorNumber);
            exitStatus = 1;
            return false;
        }
        // Standard input names no file, so it stays out of the inputs.
        if (job.request.textFile != "-") {
            job.inputs.push_back(job.request.textFile);
        }
    }
    // A picture of no size it can have is refused before any page takes memory.
    if (!CheckPictureSize(job.font, job.fontPath, job.request, error)) {
        PrintMessage(kProgram, MessagePlace{job.fontPath}, error);
        exitStatus = 1;
        return false;
    }
    // Failure here costs a message and not the run: the function still returns true.
    if (!LoadFontPages(job.font, job.fontPath, &job.inputs, job.request.invertField)) {
        PrintMessage(kProgram, MessagePlace{job.fontPath},
                     "cannot make the page image: " + PageSizeCause(job.font));
    }
    // Comes after the loading because it looks at the page images.
    if (const std::string hint = DistanceFieldHint(job.font, job.request); !hint.empty()) {
        PrintMessage(kProgram, MessagePlace{job.fontPath}, hint);
    }
    return true;
}

// Returns at the first page that gives a reason, so one run shows one hint at most. A field the
// font does not declare is looked for first; the inverted reading gets a hint of its own only when
// the font declares a field.
std::string DistanceFieldHint(const BitmapFont& font, const PictureRequest& request) {
    const bool declared = IsDistanceFieldFont(font);
    const bool severalPages = font.pagesCountReal >= 2;
    // Below two pages the single image is in pageImage and counts as page 0; from two up each page
    // has its entry in pageImages.
    const size_t count = severalPages ? font.pageImages.size() : 1;
    for (size_t id = 0; id < count; ++id) {
        const Image* page = severalPages ? font.pageImages[id] : font.pageImage;
        // A page without an image is passed over, so the others can still give the hint.
        if (page == nullptr) {
            continue;
        }
        const FieldLook look = LookAtField(font, static_cast<int32_t>(id), *page);
        if (look.kind == FieldKind::kNone) {
            continue;
        }
        const std::string name = "page " + std::to_string(id);
        if (!declared) {
            // A field named with a range that draws nothing counts as none declared.
            const std::string declaredAs =
                font.fieldType.empty()
                    ? std::string("the font declares none")
                    : "the font's distanceRange is " + std::to_string(font.distanceRange);
            return name + " looks like a " + FieldKindName(look.kind) + " of range " +
                   std::to_string(look.range) + (look.inverted ? ", stored inverted" : "") +
                   ", but " + declaredAs + ": try " + FieldOption(look);
        }
        if (look.inverted && !request.invertField) {
            return name +
                   "'s distance field reads inverted (the corners of most glyph "
                   "rectangles read as inside): try --invert-field";
        }
    }
    return {};
}

// backgroundGiven is needed because "none" is stored as 0, which could not be told from a value
// never set.
uint32_t BackgroundFor(const PictureRequest& request, bool window) {
    // The demo's blue unless another is asked for: white glyphs over a transparent default
    // looked like an empty picture in viewers that show transparency as white.
    const uint32_t background = request.backgroundGiven ? request.background : kPictureBlue;
    // Only the alpha is forced, the colour stays: FF000080 is held as 0x80FF0000 and shown as
    // 0xFFFF0000, and "none" becomes opaque black.
    return window ? background | 0xFF000000u : background;
}

bool DrawJobPicture(const PictureJob& job, bool window, Picture& picture) {
    std::string error;
    // The picture should be a fresh one, as missing glyphs are added to what it holds. Those
    // glyphs are told but do not make the call fail.
    if (!MakePicture(job.font, job.fontPath, job.request, BackgroundFor(job.request, window),
                     picture, error)) {
        PrintMessage(kProgram, MessagePlace{job.fontPath}, error);
        return false;
    }
    if (picture.missingCount > 0) {
        PrintMessage(kProgram, MessagePlace{job.fontPath}, MissingGlyphsText(picture));
    }
    return true;
}
