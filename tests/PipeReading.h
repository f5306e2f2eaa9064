#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <string_view>

#include "font/BitmapFont.h"
#include "font/Descriptor.h"
#include "ProcessRunner.h"
#include "font/TextSlices.h"

// Writes the bytes into a FIFO in the folder from a child process and hands its path to read,
// whose result it returns; false also when the FIFO cannot be made.
template <typename Read>
bool ReadFilledFifo(const TempDir& dir, std::string_view bytes, Read&& read) {
    const std::string fifo = (dir.path() / "pipe").string();
    std::filesystem::remove(fifo);
    if (mkfifo(fifo.c_str(), 0600) != 0) {
        return false;
    }
    const pid_t writer = fork();
    if (writer < 0) {
        return false;
    }
    if (writer == 0) {
        const int file = open(fifo.c_str(), O_WRONLY);
        size_t done = 0;
        while (file >= 0 && done < bytes.size()) {
            const ssize_t wrote = write(file, bytes.data() + done, bytes.size() - done);
            if (wrote <= 0) {
                break;
            }
            done += static_cast<size_t>(wrote);
        }
        _exit(0);
    }
    const bool result = read(fifo);
    waitpid(writer, nullptr, 0);
    return result;
}

// Reads the bytes as a descriptor through a pipe a child process fills.
inline bool ReadThroughPipe(const TempDir& dir, std::string_view bytes, BitmapFont& font,
                            DescriptorFault& fault) {
    return ReadFilledFifo(
        dir, bytes, [&](const std::string& fifo) { return ReadDescriptorFile(font, fifo, fault); });
}

// The same by the plan.
inline bool ReadThroughPipe(const TempDir& dir, std::string_view bytes, BitmapFont& font,
                            DescriptorFault& fault, const TextReadPlan& plan) {
    return ReadFilledFifo(dir, bytes, [&](const std::string& fifo) {
        return ReadDescriptorFile(font, fifo, fault, plan);
    });
}
