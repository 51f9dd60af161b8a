#pragma once

namespace testing_support {

/// Counts the allocations made through operator new between `Start` and `Stop`, on every thread. Not available
/// under ThreadSanitizer, whose runtime owns operator new.
struct AllocationCounter {
    static bool Available();
    static void Start();
    /// The allocations since `Start`.
    static int Stop();
};

} // namespace testing_support
