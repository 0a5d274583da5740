#pragma once

#include <QtGlobal>

#include <functional>

// Runs a piece of a test in a child process whose address space may grow only a little, so
// that a test can show that some work allocates nothing large: an allocation beyond the
// headroom fails there instead of succeeding.
namespace AddressSpace {

// What the child reports besides the body's own result (which should stay below these).
constexpr int kOutOfMemory = 100;   // std::bad_alloc escaped the body
constexpr int kOtherError = 101;    // any other exception escaped the body
constexpr int kCrashed = 102;       // the child died of a signal

// False under AddressSanitizer, which reserves a vast address space of its own: the child
// then runs without a limit.
bool canLimit();

// Forks; the child limits its address space to what is mapped now plus `headroom` bytes,
// runs `body` and exits with its result. Returns the child's result.
int runLimited(qint64 headroom, const std::function<int()> &body);

} // namespace AddressSpace
