/*
 * Turns the memory-map table into a name-to-address lookup. Parse splits the bytes into rows on
 * carriage returns and takes one column's cell per row. Load only reads the file and then hands it
 * to Parse. Both Load and Parse clear any earlier map first.
 */
#include "sim/SimRegisterLayout.h"

#include <fstream>
#include <iterator>
#include <system_error>

namespace {

constexpr char kSeparator = ';';
constexpr char kRowEnd = '\r';
constexpr char kIgnored = '\n';

// The cell after the (Column + 1)-th separator of Row, or nothing when the row is shorter.
std::string_view CellOf(std::string_view Row, int Column) {
  size_t start = 0;
  // Example: for the row "a;b;c", column 0 gives "b", column 1 gives "c", and column 2 gives an
  // empty view.
  for (int k = 0; k <= Column; ++k) {
    const size_t separator = Row.find(kSeparator, start);
    if (separator == std::string_view::npos) return {};
    start = separator + 1;
  }
  const size_t end = Row.find(kSeparator, start);
  return Row.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
}

}  // namespace

bool TSimRegisterLayout::Load(const std::filesystem::path& FileName, int MapIndex) {
  FAddresses.clear();
  std::error_code error;
  if (std::filesystem::is_directory(FileName, error)) return false;
  std::ifstream file(FileName, std::ios::binary);
  if (!file.is_open()) return false;
  const std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  if (file.bad()) return false;
  Parse(bytes, MapIndex);
  return true;
}

void TSimRegisterLayout::Parse(std::string_view Bytes, int MapIndex) {
  FAddresses.clear();
  std::string row;
  bool header = true;
  uint32_t address = 0;
  for (const char c : Bytes) {
    if (c == kIgnored) continue;
    if (c != kRowEnd) {
      row.push_back(c);
      continue;
    }
    // The first row is the header and gets no address. Every later row advances the address,
    // whether it has a name or not. Rows from 0xFFFF on are ignored, so no name is given
    // kSimNoAddress. Text after the last carriage return never becomes a row.
    if (!header && address < kSimNoAddress) {
      const std::string_view name = CellOf(row, MapIndex);
      // An empty cell is skipped, and try_emplace keeps the first row of a name that appears
      // twice.
      if (!name.empty()) FAddresses.try_emplace(std::string(name), static_cast<uint16_t>(address));
      ++address;
    }
    header = false;
    row.clear();
  }
}

uint16_t TSimRegisterLayout::Address(std::string_view Name) const {
  const auto found = FAddresses.find(std::string(Name));
  return found == FAddresses.end() ? kSimNoAddress : found->second;
}

std::filesystem::path TSimRegisterLayout::ShippedMapFile() {
  std::error_code error;
  // On Linux, /proc/self/exe gives the executable's path. If the link cannot be read, program is
  // empty and the result is a relative path.
  const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
  return program.parent_path() / "Memory Map" / "memorymapFinal.csv";
}
