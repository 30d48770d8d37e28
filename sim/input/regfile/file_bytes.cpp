#include "sim/input/regfile/file_bytes.h"

#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <utility>

namespace regfile {
namespace {

// The mappings held, as the bus-error handler reads them: a slot is free while its end is 0.
// Beyond as many files mapped at once, a file is read instead.
struct Slot {
  std::atomic<std::uintptr_t> begin{0};
  std::atomic<std::uintptr_t> end{0};
  std::atomic<const char*> name{nullptr};
};
constexpr std::size_t kSlots = 64;
Slot slots[kSlots];
std::mutex slotsLock;  // taking and freeing slots; the handler only reads them
struct sigaction previous {};

void WriteAll(const char* text) {
  std::size_t size = std::strlen(text);
  while (size > 0) {
    const ssize_t written = ::write(STDERR_FILENO, text, size);
    if (written <= 0) return;  // the exit status still says it
    text += written;
    size -= static_cast<std::size_t>(written);
  }
}

void OnBusError(int signal, siginfo_t* info, void* context) {
  const auto at = reinterpret_cast<std::uintptr_t>(info->si_addr);
  for (const Slot& slot : slots) {
    const std::uintptr_t end = slot.end.load(std::memory_order_acquire);
    if (end == 0 || at < slot.begin.load(std::memory_order_relaxed) || at >= end) continue;
    WriteAll("vexamf-sim: ");
    WriteAll(slot.name.load(std::memory_order_relaxed));
    WriteAll(": the file was cut short while it was read; run again once it is written\n");
    ::_exit(kCutShortStatus);
  }
  // Not one of these files: as it would have been without this handler. A fault is met again
  // once the handler returns; a signal sent is sent again.
  ::sigaction(SIGBUS, &previous, nullptr);
  if (info->si_code <= 0) {
    ::raise(signal);
  } else if ((previous.sa_flags & SA_SIGINFO) != 0 && previous.sa_sigaction != nullptr) {
    previous.sa_sigaction(signal, info, context);
  }
}

void HandleBusErrors() {
  struct sigaction action {};
  action.sa_sigaction = OnBusError;
  action.sa_flags = SA_SIGINFO;
  sigemptyset(&action.sa_mask);
  ::sigaction(SIGBUS, &action, &previous);
}

// A file's pages, mapped read-only, and the slot that names them to the handler.
struct Mapping {
  std::string_view bytes;
  std::string name;
  Slot* slot = nullptr;

  Mapping() = default;
  Mapping(const Mapping&) = delete;
  Mapping& operator=(const Mapping&) = delete;
  ~Mapping() {
    if (slot != nullptr) {
      const std::lock_guard<std::mutex> hold(slotsLock);
      slot->end.store(0, std::memory_order_release);
    }
    ::munmap(const_cast<char*>(bytes.data()), bytes.size());
  }
};

// The file's `size` bytes mapped from `fd`; null when they cannot be (no room, no slot free).
SharedBytes Map(int fd, std::size_t size, const std::string& name) {
  static std::once_flag handled;
  std::call_once(handled, HandleBusErrors);
  void* at = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE | MAP_POPULATE, fd, 0);
  if (at == MAP_FAILED) return nullptr;
  auto mapping = std::make_shared<Mapping>();
  mapping->bytes = std::string_view(static_cast<const char*>(at), size);
  mapping->name = name;
  const std::lock_guard<std::mutex> hold(slotsLock);
  for (Slot& slot : slots) {
    if (slot.end.load(std::memory_order_relaxed) != 0) continue;
    const auto begin = reinterpret_cast<std::uintptr_t>(at);
    slot.name.store(mapping->name.c_str(), std::memory_order_relaxed);
    slot.begin.store(begin, std::memory_order_relaxed);
    slot.end.store(begin + size, std::memory_order_release);
    mapping->slot = &slot;
    return SharedBytes(mapping, &mapping->bytes);
  }
  return nullptr;  // the mapping is undone as it goes
}

}  // namespace

SharedBytes HoldBytes(std::string bytes) {
  struct Held {
    std::string text;
    std::string_view bytes;
  };
  auto held = std::make_shared<Held>();
  held->text = std::move(bytes);
  held->bytes = held->text;
  return SharedBytes(held, &held->bytes);
}

ReadFailure ReadFileBytes(const std::filesystem::path& path, SharedBytes& bytes) {
  bytes.reset();
  ReadFailure failure;
  std::size_t size = 0;
  const int fd = OpenRegular(path, failure.reason, size);
  if (fd < 0) return failure;
  if (size >= kMapFilesFrom) bytes = Map(fd, size, path.string());
  if (bytes != nullptr) {
    ::close(fd);
    return failure;
  }
  std::string text;
  failure = ReadOpenFile(fd, size, text);
  if (failure.reason.empty()) bytes = HoldBytes(std::move(text));
  return failure;
}

}  // namespace regfile
