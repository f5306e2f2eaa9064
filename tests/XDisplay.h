#pragma once

// The X display of the window tests: an Xvfb server of their own, and the windows on it found
// and captured through the x_window_probe program.

#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "ProcessRunner.h"

// One Xvfb server for a whole suite, on a display number it picks itself.
class XServer {
public:
    // Starts Xvfb with a screen of the size ("800x600x24"); false when it is not installed or
    // does not start.
    bool Start(const std::string& screen = "800x600x24");
    void Stop();
    const std::string& display() const { return display_; }

private:
    pid_t pid_ = -1;
    std::string display_;
};

// Starts a suite's Xvfb server with a screen of the size; null when none can be had.
std::unique_ptr<XServer> StartSuiteServer(const std::string& screen = "800x600x24");

// Stops the suite's server and frees it; null is left alone.
void StopSuiteServer(std::unique_ptr<XServer>& server);

// Why the window tests cannot run here (no Xvfb server, or no xdotool to press keys); empty
// when they can.
std::string WindowTestsMissing(const std::unique_ptr<XServer>& server);

// The id of the viewable window titled "glyphview", or empty when none shows in time.
std::string FindGlyphviewWindow(const std::string& probe, const RunOptions& options, int timeoutMs);

// A window's pixels as 0x00RRGGBB, row by row; no pixels, with the problem, when the capture
// failed.
struct WindowCapture {
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint32_t> pixels;
    std::string problem;
};

WindowCapture CaptureWindow(const std::string& probe, const std::string& window,
                            const RunOptions& options);
