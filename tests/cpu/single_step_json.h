// SPDX-License-Identifier: MIT
// Reader for the single-step CPU test files: JSON Lines, one test per line, of the form
//   {"name":"a9 cc 21",
//    "initial":{"pc":45930,"s":172,"a":67,"x":145,"y":150,"p":237,"ram":[[45930,169],...]},
//    "final":{...same keys...},
//    "cycles":[[45930,169,"read"],[45931,204,"read"]]}
// Only this shape is read; anything else is an error with a short reason.
#ifndef TESTS_CPU_SINGLE_STEP_JSON_H_
#define TESTS_CPU_SINGLE_STEP_JSON_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace cpu_test {

struct CpuState {
  std::uint16_t pc = 0;
  std::uint8_t s = 0, a = 0, x = 0, y = 0, p = 0;
  std::vector<std::pair<std::uint16_t, std::uint8_t>> ram;  // (address, value)
};

struct SingleStepCase {
  std::string name;
  CpuState initial;
  CpuState final_state;
  int cycles = 0;  // number of bus cycles listed
};

// Parses one line. On failure returns false and puts the reason into *error.
bool ParseSingleStepCase(std::string_view line, SingleStepCase* out, std::string* error);

}  // namespace cpu_test

#endif  // TESTS_CPU_SINGLE_STEP_JSON_H_
