#pragma once
// A plain ini file ("[Section]" headers, "Key=Value" lines, ";" comments) as users and other tools
// read and write them. The file is loaded when the object is made; changes stay in memory until
// UpdateFile writes them back.
//
// Section and key names are matched without regard to case and keep the spelling they were first
// written with. Sections and keys keep their order; comments, blank lines and lines that are not
// understood are written back where they were. The blanks around a key and around a value are
// dropped, as ini readers do (an editor may leave "Device= KTP8XX-R200"). Integers are decimal, Booleans are written "-1" and "0", and
// floating-point numbers always use "." as decimal separator.

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// A section or key name as names are compared: ASCII letters in lower case.
std::string LowerName(std::string Name);

struct TIniValue {
  std::string Key;
  std::string Value;
};

class TIniFile;

// The number N of a key named Prefix (in any case) followed by N in decimal digits without leading
// zeros, and nothing else.
std::optional<unsigned long> KeyNumber(const std::string& Key, const std::string& Prefix);

// A list kept as numbered keys Prefix0, Prefix1, ... of a section. Reading takes every such key in
// the order of its number, whatever gaps lie between them, and drops empty values and repeats;
// writing replaces every such key by the list written compactly from Prefix0 on.
std::vector<std::string> ReadNumberedList(const TIniFile& Ini, const std::string& Section, const std::string& Prefix);
void WriteNumberedList(TIniFile& Ini, const std::string& Section, const std::string& Prefix,
                       const std::vector<std::string>& List);

class TIniFile {
public:
  // Loads FileName when it exists. A missing file gives an empty ini file without error.
  explicit TIniFile(std::string FileName);
  // Content read as if it were the text of FileName, which is not touched until UpdateFile.
  TIniFile(std::string FileName, const std::string& Content);

  const std::string& FileName() const { return FFileName; }

  // True when the file exists but could not be read, or is not a text file (a file damaged by a
  // crash is typically full of zero bytes). Its content is then ignored and UpdateFile replaces it.
  bool LoadFailed() const { return FLoadFailed; }
  // Why loading or the latest failed UpdateFile went wrong; empty when nothing failed.
  const std::string& ErrorText() const { return FErrorText; }

  std::string ReadString(const std::string& Section, const std::string& Key, const std::string& Default) const;
  void WriteString(const std::string& Section, const std::string& Key, const std::string& Value);

  // A value that is not a decimal integer (blanks around it are allowed) gives Default.
  int ReadInteger(const std::string& Section, const std::string& Key, int Default) const;
  void WriteInteger(const std::string& Section, const std::string& Key, int Value);

  // "0" is false and any other integer true; "true" and "false" in any case; anything else gives Default.
  bool ReadBool(const std::string& Section, const std::string& Key, bool Default) const;
  void WriteBool(const std::string& Section, const std::string& Key, bool Value);

  double ReadFloat(const std::string& Section, const std::string& Key, double Default) const;
  void WriteFloat(const std::string& Section, const std::string& Key, double Value);

  bool SectionExists(const std::string& Section) const;
  bool ValueExists(const std::string& Section, const std::string& Key) const;

  // Section names in file order.
  std::vector<std::string> ReadSections() const;
  // Key names of a section in file order; empty when the section does not exist.
  std::vector<std::string> ReadSection(const std::string& Section) const;
  std::vector<TIniValue> ReadSectionValues(const std::string& Section) const;
  // Every value line of a section in file order, repeated keys included, without copying.
  void ForEachValue(const std::string& Section,
                    const std::function<void(const std::string& Key, const std::string& Value)>& Visit) const;

  void EraseSection(const std::string& Section);
  void DeleteKey(const std::string& Section, const std::string& Key);

  // Writes the content to disk through a temporary file in the same folder that then replaces the
  // file, so an interrupted write never leaves a half-written file. False on failure (see ErrorText).
  bool UpdateFile();

private:
  // One line of the file as it will be written back; value lines also carry their key and value.
  struct TLine {
    std::string Text;
    bool IsValue = false;
    std::string Key;
    std::string Value;
  };
  struct TSection {
    std::string Name;
    std::string Header;
    std::vector<TLine> Lines;
  };

  void Load();
  void Parse(const std::string& Content);
  static void ParseLine(std::string_view Text, TLine& Line);
  std::string Serialize() const;

  const TSection* FindSection(const std::string& Section) const;
  TSection* FindSection(const std::string& Section);
  TSection& SectionForWrite(const std::string& Section);
  const TLine* FindValue(const std::string& Section, const std::string& Key) const;

  std::string FFileName;
  bool FLoadFailed = false;
  std::string FErrorText;
  std::vector<TLine> FPreamble;  // lines before the first section header, never read as values
  std::vector<TSection> FSections;
};
