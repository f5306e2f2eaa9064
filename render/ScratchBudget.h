#pragma once

#include <cstddef>

// The scratch memory a page decoder takes beside the image it fills: libpng's rows and the rows
// of a picture wider than its page, stb_image's whole TGA picture. Pages decoded side by side
// share one budget for it, so that together they hold no more than the budget, or than the
// largest of them alone: a decoder that would pass it waits until the others have let go.

// What decoders running at once hold together, unless one of them alone needs more.
constexpr size_t kScratchBudgetBytes = size_t{256} << 20;

// Bytes of the budget held from HoldScratch until the reservation goes out of scope. Declared
// before the decoder's scratch, so that it lasts until the scratch is freed.
struct ScratchReservation {
    size_t bytes = 0;

    ScratchReservation() = default;
    ScratchReservation(const ScratchReservation&) = delete;
    ScratchReservation& operator=(const ScratchReservation&) = delete;
    ~ScratchReservation();
};

// Waits until bytes fit in the budget beside what other decoders hold, or until none holds any,
// then holds them in the reservation, which must hold none yet. A decoder holds one reservation
// at a time and waits for nothing else while it does, so that every wait ends.
void HoldScratch(ScratchReservation& reservation, size_t bytes);

// The bytes all reservations hold now, for the tests.
size_t ScratchHeld();
