#include "render/ScratchBudget.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <optional>
#include <thread>

namespace {

TEST(ScratchBudget, AReservationHoldsItsBytesUntilItEnds) {
    ASSERT_EQ(ScratchHeld(), 0u);
    {
        ScratchReservation reservation;
        HoldScratch(reservation, 1000);
        EXPECT_EQ(ScratchHeld(), 1000u);
        HoldScratch(reservation, 5);  // One reservation holds once.
        EXPECT_EQ(reservation.bytes, 1000u);
        ScratchReservation nothing;
        HoldScratch(nothing, 0);
        EXPECT_EQ(ScratchHeld(), 1000u);
    }
    EXPECT_EQ(ScratchHeld(), 0u);
    // Alone, a decoder may hold more than the whole budget: it then decodes as it always did.
    ScratchReservation large;
    HoldScratch(large, 3 * kScratchBudgetBytes);
    EXPECT_EQ(ScratchHeld(), 3 * kScratchBudgetBytes);
}

// Decoders side by side share the budget: one that would pass it waits until the others have
// let go, while one that fits goes on at once.
TEST(ScratchBudget, ADecoderThatWouldPassTheBudgetWaitsForTheOthers) {
    std::optional<ScratchReservation> first;
    first.emplace();
    HoldScratch(*first, kScratchBudgetBytes - 100);
    std::atomic<bool> held{false};
    std::thread waiting([&held] {
        ScratchReservation second;
        HoldScratch(second, 200);
        held = true;
    });
    {
        ScratchReservation fitting;
        HoldScratch(fitting, 100);  // Would never return if it waited as the second does.
        EXPECT_EQ(ScratchHeld(), kScratchBudgetBytes);
    }
    usleep(100000);
    EXPECT_FALSE(held) << "the second decoder did not wait";
    first.reset();
    waiting.join();
    EXPECT_TRUE(held);
    EXPECT_EQ(ScratchHeld(), 0u);
}

}  // namespace
