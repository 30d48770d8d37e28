// The emulated OS's registry built from a parse's ops while the parse goes on: the ops of a large
// file are applied on a thread of their own as they are made, so that applying them costs little
// more than reading them.
#ifndef VEXAMF_SIM_INPUT_HOST_REGISTRY_BUILDER_H
#define VEXAMF_SIM_INPUT_HOST_REGISTRY_BUILDER_H

#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <thread>
#include <vector>

#include "sim/input/regfile/regfile.h"

namespace sim {

class HostRegistryBuilder final : public regfile::OpsFollower {
 public:
  // Empties the emulated OS's registry (hostos::Reset) and follows the parses that name it as
  // their Options::follower, one file after another.
  HostRegistryBuilder();
  ~HostRegistryBuilder() override;
  HostRegistryBuilder(const HostRegistryBuilder&) = delete;
  HostRegistryBuilder& operator=(const HostRegistryBuilder&) = delete;

  void Made(const std::vector<regfile::Op>& ops, std::size_t count) override;
  void Moving() override;
  void Moved(const std::vector<regfile::Op>& ops) override;
  // Returns at once unless `abandon`: the last ops are applied while the caller goes on, and
  // may neither change nor move them (a std::vector moved whole keeps its elements where they
  // are) until Wait.
  void Done(const std::vector<regfile::Op>& ops, std::size_t count, bool abandon) override;

  // Once every op handed over is applied: whether every parse followed was applied whole, in
  // order, and nothing else was, so that the registry is what Apply of their ops to an empty one
  // makes.
  bool Wait();
  // Wait, true the first time only: a registry built once is set up once.
  bool Take();

 private:
  void Work();
  void ApplyInLine(const regfile::Op* begin, const regfile::Op* end);
  // Waits until the ops of the parse done last are applied, then forgets them.
  void FinishList(std::unique_lock<std::mutex>& lock);

  mutable std::mutex mutex_;
  std::condition_variable changed_;
  const regfile::Op* base_ = nullptr;  // the ops of the parse being followed
  std::size_t made_ = 0;               // base_[0, made_) may be applied
  std::size_t applied_ = 0;
  bool moving_ = false;  // base_ is moving: not to be read
  bool busy_ = false;    // the worker is applying ops it took
  bool stop_ = false;
  bool listDone_ = false;  // base_'s parse is over: made_ is all there is
  bool taken_ = false;
  bool failed_ = false;  // a parse abandoned, or the worker could not apply its ops
  std::thread worker_;   // started with the first batch; a small file is applied in line
};

}  // namespace sim

#endif  // VEXAMF_SIM_INPUT_HOST_REGISTRY_BUILDER_H
