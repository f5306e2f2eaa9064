#include "DemoStart.h"

#include <system_error>
#include <utility>

#include "GraphicsScreen.h"
#include "LoadDescriptor.h"

namespace {

// The work of the loading thread: the descriptor, told as soon as it is read, then its pages.
void ReadAndDecode(FontLoad& load, BitmapFont& font, const std::string& path) {
    const bool readable = ReadOpenedDescriptor(font, load.opened, load.fault);
    {
        const std::lock_guard lock(load.mutex);
        load.readable = readable;
        load.descriptorRead = true;
    }
    load.descriptorDone.notify_all();
    if (readable && !load.giveUp.load(std::memory_order_relaxed)) {
        load.pages = DecodePageImages(font, path, &load.giveUp);
    }
}

}  // namespace

bool StartFontLoad(FontLoad& load, BitmapFont& font, const std::string& path) {
    if (!OpenDescriptorFile(load.opened, path, load.fault)) {
        return false;
    }
    try {
        load.thread = std::jthread(ReadAndDecode, std::ref(load), std::ref(font), path);
    } catch (const std::system_error&) {
        ReadAndDecode(load, font, path);  // No thread to be had: one thing after the other.
    }
    return true;
}

bool WaitForDescriptor(FontLoad& load) {
    std::unique_lock lock(load.mutex);
    load.descriptorDone.wait(lock, [&] { return load.descriptorRead; });
    return load.readable;
}

DecodedPages FinishFontLoad(FontLoad& load, bool giveUp) {
    if (giveUp) {
        load.giveUp.store(true, std::memory_order_relaxed);
    }
    if (load.thread.joinable()) {
        load.thread.join();
    }
    return std::move(load.pages);
}

bool StartDemo(BitmapFont& font, const std::string& fileName, bool& pageMade) {
    FontLoad load;
    // No window starts before the descriptor is known to open: a name that is wrong gets its
    // message at once, and the error paths never load SDL.
    if (!StartFontLoad(load, font, fileName)) {
        EndUnreadableDescriptor(fileName, load.fault);
    }
    // Loading SDL and starting its video system shows nothing yet; the window itself waits for
    // the descriptor, so that one that cannot be read after all shows none, and for its fault's
    // line, so that the lines come in their order.
    PrepareScreen();
    if (!WaitForDescriptor(load)) {
        FinishFontLoad(load, true);
        EndUnreadableDescriptor(fileName, load.fault);
    }
    const bool whole = TellDescriptorFault(fileName, load.fault);
    OpenScreen(640, 480, 32, 1, 0, 0);
    // Without a window, or for a size no page can have, the pages are not shown: the decoding
    // stops at once, and LoadPageImage's line comes as ever.
    DecodedPages pages = FinishFontLoad(load, !PageImageCause(font).empty());
    pageMade = KeepPageImages(font, pages);
    return whole;
}
