// The small value syntaxes of the command-line knobs: numbers (decimal or 0x hex), OP:K[:RESULT],
// OFFSET=VALUE. Each returns an error text for a value it cannot take ("" when it took it).
#ifndef VEXAMF_SIM_INPUT_KNOB_SYNTAX_H
#define VEXAMF_SIM_INPUT_KNOB_SYNTAX_H

#include <cstdint>
#include <string>

#include "sim/input/scenario.h"

namespace sim {

// Decimal or 0x-prefixed hexadecimal, at most max.
std::string ParseNumber(const std::string& text, std::uint64_t max, std::uint64_t& out);

// "AllocBlock:3" or "AllocBlock:3:0"; the operation must be one the emulated OS logs.
std::string ParseFault(const std::string& text, FaultSetup& out);

// Adds a fault; one for the same call of the same operation replaces it. With `knob` (how the
// user named faults), a replaced result that differs warns in scenario.knobWarnings.
void AddFault(Scenario& scenario, FaultSetup fault, const std::string& knob = {});

// "0=0x41": a register offset and its byte.
std::string ParseRegister(const std::string& text, std::uint32_t& offset, std::uint8_t& value);

// "1" or "1:0": the card's socket and, after a colon, its function (0 when left out), each a
// byte.
std::string ParseSocket(const std::string& text, std::uint8_t& socket, std::uint8_t& function);

// "COM5:": a device name as the device manager makes them, a three-character prefix, an index
// digit and a colon.
std::string ParseDeviceName(const std::string& text);

}  // namespace sim

#endif  // VEXAMF_SIM_INPUT_KNOB_SYNTAX_H
