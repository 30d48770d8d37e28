// The failure points of a run: each operation the emulated OS can fail (platform operations and
// Card Services entries) at each of its calls that the run reached, failing with the result that
// operation usually gives on failure.
#ifndef VEXAMF_SIM_SWEEP_FAILURE_POINTS_H
#define VEXAMF_SIM_SWEEP_FAILURE_POINTS_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace sim {

struct FailurePoint {
  std::string op;
  std::size_t at = 0;        // its k-th call, from 1
  std::uint64_t result = 0;  // what the failing call gives
};

// What op gives when it fails: 0 (null) where it gives a handle, an address or a count; an error
// code for the registry (2 for an open, else 31); non-zero where 0 means success.
std::uint64_t UsualFailure(const std::string& op);

// The points of ops (every faultable operation when empty) that the run just made reached, in
// the order of ops, then by call. Call after the run and before the next hostos::Reset.
std::vector<FailurePoint> ReachedPoints(const std::vector<std::string>& ops);

}  // namespace sim

#endif  // VEXAMF_SIM_SWEEP_FAILURE_POINTS_H
