#pragma once

// The start of the demo: the descriptor is read and its pages decoded on a thread of their own
// while this thread starts the window, so that the first picture waits for the longer of the
// two rather than for both.

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

#include "BitmapFont.h"
#include "Descriptor.h"
#include "DescriptorSteps.h"
#include "PageImage.h"

// A font being read and its pages decoded on a thread of their own. Until WaitForDescriptor
// returns, the font belongs to that thread; after it both may read the font, and only once
// FinishFontLoad has returned may it be changed again.
struct FontLoad {
    font_internal::OpenedDescriptor opened;
    DescriptorFault fault;
    bool readable = false;
    std::atomic<bool> giveUp{false};  // The pages will not be shown: stop decoding them.
    DecodedPages pages;
    std::mutex mutex;
    std::condition_variable descriptorDone;
    bool descriptorRead = false;  // Under mutex.
    // Last, so that it is joined before anything it uses goes.
    std::jthread thread;
};

// Opens the descriptor at path, then reads it into the font and decodes its pages (as
// DecodePageImages does, for the descriptor at path) on a thread of their own, or in series on
// this one when no thread can be had. Returns false, with the system's reason in load.fault and
// nothing started, when the descriptor cannot be opened.
bool StartFontLoad(FontLoad& load, BitmapFont& font, const std::string& path);

// Waits until the descriptor has been read; its pages may still be decoding. Returns false when
// it could not be read, with the system's reason in load.fault, true otherwise (load.fault then
// tells whether it was whole).
bool WaitForDescriptor(FontLoad& load);

// Waits until the thread has ended and hands over the pages it decoded; with giveUp, once it has
// stopped decoding pages that will not be shown (what it made is then dropped).
DecodedPages FinishFontLoad(FontLoad& load, bool giveUp);

// Reads the descriptor at fileName into the font and opens the demo's 640x480 screen, with the
// font's page images loaded where a window could be had; writes what LoadDescriptor, OpenScreen
// and LoadPageImage write, in that order. Ends the process as LoadDescriptor does, before any
// window is shown, when the descriptor cannot be opened or read. Returns whether the descriptor
// was whole; pageMade is what LoadPageImage returns.
bool StartDemo(BitmapFont& font, const std::string& fileName, bool& pageMade);
