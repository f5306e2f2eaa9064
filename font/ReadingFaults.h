#pragma once

// The faults that every reader can meet beside its own form's, used by nothing outside font/:
// memory that runs out while a descriptor is read, and a file that is not the same from one
// look at it to the next.

#include <cstdint>
#include <new>
#include <stdexcept>
#include <string>
#include <utility>

#include "Descriptor.h"

namespace font_internal {

inline constexpr const char* kOutOfMemory = "out of memory";
inline constexpr const char* kChangedWhileRead = "changed while being read";

// The place of a fault that belongs to the whole file rather than to a line or a byte.
inline constexpr int64_t kWholeFile = -1;

inline DescriptorFault FaultOf(DescriptorForm form, std::string reason, int64_t position) {
    DescriptorFault fault;
    fault.form = form;
    fault.reason = std::move(reason);
    fault.position = position;
    return fault;
}

// Runs work() and returns true, or false when memory ran out on the way: the allocation that
// failed threw, and whatever work stored before it stays. A reader never lets that exception
// out, so that neither the program nor a program using the library ends by it.
template <typename Work>
bool WithinMemory(Work&& work) {
    try {
        work();
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    } catch (const std::length_error&) {
        return false;
    }
}

}  // namespace font_internal
