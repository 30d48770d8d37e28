// When the host runs out of memory the simulator stops at once, with a message on standard error
// and an exit status of its own: never a silent abort, and never a report in which the driver
// seems to have met a failure the device would not give it.
#ifndef VEXAMF_SIM_RUN_OUT_OF_MEMORY_H
#define VEXAMF_SIM_RUN_OUT_OF_MEMORY_H

#include <cstddef>

namespace sim {

constexpr int kOutOfMemoryStatus = 5;

// From now on, memory that operator new cannot get anywhere in the process (a thread, a
// destructor, the emulated OS inside a call of the driver) ends it with ExitOutOfMemory.
void StopOnOutOfMemory();

// Writes the message (nothing allocated on the way) and ends the process with
// kOutOfMemoryStatus. blockBytes: the emulated heap's block the host refused, 0 for none.
[[noreturn]] void ExitOutOfMemory(std::size_t blockBytes = 0);

// After a run: when the host refused the emulated heap a block, the driver saw a failure that
// no fault asked for, so the run says nothing about it and the process stops.
void StopIfTheHostRefusedTheHeap();

}  // namespace sim

#endif  // VEXAMF_SIM_RUN_OUT_OF_MEMORY_H
