/*
 * Reads, edits and rewrites an INI file while keeping every line it does not change: comments,
 * blank lines, order, and the preamble before the first section. Load or the content constructor
 * parses the text into FPreamble and FSections. Each is a list of TLine that keeps the raw text
 * and, for key=value lines, the trimmed key and value. Sections and keys are looked up ignoring
 * ASCII case and the blanks around names. Writers rewrite only the matched line or add lines.
 * UpdateFile writes Serialize's output to a temporary file beside the target and renames it over
 * the target.
 */
#include "common/IniFile.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string_view>
#include <sys/stat.h>
#include <unordered_set>
#include <unistd.h>
#include <utility>

namespace {

// Only space and tab count as blanks; a line's '\r' is removed separately in Parse.
constexpr const char* kBlanks = " \t";

// Text without the blanks around it, as a view of the same characters.
std::string_view TrimView(std::string_view Text) {
  // Empty or all-blank text gives an empty view; "  a b\t" gives "a b".
  const auto First = Text.find_first_not_of(kBlanks);
  if (First == std::string_view::npos) return {};
  const auto Last = Text.find_last_not_of(kBlanks);
  return Text.substr(First, Last - First + 1);
}

std::string Trim(const std::string& Text) {
  const auto First = Text.find_first_not_of(kBlanks);
  if (First == std::string::npos) return {};
  const auto Last = Text.find_last_not_of(kBlanks);
  return Text.substr(First, Last - First + 1);
}

// Only A to Z change, so other bytes, such as UTF-8 ones, compare exactly, whatever the locale.
char LowerAscii(char C) { return (C >= 'A' && C <= 'Z') ? static_cast<char>(C - 'A' + 'a') : C; }

}  // namespace

std::string LowerName(std::string Name) {
  std::transform(Name.begin(), Name.end(), Name.begin(), LowerAscii);
  return Name;
}

