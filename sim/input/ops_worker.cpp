/*
 * Works through a growing array of ops on a background thread while the array is still being
 * filled. Made publishes progress, Moving and Moved bracket a relocation of the array, and Done
 * closes the list, which FinishList drains before the next begins or a result is read. The mutex
 * guards the shared counters and flags; the thread runs work_ unlocked, with busy_ marking the ops
 * as in use.
 */
#include "sim/input/ops_worker.h"

#include <system_error>
#include <utility>

namespace sim {

OpsWorker::OpsWorker(Work work) : work_(std::move(work)) {}

// A batch under way is finished; ops not yet picked up are dropped.
OpsWorker::~OpsWorker() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stop_ = true;
  }
  changed_.notify_all();
  if (worker_.joinable()) worker_.join();
}

void OpsWorker::Made(const std::vector<regfile::Op>& ops, std::size_t count) {
  {
    std::unique_lock<std::mutex> lock(mutex_);
    FinishList(lock);
    if (failed_) return;
    base_ = ops.data();
    // The count is a total since the list began, on the same scale as applied_, not an increment.
    made_ = count;
    if (!worker_.joinable()) {
      try {
        worker_ = std::thread([this] { Run(); });
      } catch (const std::system_error&) {
        return;  // no thread to be had: what is made is worked on in line when the parse is done
      }
    }
  }
  changed_.notify_all();
}

void OpsWorker::Moving() {
  std::unique_lock<std::mutex> lock(mutex_);
  FinishList(lock);
  moving_ = true;
  // With moving_ set no new batch starts, so once busy_ clears nothing reads the old array.
  changed_.wait(lock, [this] { return !busy_; });
}

void OpsWorker::Moved(const std::vector<regfile::Op>& ops) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    base_ = ops.data();
    moving_ = false;
  }
  changed_.notify_all();
}

void OpsWorker::Done(const std::vector<regfile::Op>& ops, std::size_t count, bool abandon) {
  std::unique_lock<std::mutex> lock(mutex_);
  FinishList(lock);
  base_ = ops.data();
  // After a failure nothing more is to be picked up, so the goal shrinks to what is already
  // applied.
  made_ = abandon || failed_ ? applied_ : count;
  failed_ = failed_ || abandon;
  listDone_ = true;
  if (!worker_.joinable()) {
    if (applied_ < made_) WorkInLine(base_ + applied_, base_ + made_);
    applied_ = made_;
  }
  lock.unlock();
  changed_.notify_all();
  if (abandon) {
    lock.lock();
    FinishList(lock);  // the ops may go as soon as this returns
  }
}

bool OpsWorker::Wait() {
  std::unique_lock<std::mutex> lock(mutex_);
  FinishList(lock);
  return !failed_;
}

bool OpsWorker::Take() {
  std::unique_lock<std::mutex> lock(mutex_);
  FinishList(lock);
  return !failed_ && !std::exchange(taken_, true);
}

std::size_t OpsWorker::Followed() {
  std::unique_lock<std::mutex> lock(mutex_);
  FinishList(lock);
  return before_;
}

void OpsWorker::FinishList(std::unique_lock<std::mutex>& lock) {
  if (!listDone_) return;
  // After a failure the counts may never meet, so failed_ ends the wait too.
  changed_.wait(lock, [this] { return !busy_ && (applied_ == made_ || failed_); });
  // Carries the total over, so op numbers run on across lists.
  before_ += made_;
  base_ = nullptr;
  made_ = 0;
  applied_ = 0;
  listDone_ = false;
}

void OpsWorker::WorkInLine(const regfile::Op* begin, const regfile::Op* end) {
  try {
    work_(begin, end, before_ + static_cast<std::size_t>(begin - base_));
  } catch (...) {  // left to whoever needs the work done, who does it again and says why
    failed_ = true;
  }
}

void OpsWorker::Run() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    changed_.wait(lock, [this] { return stop_ || (!moving_ && !failed_ && applied_ < made_); });
    if (stop_) return;
    const regfile::Op* from = base_ + applied_;
    const regfile::Op* to = base_ + made_;
    const std::size_t first = before_ + applied_;
    busy_ = true;
    lock.unlock();
    bool worked = true;
    try {
      work_(from, to, first);
    } catch (...) {  // left to whoever needs the work done, who does it again and says why
      worked = false;
    }
    lock.lock();
    busy_ = false;
    // Advances by the batch taken, since made_ may have grown meanwhile.
    applied_ += static_cast<std::size_t>(to - from);
    failed_ = failed_ || !worked;
    changed_.notify_all();
  }
}

}  // namespace sim
