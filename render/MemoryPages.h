#pragma once

#include <cstddef>

// The system's memory pages under a buffer that a page image is decoded into.

// Memory that a page is being decoded into, kept out of the child of any fork meanwhile. A fork
// marks every private page of the process copy-on-write, so that each page written after it
// faults once more, and is copied while the child lives. A window's start may fork beside the
// decoding (the desktop bus library runs its launcher where no session bus is named), and then
// the decoder paid for every page of a large image twice. While a fork is made the memory is
// left out of the child, which gets none of it; a child of a process with threads may only
// exec, and never touches it. Nothing changes where no fork happens.
struct ForkExclusion {
    int slot = -1;  // The memory's place in the list the fork handlers walk; -1 for none.

    // Keeps the whole memory pages within the size bytes from data out of forks until this
    // goes. Where the list is full the memory is simply not kept out.
    ForkExclusion(const void* data, size_t size);
    ForkExclusion(const ForkExclusion&) = delete;
    ForkExclusion& operator=(const ForkExclusion&) = delete;
    ~ForkExclusion();
};

// Has the system give the whole memory pages within the size bytes from data their memory now,
// in one call, rather than page by page as they are first written, where the system can (Linux
// 5.14 on); elsewhere it does nothing and the pages come as they are written. The contents are
// unchanged.
void PopulateMemory(void* data, size_t size);
