// SPDX-License-Identifier: MIT
// A C++ stream as the dump's output, for the tests and the benchmarks (the program itself
// writes through stdio: output.h).
#ifndef SIDDUMP_STREAM_OUTPUT_H_
#define SIDDUMP_STREAM_OUTPUT_H_

#include <ostream>

#include "siddump/output.h"

namespace siddump {

class StreamOutput final : public Output {
 public:
  explicit StreamOutput(std::ostream& stream) : stream_(stream) {}
  bool Write(std::string_view text) override {
    stream_.write(text.data(), static_cast<std::streamsize>(text.size()));
    return static_cast<bool>(stream_);
  }
  bool Flush() override {
    stream_.flush();
    return static_cast<bool>(stream_);
  }

 private:
  std::ostream& stream_;
};

}  // namespace siddump

#endif  // SIDDUMP_STREAM_OUTPUT_H_
