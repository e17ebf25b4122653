// SPDX-License-Identifier: MIT
// The whole dump: load the tune, run init, print the preamble, the headings and one line per
// frame. Warnings and errors go to `err` as single lines; `out` gets only the table.
//
//   siddump::Options o = *siddump::ParseOptions(args);
//   int status = siddump::Run(o, std::cout, std::cerr);  // 0 when the whole dump was written
#ifndef SIDDUMP_RUN_H_
#define SIDDUMP_RUN_H_

#include <ostream>

#include "siddump/options.h"

namespace siddump {

int Run(const Options& options, std::ostream& out, std::ostream& err);

}  // namespace siddump

#endif  // SIDDUMP_RUN_H_