namespace {

bool SameName(const std::string& A, const std::string& B) {
  return A.size() == B.size() &&
         std::equal(A.begin(), A.end(), B.begin(), [](char X, char Y) { return LowerAscii(X) == LowerAscii(Y); });
}

// The name of a "[Name]" line, none for any other line.
std::optional<std::string> SectionHeaderName(std::string_view Text) {
  // Blanks before '[' are allowed and anything after the first ']' is ignored: "  [ Main ] ; note"
  // gives "Main". A line without ']' is not a header.
  const std::string_view Trimmed = TrimView(Text);
  if (!Trimmed.starts_with('[')) return std::nullopt;
  const auto Close = Trimmed.find(']');
  if (Close == std::string_view::npos) return std::nullopt;
  return std::string(TrimView(Trimmed.substr(1, Close - 1)));
}

// A name or value written to the file must stay on its own line.
std::string OneLine(std::string Text) {
  // "a\nb" becomes "a b".
  std::replace_if(Text.begin(), Text.end(), [](char C) { return C == '\r' || C == '\n'; }, ' ');
  return Text;
}

// A section or key name as it is looked up and written.
std::string NameOf(const std::string& Text) { return Trim(OneLine(Text)); }

template <typename T>
bool ParseWhole(const std::string& Text, T& Value) {
  std::string Number = Trim(Text);
  // from_chars takes no leading '+', so one is dropped. "+-5" keeps it and fails.
  if (Number.size() > 1 && Number[0] == '+' && Number[1] != '-') Number.erase(0, 1);
  const char* End = Number.data() + Number.size();
  const auto Result = std::from_chars(Number.data(), End, Value);
  // The whole trimmed text must be read: "12abc", "0x1F" and "" fail, and so does a number out of
  // T's range.
  return !Number.empty() && Result.ec == std::errc() && Result.ptr == End;
}

std::string ErrnoText(const std::string& What, const std::string& Path) {
  // Reads errno at the call, so it must come straight after the failing call, before anything else
  // can change errno.
  return What + " " + Path + ": " + std::strerror(errno);
}

// The file UpdateFile replaces: the target of a symbolic link rather than the link itself.
std::string ReplacedFile(const std::string& FileName) {
  std::error_code Error;
  // Renaming over a symbolic link would replace the link itself, so the link's resolved target is
  // used. When resolving fails, the given name is kept.
  if (!std::filesystem::is_symlink(FileName, Error)) return FileName;
  const auto Target = std::filesystem::canonical(FileName, Error);
  return Error ? FileName : Target.string();
}

// A new file next to Path, created exclusively with the usual permissions (umask applied).
int CreateTemporaryBeside(const std::string& Path, std::string& TempName) {
  for (int Attempt = 0; Attempt < 100; ++Attempt) {
    // For example "x.ini.tmp1234-0". Keeping it in the target's folder keeps the later rename on
    // one file system.
    TempName = Path + ".tmp" + std::to_string(getpid()) + "-" + std::to_string(Attempt);
    const int Fd = open(TempName.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    // Only a name that is already taken (EEXIST) leads to another attempt. Any other error returns
    // -1 at once, and after 100 taken names -1 is returned too.
    if (Fd >= 0 || errno != EEXIST) return Fd;
  }
  return -1;
}

bool WriteAll(int Fd, const std::string& Content) {
  const char* Data = Content.data();
  std::size_t Left = Content.size();
  while (Left > 0) {
    const ssize_t Written = write(Fd, Data, Left);
    // Short writes are continued and EINTR is retried. A write of 0 bytes counts as failure, so
    // the loop cannot spin.
    if (Written < 0 && errno == EINTR) continue;
    if (Written <= 0) return false;
    Data += Written;
    Left -= static_cast<std::size_t>(Written);
  }
  return true;
}

void SyncFolderOf(const std::string& Path) {
  const auto Folder = std::filesystem::path(Path).parent_path();
  // A bare file name has no parent path, so "." is synced. Errors here are ignored, since the file
  // itself is already written.
  const int Fd = open(Folder.empty() ? "." : Folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (Fd < 0) return;
  fsync(Fd);
  close(Fd);
}

}  // namespace

// A missing file gives an empty file with no error.
TIniFile::TIniFile(std::string FileName) : FFileName(std::move(FileName)) { Load(); }

TIniFile::TIniFile(std::string FileName, const std::string& Content) : FFileName(std::move(FileName)) {
  // Parses the given text without touching the disk; FFileName serves for messages and UpdateFile.
  // A NUL byte rejects the whole content.
  if (Content.find('\0') != std::string::npos) {
    FLoadFailed = true;
    FErrorText = FFileName + " is damaged (not a text file)";
    return;
  }
  Parse(Content);
}

void TIniFile::Load() {
  std::error_code Error;
  const auto Status = std::filesystem::status(FFileName, Error);
  // A missing file is not a failure: FLoadFailed stays false and the sections stay empty.
  if (Status.type() == std::filesystem::file_type::not_found) return;
  // Set before the checks so that every early return below counts as a failure. It is cleared only
  // once the content has been read and checked.
  FLoadFailed = true;
  if (!std::filesystem::is_regular_file(Status)) {
    // A status error leaves the type unknown, so Error tells an unreachable path from a folder or
    // other non-file.
    FErrorText = Error ? "Cannot reach " + FFileName + ": " + Error.message() : FFileName + " is not a file";
    return;
  }
  std::ifstream In(FFileName, std::ios::binary);
  if (!In) {
    FErrorText = ErrnoText("Cannot open", FFileName);
    return;
  }
  const std::string Content{std::istreambuf_iterator<char>(In), std::istreambuf_iterator<char>()};
  if (In.bad()) {
    FErrorText = ErrnoText("Cannot read", FFileName);
    return;
  }
  if (Content.find('\0') != std::string::npos) {
    FErrorText = FFileName + " is damaged (not a text file)";
    return;
  }
  FLoadFailed = false;
  Parse(Content);
}

void TIniFile::Parse(const std::string& Content) {
  constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";
  std::string_view Rest(Content);
  // A leading UTF-8 byte order mark is skipped, and Serialize does not write it back.
  if (Rest.starts_with(kUtf8Bom)) Rest.remove_prefix(kUtf8Bom.size());
  // First the lines and the section each belongs to, so that every section's lines are made in
  // place, once: a file of thousands of keys is read in one pass of small steps.
  constexpr std::size_t kPreamble = static_cast<std::size_t>(-1);
  std::vector<std::pair<std::size_t, std::string_view>> Lines;
  // One line per '\n', plus a last line that has none.
  Lines.reserve(static_cast<std::size_t>(std::count(Rest.begin(), Rest.end(), '\n')) + 1);
  std::size_t Current = kPreamble;
  while (!Rest.empty()) {
    const auto End = Rest.find('\n');
    std::string_view Text = Rest.substr(0, End);
    // A final line without '\n' takes the rest. A trailing '\n' adds no empty line, because the
    // loop stops once Rest is empty.
    Rest.remove_prefix(End == std::string_view::npos ? Rest.size() : End + 1);
    if (!Text.empty() && Text.back() == '\r') Text.remove_suffix(1);
    // Header lines are not stored as lines; the section keeps the text of its first header. A
    // repeated header line is dropped, and its lines are added to the first section and written
    // back under its header.
    if (const auto Name = SectionHeaderName(Text)) {
      // A section named twice goes on where it was first started.
      const TSection* Section = FindSection(*Name);
      if (Section == nullptr) Section = &FSections.emplace_back(TSection{*Name, std::string(Text), {}});
      // Lines record a section index, not a pointer, because later emplace_back calls may move
      // FSections.
      Current = static_cast<std::size_t>(Section - FSections.data());
    } else {
      Lines.emplace_back(Current, Text);
    }
  }
  // The last slot counts the preamble. With exact reserves, each section's lines are built in
  // place without regrowing.
  std::vector<std::size_t> Counts(FSections.size() + 1, 0);
  for (const auto& [Section, Text] : Lines) ++Counts[Section == kPreamble ? FSections.size() : Section];
  FPreamble.reserve(Counts.back());
  for (std::size_t i = 0; i < FSections.size(); ++i) FSections[i].Lines.reserve(Counts[i]);
  for (const auto& [Section, Text] : Lines) ParseLine(Text, (Section == kPreamble ? FPreamble : FSections[Section].Lines).emplace_back());
}

void TIniFile::ParseLine(std::string_view Text, TLine& Line) {
  Line.Text = std::string(Text);
  const std::string_view Trimmed = TrimView(Text);
  const bool IsComment = Trimmed.starts_with(';') || Trimmed.starts_with('#');
  // Checked on the untrimmed line: ';' or '#' first makes a comment even with '='. Lines without
  // '=' are kept as plain text.
  const auto Equals = Text.find('=');
  if (IsComment || Equals == std::string_view::npos) return;
  // The key ends at the first '=', so "a = b=c" gives key "a" and value "b=c". "=x" has an empty
  // key and stays plain text.
  const std::string_view Key = TrimView(Text.substr(0, Equals));
  if (Key.empty()) return;
  Line.IsValue = true;
  Line.Key = std::string(Key);
  Line.Value = std::string(TrimView(Text.substr(Equals + 1)));
}

void TIniFile::ForEachValue(const std::string& Section,
                            const std::function<void(const std::string& Key, const std::string& Value)>& Visit) const {
  const TSection* Found = FindSection(Section);
  if (Found == nullptr) return;
  // Visits every value line in file order, repeated keys included, unlike ReadSectionValues.
  for (const TLine& Line : Found->Lines)
    if (Line.IsValue) Visit(Line.Key, Line.Value);
}

std::string TIniFile::Serialize() const {
  std::string Content;
  auto Append = [&Content](const std::string& Text) { Content.append(Text).push_back('\n'); };
  // Every line, the last included, ends with '\n'. A '\r' removed on reading is not restored, so
  // CRLF lines come back as LF.
  for (const TLine& Line : FPreamble) Append(Line.Text);
  for (const TSection& Section : FSections) {
    Append(Section.Header);
    for (const TLine& Line : Section.Lines) Append(Line.Text);
  }
  return Content;
}

const TIniFile::TSection* TIniFile::FindSection(const std::string& Section) const {
  const std::string Name = NameOf(Section);
  // Returns the first section whose name matches after NameOf, so " main " finds "[Main]".
  const auto Found =
      std::find_if(FSections.begin(), FSections.end(), [&](const TSection& S) { return SameName(S.Name, Name); });
  return Found == FSections.end() ? nullptr : &*Found;
}

TIniFile::TSection* TIniFile::FindSection(const std::string& Section) {
  // Reuses the const lookup; the pointer it casts back points into this object's own vector.
  return const_cast<TSection*>(std::as_const(*this).FindSection(Section));
}

TIniFile::TSection& TIniFile::SectionForWrite(const std::string& Section) {
  if (TSection* Found = FindSection(Section)) return *Found;
  // A new section is set apart from what comes before it by a blank line.
  std::vector<TLine>& Before = FSections.empty() ? FPreamble : FSections.back().Lines;
  const bool HasContentBefore = !FSections.empty() || !FPreamble.empty();
  // Before is the preamble or the last section's lines. A blank TLine is added when either of them
  // has content and does not already end blank, or when the last section has no lines. A first
  // section in an empty file gets none.
  if (HasContentBefore && (Before.empty() || !Trim(Before.back().Text).empty())) Before.push_back(TLine{});
  const std::string Name = NameOf(Section);
  // The reference points into FSections and is invalidated when another section is added.
  return FSections.emplace_back(TSection{Name, "[" + Name + "]", {}});
}

const TIniFile::TLine* TIniFile::FindValue(const std::string& Section, const std::string& Key) const {
  const TSection* Found = FindSection(Section);
  if (Found == nullptr) return nullptr;
  const std::string Name = NameOf(Key);
  const auto Line = std::find_if(Found->Lines.begin(), Found->Lines.end(),
                                 [&](const TLine& L) { return L.IsValue && SameName(L.Key, Name); });
  return Line == Found->Lines.end() ? nullptr : &*Line;
}

std::string TIniFile::ReadString(const std::string& Section, const std::string& Key, const std::string& Default) const {
  const TLine* Line = FindValue(Section, Key);
  return Line == nullptr ? Default : Line->Value;
}

void TIniFile::WriteString(const std::string& Section, const std::string& Key, const std::string& Value) {
  const std::string Name = NameOf(Key);
  // A blank key writes nothing and creates no section.
  if (Name.empty()) return;
  TSection& Target = SectionForWrite(Section);
  auto& Lines = Target.Lines;
  // An existing line keeps its key spelling but is rewritten as "Key=Value", dropping the blanks
  // it had around '='.
  auto Line = std::find_if(Lines.begin(), Lines.end(), [&](const TLine& L) { return L.IsValue && SameName(L.Key, Name); });
  if (Line == Lines.end()) {
    // New keys follow the section's last key, ahead of any blank lines or comments closing it.
    const auto LastValue = std::find_if(Lines.rbegin(), Lines.rend(), [](const TLine& L) { return L.IsValue; });
    // base() of the last value line's reverse iterator points just past that line. With no value
    // line it is begin(), so the key goes to the top of the section. With lines "a=1", "" and
    // ";end", the new key lands after "a=1".
    Line = Lines.insert(LastValue.base(), TLine{"", true, Name, ""});
  }
  // The value is stored untrimmed in memory, while a reloaded file trims it.
  Line->Value = OneLine(Value);
  Line->Text = Line->Key + "=" + Line->Value;
}

int TIniFile::ReadInteger(const std::string& Section, const std::string& Key, int Default) const {
  int Value = 0;
  const TLine* Line = FindValue(Section, Key);
  // Default is returned for a missing key or for text such as "12.5", "0x1F" or a number beyond
  // int.
  return Line != nullptr && ParseWhole(Line->Value, Value) ? Value : Default;
}

void TIniFile::WriteInteger(const std::string& Section, const std::string& Key, int Value) {
  WriteString(Section, Key, std::to_string(Value));
}

bool TIniFile::ReadBool(const std::string& Section, const std::string& Key, bool Default) const {
  const TLine* Line = FindValue(Section, Key);
  if (Line == nullptr) return Default;
  long long Number = 0;
  // Any whole number counts, so "-1", "1" and "2" are true and "0" is false. Other text must be
  // "true" or "false" in any case, or Default is returned.
  if (ParseWhole(Line->Value, Number)) return Number != 0;
  const std::string Text = Trim(Line->Value);
  if (SameName(Text, "true")) return true;
  if (SameName(Text, "false")) return false;
  return Default;
}

void TIniFile::WriteBool(const std::string& Section, const std::string& Key, bool Value) {
  // Any nonzero number reads back as true in ReadBool.
  WriteString(Section, Key, Value ? "-1" : "0");
}

double TIniFile::ReadFloat(const std::string& Section, const std::string& Key, double Default) const {
  double Value = 0;
  const TLine* Line = FindValue(Section, Key);
  return Line != nullptr && ParseWhole(Line->Value, Value) ? Value : Default;
}

void TIniFile::WriteFloat(const std::string& Section, const std::string& Key, double Value) {
  // Shortest text that reads back as the same number.
  char Text[64];
  // to_chars without a format gives the shortest text that reads back to the same double, such as
  // "0.1"; 64 characters hold any double.
  const auto Result = std::to_chars(Text, Text + sizeof Text, Value);
  WriteString(Section, Key, std::string(Text, Result.ptr));
}

bool TIniFile::SectionExists(const std::string& Section) const { return FindSection(Section) != nullptr; }

bool TIniFile::ValueExists(const std::string& Section, const std::string& Key) const {
  return FindValue(Section, Key) != nullptr;
}

std::vector<std::string> TIniFile::ReadSections() const {
  std::vector<std::string> Names;
  // Names as spelled in each section's first header, in file order.
  for (const TSection& Section : FSections) Names.push_back(Section.Name);
  return Names;
}

std::vector<std::string> TIniFile::ReadSection(const std::string& Section) const {
  std::vector<std::string> Keys;
  for (const TIniValue& Value : ReadSectionValues(Section)) Keys.push_back(Value.Key);
  return Keys;
}

std::vector<TIniValue> TIniFile::ReadSectionValues(const std::string& Section) const {
  std::vector<TIniValue> Values;
  const TSection* Found = FindSection(Section);
  if (Found == nullptr) return Values;
  std::unordered_set<std::string> Seen;
  for (const TLine& Line : Found->Lines) {
    // A key given twice is read from its first line only.
    if (Line.IsValue && Seen.insert(LowerName(Line.Key)).second) Values.push_back({Line.Key, Line.Value});
  }
  return Values;
}

void TIniFile::EraseSection(const std::string& Section) {
  const TSection* Found = FindSection(Section);
  // Removes the header with every line under it, including comments and blank lines up to the next
  // header.
  if (Found != nullptr) FSections.erase(FSections.begin() + (Found - FSections.data()));
}

void TIniFile::DeleteKey(const std::string& Section, const std::string& Key) {
  TSection* Found = FindSection(Section);
  if (Found == nullptr) return;
  const std::string Name = NameOf(Key);
  // Removes every line of that key, repeats included; comments stay.
  std::erase_if(Found->Lines, [&](const TLine& L) { return L.IsValue && SameName(L.Key, Name); });
}

// Steps in order: temporary file, permissions, write and fsync, close, rename, folder sync. The
// rename runs only after the data is flushed, so the target holds either its old or its complete
// new content. On failure the target is left as it was, the temporary file is removed and
// FErrorText is set.
bool TIniFile::UpdateFile() {
  const std::string Target = ReplacedFile(FFileName);
  std::string TempName;
  const int Fd = CreateTemporaryBeside(Target, TempName);
  if (Fd < 0) {
    FErrorText = ErrnoText("Cannot create a temporary file beside", Target);
    return false;
  }
  // Replacing the file keeps the permissions it had.
  struct stat Existing {};
  // stat reaches the resolved target. The mask keeps only the permission bits; a new file keeps
  // the umask-based mode.
  if (stat(Target.c_str(), &Existing) == 0) fchmod(Fd, Existing.st_mode & 07777);
  const bool Written = WriteAll(Fd, Serialize()) && fsync(Fd) == 0;
  const bool Closed = close(Fd) == 0;
  if (!Written || !Closed || rename(TempName.c_str(), Target.c_str()) != 0) {
    FErrorText = ErrnoText("Cannot write", Target);
    unlink(TempName.c_str());
    return false;
  }
  SyncFolderOf(Target);
  return true;
}

std::optional<unsigned long> KeyNumber(const std::string& Key, const std::string& Prefix) {
  // Key must be longer than Prefix, so Begin below always points at a character.
  if (Key.size() <= Prefix.size()) return std::nullopt;
  for (size_t i = 0; i < Prefix.size(); ++i)
    if (LowerAscii(Key[i]) != LowerAscii(Prefix[i])) return std::nullopt;
  unsigned long Number = 0;
  const char* Begin = Key.data() + Prefix.size();
  const char* End = Key.data() + Key.size();
  // Digits only, without leading zeros: "MM01" is not the key MM1.
  if (*Begin < '0' || *Begin > '9' || (*Begin == '0' && End - Begin > 1)) return std::nullopt;
  const auto Result = std::from_chars(Begin, End, Number);
  if (Result.ec != std::errc() || Result.ptr != End) return std::nullopt;
  return Number;
}

std::vector<std::string> ReadNumberedList(const TIniFile& Ini, const std::string& Section, const std::string& Prefix) {
  std::vector<std::pair<unsigned long, std::string>> Numbered;
  for (const TIniValue& Value : Ini.ReadSectionValues(Section))
    if (const auto Number = KeyNumber(Value.Key, Prefix); Number && !Value.Value.empty())
      Numbered.emplace_back(*Number, Value.Value);
  // Sorting by number closes gaps: MM0=a, MM5=b and MM2=c give [a, c, b]. Empty values were
  // skipped above.
  std::stable_sort(Numbered.begin(), Numbered.end(), [](const auto& A, const auto& B) { return A.first < B.first; });
  std::vector<std::string> List;
  for (auto& [Number, Text] : Numbered)
    if (std::find(List.begin(), List.end(), Text) == List.end()) List.push_back(std::move(Text));
  return List;
}

void WriteNumberedList(TIniFile& Ini, const std::string& Section, const std::string& Prefix,
                       const std::vector<std::string>& List) {
  // All keys of the prefix go first, so a shorter list leaves no stale numbers. Keys such as
  // "MM01" stay. ReadSection returns a copy, so deleting does not disturb the loop.
  for (const std::string& Key : Ini.ReadSection(Section))
    if (KeyNumber(Key, Prefix)) Ini.DeleteKey(Section, Key);
  // Numbering restarts at 0. Empty items are written but skipped by ReadNumberedList.
  for (size_t n = 0; n < List.size(); ++n) Ini.WriteString(Section, Prefix + std::to_string(n), List[n]);
}
