#include "sim/input/host_registry_builder.h"

#include <system_error>
#include <utility>

#include "platform/host/host_os.h"
#include "sim/input/host_registry_sink.h"

namespace sim {

HostRegistryBuilder::HostRegistryBuilder() { hostos::Reset(); }

HostRegistryBuilder::~HostRegistryBuilder() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stop_ = true;
  }
  changed_.notify_all();
  if (worker_.joinable()) worker_.join();
}

void HostRegistryBuilder::Made(const std::vector<regfile::Op>& ops, std::size_t count) {
  {
    std::unique_lock<std::mutex> lock(mutex_);
    FinishList(lock);
    if (failed_) return;
    base_ = ops.data();
    made_ = count;
    if (!worker_.joinable()) {
      try {
        worker_ = std::thread([this] { Work(); });
      } catch (const std::system_error&) {
        return;  // no thread to be had: what is made is applied in line when the parse is done
      }
    }
  }
  changed_.notify_all();
}

void HostRegistryBuilder::Moving() {
  std::unique_lock<std::mutex> lock(mutex_);
  FinishList(lock);
  moving_ = true;
  changed_.wait(lock, [this] { return !busy_; });
}

void HostRegistryBuilder::Moved(const std::vector<regfile::Op>& ops) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    base_ = ops.data();
    moving_ = false;
  }
  changed_.notify_all();
}

void HostRegistryBuilder::Done(const std::vector<regfile::Op>& ops, std::size_t count,
                               bool abandon) {
  std::unique_lock<std::mutex> lock(mutex_);
  FinishList(lock);
  base_ = ops.data();
  made_ = abandon || failed_ ? applied_ : count;
  failed_ = failed_ || abandon;
  listDone_ = true;
  if (!worker_.joinable()) {
    if (applied_ < made_) ApplyInLine(base_ + applied_, base_ + made_);
    applied_ = made_;
  }
  lock.unlock();
  changed_.notify_all();
  if (abandon) {
    lock.lock();
    FinishList(lock);  // the ops may go as soon as this returns
  }
}

bool HostRegistryBuilder::Wait() {
  std::unique_lock<std::mutex> lock(mutex_);
  FinishList(lock);
  return !failed_;
}

bool HostRegistryBuilder::Take() {
  std::unique_lock<std::mutex> lock(mutex_);
  FinishList(lock);
  return !failed_ && !std::exchange(taken_, true);
}

void HostRegistryBuilder::FinishList(std::unique_lock<std::mutex>& lock) {
  if (!listDone_) return;
  changed_.wait(lock, [this] { return !busy_ && (applied_ == made_ || failed_); });
  base_ = nullptr;
  made_ = 0;
  applied_ = 0;
  listDone_ = false;
}

void HostRegistryBuilder::ApplyInLine(const regfile::Op* begin, const regfile::Op* end) {
  // The run reads the registry while the imported ops are still there: their bytes are not
  // copied (ImportedRegistry::TakeBuiltInHost).
  HostRegistrySink sink(true);
  regfile::Apply(begin, end, sink);
}

void HostRegistryBuilder::Work() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    changed_.wait(lock, [this] { return stop_ || (!moving_ && !failed_ && applied_ < made_); });
    if (stop_) return;
    const regfile::Op* from = base_ + applied_;
    const regfile::Op* to = base_ + made_;
    busy_ = true;
    lock.unlock();
    bool applied = true;
    try {
      ApplyInLine(from, to);
    } catch (...) {  // left to the run's own set-up, which applies the ops again and says why
      applied = false;
    }
    lock.lock();
    busy_ = false;
    applied_ += static_cast<std::size_t>(to - from);
    failed_ = failed_ || !applied;
    changed_.notify_all();
  }
}

}  // namespace sim
