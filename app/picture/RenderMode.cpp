// glyphview --render: the picture into a PNG file, without a display and without loading SDL.

#include <unistd.h>

#include <string>
#include <vector>

#include "app/picture/Picture.h"
#include "app/picture/PictureModes.h"
#include "cli/Console.h"
#include "cli/Messages.h"
#include "cli/SafeOutput.h"
#include "render/PageImage.h"
#include "render/PngWriter.h"

namespace {

// Runs the render command as a chain of steps, each of which ends it on failure: prepare the job,
// check the output path, draw, then write. The same OutputRules serve the early path check and the
// later opening of the pending file. Write failures are printed where they occur, so the caller
// only turns the returned bool into an exit status.
constexpr std::string_view kProgram = "glyphview";

void ReportOutputFailure(const OutputFailure& failure) {
    WriteAllBytes(STDERR_FILENO, FormatOutputFailure(kProgram, failure));
}

// Writes the picture through a temporary file and a rename. Returns false after its message.
bool WritePicture(const Picture& picture, const std::string& path, const OutputRules& rules) {
    OutputFailure failure;
    PendingFile file;
    if (!BeginPendingFile(file, path, rules, failure)) {
        ReportOutputFailure(failure);
        return false;
    }
    const PngSink sink = [&](std::string_view bytes) {
        return WritePendingFile(file, bytes, failure);
    };
    std::string error;
    if (!WritePng(picture.canvas, picture.withAlpha, sink, error)) {
        // A failed sink and a failed encoding both end here; a fault recorded in failure by
        // WritePendingFile marks the first, while the second is described by error.
        if (failure.fault != OutputFault::kNone) {
            ReportOutputFailure(failure);
        } else {
            PrintMessage(kProgram, MessagePlace{path}, "cannot encode the PNG: " + error);
        }
        return false;
    }
    if (!PlacePendingFile(file, failure)) {
        ReportOutputFailure(failure);
        return false;
    }
    KeepPendingFile(file);
    return true;
}

}  // namespace

int RunRenderMode(const std::vector<std::string>& arguments) {
    PictureJob job;
    int exitStatus = 0;
    if (!PreparePicture(kRenderCommand, arguments, 2, job, exitStatus)) {
        return exitStatus;
    }
    const std::string& output = job.operands[1];
    const OutputRules rules{job.inputs, job.request.force, true};
    OutputFailure failure;
    // Refused before anything is drawn or written.
    if (!CheckOutputPath(output, rules, failure)) {
        ReportOutputFailure(failure);
        return 1;
    }
    Picture picture;
    if (!DrawJobPicture(job, false, picture)) {
        return 1;
    }
    // The result is held so that the font is released whether or not the write succeeded.
    const bool written = WritePicture(picture, output, rules);
    FreePageImage(job.font);
    // A failed write gives 1 whatever job.status holds.
    return written ? job.status : 1;
}
