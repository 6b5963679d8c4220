#pragma once
// Process-wide limits of the Linux layer.

namespace platform {

// The walk keeps one folder open per level of the tree: lift the soft limit on
// open files to the hard limit, so that deep trees are not cut short at the
// usual default of 1,024. Failure leaves the limit as it was.
void RaiseOpenFileLimit() noexcept;

}  // namespace platform
