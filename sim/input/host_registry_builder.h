// The emulated OS's registry built from a parse's ops while the parse goes on: the ops of a large
// file are applied on a thread of their own as they are made, so that applying them costs little
// more than reading them.
#ifndef VEXAMF_SIM_INPUT_HOST_REGISTRY_BUILDER_H
#define VEXAMF_SIM_INPUT_HOST_REGISTRY_BUILDER_H

#include "sim/input/ops_worker.h"

namespace sim {

class HostRegistryBuilder {
 public:
  // Empties the emulated OS's registry (hostos::Reset); Follower() follows the parses that name
  // it as their Options::follower, one file after another.
  HostRegistryBuilder();
  HostRegistryBuilder(const HostRegistryBuilder&) = delete;
  HostRegistryBuilder& operator=(const HostRegistryBuilder&) = delete;

  regfile::OpsFollower& Follower() { return worker_; }
  // Once every op handed over is applied: whether every parse followed was applied whole, in
  // order, and nothing else was, so that the registry is what Apply of their ops to an empty one
  // makes.
  bool Wait() { return worker_.Wait(); }
  // Wait, true the first time only: a registry built once is set up once.
  bool Take() { return worker_.Take(); }

 private:
  OpsWorker worker_;
};

}  // namespace sim

#endif  // VEXAMF_SIM_INPUT_HOST_REGISTRY_BUILDER_H
