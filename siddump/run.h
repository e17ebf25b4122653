// SPDX-License-Identifier: MIT
// The whole dump: load the tune, run init, print the preamble, the headings and one line per
// frame. Warnings and errors go to `err` as single lines; `out` gets only the table.
//
//   siddump::Options o = *siddump::ParseOptions(args);
//   siddump::FileOutput out(stdout), err(stderr);
//   int status = siddump::Run(o, out, err);  // 0 when the whole dump was written
#ifndef SIDDUMP_RUN_H_
#define SIDDUMP_RUN_H_

#include <iosfwd>

#include "siddump/options.h"
#include "siddump/output.h"

namespace siddump {

int Run(const Options& options, Output& out, Output& err);
// The same into C++ streams (defined apart, so that the program links no streams).
int Run(const Options& options, std::ostream& out, std::ostream& err);

}  // namespace siddump

#endif  // SIDDUMP_RUN_H_
