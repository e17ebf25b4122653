// SPDX-License-Identifier: MIT
// The one error type of the dump program: the tune loader, both run models and the command
// line throw it, and main prints it as one line on standard error.
#ifndef SIDDUMP_ERROR_H_
#define SIDDUMP_ERROR_H_

#include <stdexcept>

namespace siddump {

// One line of text for standard error, without the "Error: " prefix.
class Error : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace siddump

#endif  // SIDDUMP_ERROR_H_
