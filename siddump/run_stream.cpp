// SPDX-License-Identifier: MIT
#include "siddump/run.h"
#include "siddump/stream_output.h"

namespace siddump {

int Run(const Options& options, std::ostream& out, std::ostream& err) {
  StreamOutput table(out);
  StreamOutput messages(err);
  return Run(options, table, messages);
}

}  // namespace siddump
