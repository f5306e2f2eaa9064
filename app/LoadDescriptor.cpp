/*
 * Wraps ReadDescriptorFile and sorts its failures: a file that cannot be opened ends the process
 * here, while a fault met later is reported and leaves the font partly filled for the caller.
 */
#include "app/LoadDescriptor.h"

#include <unistd.h>

#include <cstring>

#include "cli/Console.h"
#include "cli/Messages.h"
#include "font/Descriptor.h"

bool LoadDescriptor(BitmapFont& font, const std::string& path) {
    DescriptorFault fault;
    if (!ReadDescriptorFile(font, path, fault)) {
        PrintLine("Error: Cano not open " + path);
        // The fixed line keeps its place and wording; the cause goes to standard error.
        FlushConsole();
        if (fault.systemError != 0) {
            PrintMessage("glyphview", MessagePlace{path}, std::strerror(fault.systemError));
        }
        EndProgram(-1);
    }
    // Reached only once the file was read.
    if (fault.broken()) {
        WriteAllBytes(STDERR_FILENO, "glyphview: " + DescribeDescriptorFault(path, fault) + "\n");
        return false;
    }
    return true;
}
