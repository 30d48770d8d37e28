/*
 * Ends the process when the host is out of memory, reached here from the new handler and from a
 * check of the emulated heap's refusal count after a run. Both go through ExitOutOfMemory, which
 * does not return.
 */
#include "sim/run/out_of_memory.h"

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <new>

#include "platform/host/host_os.h"

namespace sim {

namespace {

// write may take only part of the text, so the loop sends the rest from where it stopped.
void WriteAll(const char* text, std::size_t size) {
  while (size > 0) {
    const ssize_t written = ::write(STDERR_FILENO, text, size);
    if (written <= 0) return;  // nothing more to be done: the exit status still says it
    text += written;
    size -= static_cast<std::size_t>(written);
  }
}

// If a new handler returned, operator new would try again; this one never does.
void NewFailed() { ExitOutOfMemory(); }

}  // namespace

void StopOnOutOfMemory() { std::set_new_handler(NewFailed); }

void ExitOutOfMemory(std::size_t blockBytes) {
  char text[256];
  if (blockBytes == 0) {
    std::snprintf(text, sizeof text, "vexamf-sim: out of memory: the host could not give the "
                                     "simulator the memory it needed\n");
  } else {
    std::snprintf(text, sizeof text,
                  "vexamf-sim: out of memory: the host could not give the emulated heap a block "
                  "of %zu bytes; the driver would have seen an allocation fail that the device "
                  "need not fail, so the run is not reported\n",
                  blockBytes);
  }
  // The _exit that follows runs no static destructors or atexit handlers, which might need memory
  // again.
  WriteAll(text, std::strlen(text));
  ::_exit(kOutOfMemoryStatus);
}

void StopIfTheHostRefusedTheHeap() {
  const hostos::HeapStats heap = hostos::Heap();
  if (heap.hostRefusals != 0) ExitOutOfMemory(heap.largestRefused);
}

}  // namespace sim
