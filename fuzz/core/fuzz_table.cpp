// Arbitrary bytes as a dump table: the first two bytes pick Speed and LineSkip, the rest is
// the TXT file. Loads it, writes both formats into memory and checks the sizes that the
// formats fix.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "convert/a2t_writer.h"
#include "convert/notes.h"
#include "convert/sng_writer.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  static tovarel::DumpStore store;
  static const tovarel::CrcTableType crc = [] {
    tovarel::CrcTableType t;
    tovarel::BuildCrcTable(t);
    return t;
  }();
  const tovarel::ConversionSettings settings{static_cast<std::uint8_t>(1 + data[0] % 15), data[1]};
  tovarel::LoadDumpTableFromBytes({reinterpret_cast<const char*>(data + 2), size - 2}, store);
  if (store.DumpLineCount > tovarel::kDumpSlotCount) std::abort();

  const std::uint32_t rows =
      tovarel::RowCount(store.DumpLineCount, settings.Speed, settings.LineSkip);
  tovarel::MemoryStream a2t;
  tovarel::a2t::WriteA2tModule(a2t, store, settings, crc);
  const std::size_t patterns = rows > 64 * 64 ? (rows + 63) / 64 : 64;
  if (a2t.bytes().size() != 176 + patterns * 2304) std::abort();

  tovarel::MemoryStream sng;
  tovarel::sng::WriteSngSong(sng, store, settings);
  if (sng.bytes().size() != 12 + 1032 * ((rows + 31) / 32)) std::abort();
  return 0;
}
