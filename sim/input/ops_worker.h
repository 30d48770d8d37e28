// A parse's ops worked on by a thread of its own as they are made, batch by batch: work on a
// large file then costs little more than reading it. A small file (no batch before its end) is
// worked on in line when its parse is done.
#ifndef VEXAMF_SIM_INPUT_OPS_WORKER_H
#define VEXAMF_SIM_INPUT_OPS_WORKER_H

#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "sim/input/regfile/regfile.h"

namespace sim {

class OpsWorker final : public regfile::OpsFollower {
 public:
  // work(begin, end, first): the ops [begin, end) in order, `first` being the place of *begin
  // among all the ops of the parses followed, one file after another. An exception leaves the
  // work failed (Wait), and nothing more is handed to it.
  using Work = std::function<void(const regfile::Op* begin, const regfile::Op* end,
                                  std::size_t first)>;
  explicit OpsWorker(Work work);
  ~OpsWorker() override;
  OpsWorker(const OpsWorker&) = delete;
  OpsWorker& operator=(const OpsWorker&) = delete;

  void Made(const std::vector<regfile::Op>& ops, std::size_t count) override;
  void Moving() override;
  void Moved(const std::vector<regfile::Op>& ops) override;
  // Returns at once unless `abandon`: the last ops are worked on while the caller goes on, and
  // may neither change nor move them (a std::vector moved whole keeps its elements where they
  // are) until Wait.
  void Done(const std::vector<regfile::Op>& ops, std::size_t count, bool abandon) override;

  // Once every op handed over is worked on: whether every parse followed was worked on whole, in
  // order, and nothing else was.
  bool Wait();
  // Wait, true the first time only: what is made once is taken once.
  bool Take();
  // After Wait: the ops of every parse followed, worked on or not.
  std::size_t Followed();

 private:
  void Run();
  void WorkInLine(const regfile::Op* begin, const regfile::Op* end);
  // Waits until the ops of the parse done last are worked on, then forgets them.
  void FinishList(std::unique_lock<std::mutex>& lock);

  Work work_;
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  const regfile::Op* base_ = nullptr;  // the ops of the parse being followed
  std::size_t made_ = 0;               // base_[0, made_) may be worked on
  std::size_t applied_ = 0;
  std::size_t before_ = 0;  // the ops of the parses followed before this one
  bool moving_ = false;     // base_ is moving: not to be read
  bool busy_ = false;       // the worker is on ops it took
  bool stop_ = false;
  bool listDone_ = false;  // base_'s parse is over: made_ is all there is
  bool taken_ = false;
  bool failed_ = false;  // a parse abandoned, or the work threw
  std::thread worker_;   // started with the first batch; a small file is worked on in line
};

// Hands what a parse tells to two followers, the first before the second.
class OpsFollowers final : public regfile::OpsFollower {
 public:
  OpsFollowers(regfile::OpsFollower& first, regfile::OpsFollower& second)
      : first_(first), second_(second) {}
  void Made(const std::vector<regfile::Op>& ops, std::size_t count) override {
    first_.Made(ops, count);
    second_.Made(ops, count);
  }
  void Moving() override {
    first_.Moving();
    second_.Moving();
  }
  void Moved(const std::vector<regfile::Op>& ops) override {
    first_.Moved(ops);
    second_.Moved(ops);
  }
  void Done(const std::vector<regfile::Op>& ops, std::size_t count, bool abandon) override {
    first_.Done(ops, count, abandon);
    second_.Done(ops, count, abandon);
  }

 private:
  regfile::OpsFollower& first_;
  regfile::OpsFollower& second_;
};

}  // namespace sim

#endif  // VEXAMF_SIM_INPUT_OPS_WORKER_H
