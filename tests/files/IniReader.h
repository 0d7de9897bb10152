#pragma once
// A small ini reader of the tests' own, independent of the program's: "[Section]" lines and
// "Key=Value" lines in file order, nothing else allowed except blank lines. Keeps duplicates, so a
// test can see a key written twice.

#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace filestest {

struct TIniSection {
  std::string Name;
  std::vector<std::pair<std::string, std::string>> Values;
};

struct TIniText {
  std::vector<TIniSection> Sections;
  std::vector<std::string> BadLines;  // lines that are neither a header, a value nor blank

  const TIniSection* Find(const std::string& Name) const {
    for (const TIniSection& S : Sections)
      if (S.Name == Name) return &S;
    return nullptr;
  }
  std::vector<std::string> SectionNames() const {
    std::vector<std::string> Names;
    for (const TIniSection& S : Sections) Names.push_back(S.Name);
    return Names;
  }
};

inline std::string ReadAll(const std::string& Path) {
  std::ifstream In(Path, std::ios::binary);
  std::ostringstream Text;
  Text << In.rdbuf();
  return Text.str();
}

inline TIniText ParseIni(const std::string& Content) {
  TIniText Ini;
  std::istringstream In(Content);
  for (std::string Line; std::getline(In, Line);) {
    if (!Line.empty() && Line.back() == '\r') Line.pop_back();
    if (Line.empty()) continue;
    if (Line.front() == '[' && Line.back() == ']') {
      Ini.Sections.push_back({Line.substr(1, Line.size() - 2), {}});
      continue;
    }
    const auto Eq = Line.find('=');
    if (Eq == std::string::npos || Ini.Sections.empty()) {
      Ini.BadLines.push_back(Line);
      continue;
    }
    Ini.Sections.back().Values.emplace_back(Line.substr(0, Eq), Line.substr(Eq + 1));
  }
  return Ini;
}

inline TIniText ReadIni(const std::string& Path) { return ParseIni(ReadAll(Path)); }

// The text of a whole settings file of the image layout as the program writes it: IC, Streaming,
// GUI and MM0 to MM670 (MMk holding k % 256). Edits replace the line of a key ("MM5" ->
// "MM5=12a"); an empty replacement removes the line.
inline std::string ImageFileText(const std::vector<std::pair<std::string, std::string>>& Edits = {}) {
  std::vector<std::pair<std::string, std::string>> Lines = {{"", "[IC]"}, {"Device", "Device=KTP8XX-R200"},
                                                            {"", "[Streaming]"}, {"Setup", "Setup=4660"},
                                                            {"", "[GUI]"}};
  for (int k = 0; k < 6; ++k) Lines.emplace_back("Setup" + std::to_string(k), "Setup" + std::to_string(k) + "=1");
  Lines.emplace_back("", "[Memory Map]");
  for (int k = 0; k < 671; ++k)
    Lines.emplace_back("MM" + std::to_string(k), "MM" + std::to_string(k) + "=" + std::to_string(k % 256));
  std::string Text;
  for (const auto& [Key, Line] : Lines) {
    std::string Shown = Line;
    for (const auto& [EditKey, Replacement] : Edits)
      if (!Key.empty() && Key == EditKey) Shown = Replacement;
    if (!Shown.empty()) Text += Shown + "\n";
  }
  return Text;
}

}  // namespace filestest
