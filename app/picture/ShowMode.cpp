// glyphview --show: the picture in a window of its size, until a key or a close.

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "app/picture/Picture.h"
#include "app/picture/PictureModes.h"
#include "cli/Messages.h"
#include "render/GraphicsScreen.h"
#include "render/PageImage.h"

namespace {

constexpr std::string_view kProgram = "glyphview";
// The largest window: a larger picture shows its top left.
constexpr int32_t kLargestWindowSide = 2048;

// Copies the picture's top left into the window's framebuffer, as much as it holds.
void CopyIntoScreen(const Canvas& canvas) {
    const PixelTarget screen = ScreenTarget();
    const int32_t width = std::min(screen.width, canvas.width);
    const int32_t height = std::min(screen.height, canvas.height);
    for (int32_t row = 0; row < height; ++row) {
        std::memcpy(screen.pixels + static_cast<size_t>(row) * screen.width,
                    canvas.pixels.data() + static_cast<size_t>(row) * canvas.width,
                    static_cast<size_t>(std::max(width, 0)) * sizeof(uint32_t));
    }
}

}  // namespace

int RunShowMode(const std::vector<std::string>& arguments) {
    PictureJob job;
    int exitStatus = 0;
    if (!PreparePicture(kShowCommand, arguments, 1, job, exitStatus)) {
        return exitStatus;
    }
    Picture picture;
    if (!DrawJobPicture(job, true, picture)) {
        return 1;
    }
    if (!OpenScreen(std::min(picture.canvas.width, kLargestWindowSide),
                    std::min(picture.canvas.height, kLargestWindowSide), 32, 1, 0, 0)) {
        PrintMessage(kProgram, {}, "cannot open a window: " + ScreenFailure());
        return 1;
    }
    CopyIntoScreen(picture.canvas);
    WaitKey();
    FreePageImage(job.font);
    return job.status;
}
