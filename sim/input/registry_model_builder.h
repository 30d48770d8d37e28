// The warnings' model of the registry (RegistryModel) built from a parse's ops while the parse
// goes on, as the emulated OS's registry is (HostRegistryBuilder): the warnings then need not
// wait for a pass over all the ops once they are read.
#ifndef VEXAMF_SIM_INPUT_REGISTRY_MODEL_BUILDER_H
#define VEXAMF_SIM_INPUT_REGISTRY_MODEL_BUILDER_H

#include <optional>
#include <string>
#include <vector>

#include "sim/diagnostics/registry_model.h"
#include "sim/input/ops_worker.h"

namespace sim {

class RegistryModelBuilder {
 public:
  // The model of the keys at `scopes`, as RegistryModel(ops, scopes) makes it; Follower()
  // follows the parses that name it as their Options::follower, one file after another.
  explicit RegistryModelBuilder(std::vector<std::string> scopes);
  RegistryModelBuilder(const RegistryModelBuilder&) = delete;
  RegistryModelBuilder& operator=(const RegistryModelBuilder&) = delete;

  regfile::OpsFollower& Follower() { return worker_; }
  // Once every op handed over is modelled: whether every parse followed was modelled whole.
  bool Wait() { return worker_.Wait(); }
  const std::vector<std::string>& Scopes() const { return scopes_; }
  // The model, tied to `ops`, which are every op the parses followed made, in order: once, and
  // only when each parse was modelled whole. `ops` must outlive it.
  std::optional<RegistryModel> Take(const std::vector<regfile::Op>& ops);

 private:
  std::vector<std::string> scopes_;
  RegistryModel model_;
  OpsWorker worker_;  // last: stopped before the model goes
};

}  // namespace sim

#endif  // VEXAMF_SIM_INPUT_REGISTRY_MODEL_BUILDER_H
