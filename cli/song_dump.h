// SPDX-License-Identifier: MIT
// The dump of one song of a tune: the dump program beside tovarel-convert run on the tune's
// private copy, its table read into the store as it comes, and its messages passed on with
// the copy's path replaced by the name the user knows.
#pragma once

#include <string>

#include "cli/session.h"
#include "table/line_store.h"

namespace tovarel::cli {

// `tunePath` is the path handed to the dump program; `name` the input's name in messages.
// `song` counts from 1. `chip` 1 to 3 asks for that SID chip's table (siddump -k); 0 leaves
// the choice to the dump program (chip 1). Throws CliError when the dump program fails,
// naming why.
void DumpSong(Session& run, const std::string& name, const std::string& tunePath, int song,
              int seconds, DumpStore& store, int chip = 0);

}  // namespace tovarel::cli
