#pragma once
// Reads a log file back on its own terms, sharing nothing with the logger: records end with
// CR LF, fields are split at every tab. A file whose last record lacks its CR LF, or that holds a
// lone CR or LF, is reported as not well formed.

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace logtest {

struct TLogFile {
  bool Opened = false;
  bool WellFormed = true;
  std::vector<std::vector<std::string>> Records;  // the header first

  size_t DataLines() const { return Records.empty() ? 0 : Records.size() - 1; }
  const std::vector<std::string>& Header() const { return Records.at(0); }
  // The field of a data line (1 = first data line) under the column titled Title; "" when absent.
  std::string Field(size_t Line, const std::string& Title) const {
    const std::vector<std::string>& Titles = Header();
    for (size_t i = 0; i < Titles.size(); ++i)
      if (Titles[i] == Title) return i < Records.at(Line).size() ? Records.at(Line)[i] : std::string("<missing>");
    return "";
  }
};

inline std::vector<std::string> SplitTabs(const std::string& Record) {
  std::vector<std::string> Fields(1);
  for (char c : Record) {
    if (c == '\t')
      Fields.emplace_back();
    else
      Fields.back() += c;
  }
  return Fields;
}

inline TLogFile ReadLogFile(const std::string& Path) {
  TLogFile File;
  std::ifstream In(Path, std::ios::binary);
  if (!In) return File;
  File.Opened = true;
  const std::string Bytes((std::istreambuf_iterator<char>(In)), std::istreambuf_iterator<char>());
  std::string Record;
  for (size_t i = 0; i < Bytes.size(); ++i) {
    const char c = Bytes[i];
    if (c == '\r' && i + 1 < Bytes.size() && Bytes[i + 1] == '\n') {
      File.Records.push_back(SplitTabs(Record));
      Record.clear();
      ++i;
    } else if (c == '\r' || c == '\n' || static_cast<unsigned char>(c) > 0x7E) {
      File.WellFormed = false;
      Record += c;
    } else {
      Record += c;
    }
  }
  if (!Record.empty()) File.WellFormed = false;
  return File;
}

}  // namespace logtest
