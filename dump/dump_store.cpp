// SPDX-License-Identifier: MIT
#include "dump/dump_store.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "common/io_error.h"

namespace tovarel {

DumpStore::DumpStore() : DumpLines(std::make_unique_for_overwrite<DumpSlot[]>(kDumpSlotCount)) {}

std::string_view DumpStore::Line(std::size_t slot) const {
  if (slot >= DumpLineCount) return {};
  const DumpSlot& s = DumpLines[slot];
  return {s.chars.data(), s.length};
}

char DumpStore::CharAt(std::size_t slot, std::size_t position) const {
  if (slot >= DumpLineCount || position == 0) return ' ';
  const DumpSlot& s = DumpLines[slot];
  return position <= s.length ? s.chars[position - 1] : ' ';
}

bool DumpStore::Append(std::string_view line) {
  if (DumpLineCount >= kDumpSlotCount) return false;
  DumpSlot& s = DumpLines[DumpLineCount];
  const std::size_t n = std::min(line.size(), kDumpLineWidth);
  std::copy_n(line.data(), n, s.chars.data());
  s.length = static_cast<std::uint8_t>(n);
  ++DumpLineCount;
  return true;
}

DumpTableParser::DumpTableParser(DumpStore& store) : store_(store) {}

void DumpTableParser::StartTable() {
  if (!started_) store_.Clear();
  started_ = true;
}

namespace {

// A separator line of the dump program's -n option, drawn like the second heading line
// ("+-------+---...+", with '=' for -p): no frame, so it takes no slot of the table.
bool IsSeparatorLine(std::string_view line) {
  return line.size() >= 2 && line[0] == '+' && (line[1] == '-' || line[1] == '=') &&
         line.find_first_not_of("+-=") == std::string_view::npos;
}

}  // namespace

void DumpTableParser::EndLine() {
  const std::string_view line(line_.data(), length_);
  if (dropped_ < kDroppedLines) {
    if (++dropped_ == kDroppedLines) StartTable();
  } else if (ruleSeen_ && IsSeparatorLine(line)) {
    // Skipped: every slot after the headings is a frame, so rows stay whole frames apart.
  } else if (!store_.Append(line)) {
    done_ = true;  // the store is full: a longer table keeps its first 45,001 lines
  } else if (!line.empty() && line[0] == '+') {
    ruleSeen_ = true;  // the second heading line, below the warnings an older program printed
  }
  inLine_ = false;
  length_ = 0;
}

void DumpTableParser::AddToLine(const char* chars, std::size_t count) {
  // Any character starts a line, even a CR, which is never stored.
  if (count > 0) inLine_ = true;
  if (std::memchr(chars, '\r', count) == nullptr) {
    const std::size_t n = std::min(count, kDumpLineWidth - length_);
    std::memcpy(line_.data() + length_, chars, n);
    length_ += n;
    return;
  }
  for (std::size_t i = 0; i < count && length_ < kDumpLineWidth; ++i) {
    if (chars[i] != '\r') line_[length_++] = chars[i];
  }
}

void DumpTableParser::Feed(std::string_view bytes) {
  if (done_) return;
  // Ctrl-Z ends the file where it stands: nothing after it is read.
  const void* ctrlZ = std::memchr(bytes.data(), kCtrlZ, bytes.size());
  if (ctrlZ != nullptr) bytes = bytes.substr(0, static_cast<const char*>(ctrlZ) - bytes.data());
  while (!bytes.empty() && !done_) {
    const void* lf = std::memchr(bytes.data(), '\n', bytes.size());
    if (lf == nullptr) {
      AddToLine(bytes.data(), bytes.size());
      break;
    }
    const std::size_t length =
        static_cast<std::size_t>(static_cast<const char*>(lf) - bytes.data());
    AddToLine(bytes.data(), length);
    EndLine();
    bytes.remove_prefix(length + 1);
  }
  if (ctrlZ != nullptr) {
    Finish();
    done_ = true;
  }
}

void DumpTableParser::Finish() {
  if (inLine_ && !done_) EndLine();
  StartTable();  // fewer than five lines: an empty table
}

void LoadDumpTableFromBytes(std::string_view bytes, DumpStore& store) {
  DumpTableParser parser(store);
  parser.Feed(bytes);
  parser.Finish();
}

void LoadDumpTable(const std::string& path, DumpStore& store) {
  errno = 0;
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) throw IoError::FromErrno(texts::kIoOpen, path, texts::kIoShortRead);

  // The store starts afresh once the five preamble lines are read: a read failure before
  // that keeps the earlier table, one after it leaves the lines read until then.
  DumpTableParser parser(store);
  char buffer[1 << 16];
  while (!parser.Done()) {
    errno = 0;
    const std::size_t got = std::fread(buffer, 1, sizeof buffer, file);
    if (got > 0) parser.Feed({buffer, got});
    if (got < sizeof buffer) {
      if (std::ferror(file)) {
        IoError error = IoError::FromErrno(texts::kIoRead, path, texts::kIoShortRead);
        std::fclose(file);
        throw error;
      }
      break;  // end of file
    }
  }
  parser.Finish();
  errno = 0;
  if (std::fclose(file) != 0) throw IoError::FromErrno(texts::kIoClose, path, "");
}

}  // namespace tovarel
