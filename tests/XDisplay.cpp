/*
 * Runs an Xvfb child process for the tests and turns what the probe program prints into window ids
 * and pixel arrays. StartSuiteServer hands out a server only once Start has learned its display
 * number, so a null pointer is what WindowTestsMissing takes as no server. The finding and
 * capturing functions hold no state: each runs the probe once and judges it by its exit status and
 * output.
 */
#include "XDisplay.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

bool XServer::Start(const std::string& screen) {
    if (access("/usr/bin/Xvfb", X_OK) != 0) {
        return false;
    }
    int fds[2];
    if (pipe(fds) != 0) {
        return false;
    }
    // If fork fails, pid_ is -1: the pipe then ends at once, the number stays empty and Stop has
    // nothing to kill.
    pid_ = fork();
    if (pid_ == 0) {
        close(fds[0]);
        const std::string fd = std::to_string(fds[1]);
        const int devNull = open("/dev/null", O_RDWR);
        dup2(devNull, STDOUT_FILENO);
        dup2(devNull, STDERR_FILENO);
        // Without -noreset the server starts afresh whenever its last client leaves, and
        // a glyphview that connects during that reset loses its window.
        execl("/usr/bin/Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", screen.c_str(),
              "-nolisten", "tcp", "-noreset", static_cast<char*>(nullptr));
        // Reached only when execl fails; _exit skips the exit handlers and stdio buffers copied
        // from the parent.
        _exit(127);
    }
    // While the parent held this end open, the read below would never see end of file if the child
    // died.
    close(fds[1]);
    std::string number;
    char byte;
    // Blocks until Xvfb has written its number and a newline, or has exited.
    while (read(fds[0], &byte, 1) == 1 && byte != '\n') {
        number += byte;
    }
    close(fds[0]);
    if (number.empty()) {
        Stop();
        return false;
    }
    display_ = ":" + number;
    return true;
}

void XServer::Stop() {
    if (pid_ > 0) {
        // Waiting reaps the child, and resetting pid_ makes a second call harmless.
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }
}

std::unique_ptr<XServer> StartSuiteServer(const std::string& screen) {
    auto server = std::make_unique<XServer>();
    if (!server->Start(screen)) {
        return nullptr;
    }
    return server;
}

void StopSuiteServer(std::unique_ptr<XServer>& server) {
    if (server != nullptr) {
        server->Stop();
        server = nullptr;
    }
}

std::string WindowTestsMissing(const std::unique_ptr<XServer>& server) {
    if (server == nullptr) {
        return "Xvfb is not available (apt-get install xvfb)";
    }
    if (access("/usr/bin/xdotool", X_OK) != 0) {
        return "xdotool is not available (apt-get install xdotool)";
    }
    return {};
}

std::string FindGlyphviewWindow(const std::string& probe, const RunOptions& options,
                                int timeoutMs) {
    const ProcessResult found =
        RunProcess({probe, "find", "glyphview", std::to_string(timeoutMs)}, options);
    std::string window = found.exitStatus == 0 ? found.standardOutput : "";
    // The probe ends the id with a newline, which must go before the id serves as an argument.
    window.erase(std::remove(window.begin(), window.end(), '\n'), window.end());
    return window;
}

WindowCapture CaptureWindow(const std::string& probe, const std::string& window,
                            const RunOptions& options) {
    WindowCapture capture;
    const ProcessResult result = RunProcess({probe, "capture", window}, options);
    const std::string& bytes = result.standardOutput;
    if (result.exitStatus != 0 || bytes.size() < 8) {
        capture.problem =
            "capture exit " + std::to_string(result.exitStatus) + ": " + result.standardError;
        return capture;
    }
    uint32_t header[2];
    std::memcpy(header, bytes.data(), 8);
    // Widened before multiplying so that the product is not cut to 32 bits. A 2 by 3 window gives
    // 6 pixels, so 8 + 24 = 32 bytes are expected.
    const size_t count = size_t{header[0]} * header[1];
    if (bytes.size() != 8 + 4 * count) {
        capture.problem = "a capture of " + std::to_string(bytes.size()) + " bytes";
        return capture;
    }
    capture.width = static_cast<int32_t>(header[0]);
    capture.height = static_cast<int32_t>(header[1]);
    capture.pixels.resize(count);
    std::memcpy(capture.pixels.data(), bytes.data() + 8, count * 4);
    return capture;
}
