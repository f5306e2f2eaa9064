#include "LoadDescriptor.h"

#include <unistd.h>

#include "Console.h"
#include "Descriptor.h"

bool LoadDescriptor(BitmapFont& font, const std::string& path) {
    DescriptorFault fault;
    if (!ReadDescriptorFile(font, path, fault)) {
        PrintLine("Error: Cano not open " + path);
        EndProgram(-1);
    }
    if (fault.broken()) {
        WriteAllBytes(STDERR_FILENO, "glyphview: " + DescribeDescriptorFault(path, fault) + "\n");
        return false;
    }
    return true;
}
