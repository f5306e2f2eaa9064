/*
 * Keeps one process-wide count of scratch bytes under a mutex: HoldScratch blocks until its
 * request fits, and the reservation's destructor gives the bytes back and wakes the waiters.
 */
#include "render/ScratchBudget.h"

#include <condition_variable>
#include <mutex>

namespace {

struct Budget {
    std::mutex mutex;
    std::condition_variable released;
    size_t held = 0;
};

Budget& SharedBudget() {
    static Budget budget;
    return budget;
}

}  // namespace

void HoldScratch(ScratchReservation& reservation, size_t bytes) {
    if (bytes == 0 || reservation.bytes != 0) {
        return;
    }
    Budget& budget = SharedBudget();
    std::unique_lock lock(budget.mutex);
    budget.released.wait(lock, [&] {
        // With 200 MiB held, 56 MiB more fits and 57 waits. A request above the budget gets in
        // only at 0 held; held then exceeds the budget, and the first comparison keeps the
        // unsigned subtraction from wrapping.
        return budget.held == 0 ||
               (budget.held <= kScratchBudgetBytes && bytes <= kScratchBudgetBytes - budget.held);
    });
    budget.held += bytes;
    reservation.bytes = bytes;
}

ScratchReservation::~ScratchReservation() {
    if (bytes == 0) {
        return;
    }
    Budget& budget = SharedBudget();
    {
        const std::lock_guard lock(budget.mutex);
        budget.held -= bytes;
    }
    // Waiters ask for different sizes, so all are woken to test their own; waking one might pick a
    // request that still doesn't fit.
    budget.released.notify_all();
}

size_t ScratchHeld() {
    Budget& budget = SharedBudget();
    const std::lock_guard lock(budget.mutex);
    return budget.held;
}
