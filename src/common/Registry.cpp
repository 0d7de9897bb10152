/*
 * Maps registry key paths onto the section names of two TIniFile objects, which are loaded as
 * members before the constructor body runs. A key path is split into trimmed names and compared
 * name by name, ignoring ASCII case. OpenKeyReadOnly first checks that some section lies at or
 * below the key, then remembers the first section that names the key exactly: the per-user file is
 * searched before the system-wide one. Values are read only from that one section. The key stays
 * open until CloseKey or the next OpenKeyReadOnly.
 */
#include "common/Registry.h"

#include <algorithm>
#include <cstdlib>
#include <pwd.h>
#include <unistd.h>

namespace {

// Splits key paths and also joins "Software" to a registry name in ReadCompanionProgram.
constexpr char kKeySeparator = '\\';
constexpr const char* kSystemFileDefault = "/etc/xdg/Virelo/registry.ini";
constexpr const char* kFileInFolder = "/Virelo/registry.ini";

// Only ASCII letters are folded; other bytes, including each byte of a UTF-8 letter, must match
// exactly.
char LowerAscii(char C) { return (C >= 'A' && C <= 'Z') ? static_cast<char>(C - 'A' + 'a') : C; }

bool SameName(const std::string& A, const std::string& B) {
  return A.size() == B.size() &&
         std::equal(A.begin(), A.end(), B.begin(), [](char X, char Y) { return LowerAscii(X) == LowerAscii(Y); });
}

// Strips blanks and tabs only, so " Software " matches "Software"; an all-blank piece becomes
// empty and KeyPathOf drops it.
std::string Trim(const std::string& Text) {
  const auto First = Text.find_first_not_of(" \t");
  if (First == std::string::npos) return {};
  return Text.substr(First, Text.find_last_not_of(" \t") - First + 1);
}

// The names along a key path; empty pieces ("\\", a leading or trailing "\") are dropped.
std::vector<std::string> KeyPathOf(const std::string& Path) {
  std::vector<std::string> Names;
  std::string::size_type Start = 0;
  // Looping while Start may equal the size also takes the piece after the last separator. Example:
  // "\Software\\Foo\" gives "", "Software", "", "Foo", "" and keeps ["Software", "Foo"]; an empty
  // path yields no names, which is the root.
  while (Start <= Path.size()) {
    auto End = Path.find(kKeySeparator, Start);
    if (End == std::string::npos) End = Path.size();
    if (std::string Name = Trim(Path.substr(Start, End - Start)); !Name.empty()) Names.push_back(std::move(Name));
    Start = End + 1;
  }
  return Names;
}

// True when Path begins with the names of Key (or is Key).
bool StartsWithKey(const std::vector<std::string>& Path, const std::vector<std::string>& Key) {
  // An empty Key is a prefix of every path.
  return Path.size() >= Key.size() && std::equal(Key.begin(), Key.end(), Path.begin(), SameName);
}

bool IsKey(const std::vector<std::string>& Path, const std::vector<std::string>& Key) {
  return Path.size() == Key.size() && StartsWithKey(Path, Key);
}

std::string EnvironmentText(const char* Name) {
  const char* Value = std::getenv(Name);
  return Value != nullptr ? Value : "";
}

std::string HomeFolder() {
  // An empty HOME counts as unset; the password entry and then "/tmp" are the fallbacks.
  if (std::string Home = EnvironmentText("HOME"); !Home.empty()) return Home;
  if (const passwd* Entry = getpwuid(getuid()); Entry != nullptr && Entry->pw_dir != nullptr) return Entry->pw_dir;
  return "/tmp";
}

std::string ConfigHome() {
  // A relative XDG_CONFIG_HOME is invalid and must be ignored.
  if (std::string Config = EnvironmentText("XDG_CONFIG_HOME"); Config.starts_with('/')) return Config;
  return HomeFolder() + "/.config";
}

std::string LoadErrorOf(const TIniFile& File) {
  // A missing file is not a load failure, so it adds no error; the fixed text covers a failure
  // whose ini object gave no reason.
  if (!File.LoadFailed()) return {};
  return File.ErrorText().empty() ? "Cannot read " + File.FileName() : File.ErrorText();
}

}  // namespace

TRegistry::TRegistry() : TRegistry(DefaultUserFile(), DefaultSystemFile()) {}

TRegistry::TRegistry(const std::string& UserFile, const std::string& SystemFile)
    : FUserFile(UserFile), FSystemFile(SystemFile) {
  // Only the first failure is kept, and the per-user file is checked first, so its reason wins.
  // ErrorText reports it even before any key is opened.
  for (const TIniFile* File : Files())
    if (FLoadError.empty()) FLoadError = LoadErrorOf(*File);
  FErrorText = FLoadError;
}

std::string TRegistry::DefaultUserFile() {
  // An empty variable is treated like an unset one.
  if (std::string File = EnvironmentText("KTP_REGISTRY_USER"); !File.empty()) return File;
  return ConfigHome() + kFileInFolder;
}

std::string TRegistry::DefaultSystemFile() {
  if (std::string File = EnvironmentText("KTP_REGISTRY_SYSTEM"); !File.empty()) return File;
  return kSystemFileDefault;
}

bool TRegistry::OpenKeyReadOnly(const std::string& Key) {
  // Closing first means a failed open leaves no key open.
  CloseKey();
  // A load error in either file fails every open, even when the other file holds the key.
  if (!FLoadError.empty()) {
    FErrorText = FLoadError;
    return false;
  }
  TKeyPath Path = KeyPathOf(Key);
  // Existence also counts deeper sections, so a key that only has subkeys opens with no value
  // section.
  if (!KeyExists(Path)) {
    FErrorText = "Key not found: " + Key;
    return false;
  }
  FErrorText.clear();
  FKeyOpen = true;
  FKey = std::move(Path);
  // The first exact section wins: a per-user section hides the system-wide one entirely. If no
  // section matches, the key is still open, FValuesFile stays null and every read gives empty
  // text.
  for (const TIniFile* File : Files()) {
    for (const std::string& Section : File->ReadSections()) {
      if (IsKey(KeyPathOf(Section), FKey)) {
        FValuesFile = File;
        FValuesSection = Section;
        return true;
      }
    }
  }
  return true;
}

void TRegistry::CloseKey() {
  FKeyOpen = false;
  FKey.clear();
  FValuesFile = nullptr;
  FValuesSection.clear();
}

// The root always exists; any other key exists when a section names it or a key below it.
bool TRegistry::KeyExists(const TKeyPath& Key) const {
  if (Key.empty()) return true;
  for (const TIniFile* File : Files())
    for (const std::string& Section : File->ReadSections())
      if (StartsWithKey(KeyPathOf(Section), Key)) return true;
  return false;
}

std::vector<std::string> TRegistry::GetKeyNames() const {
  std::vector<std::string> Names;
  if (!FKeyOpen) return Names;
  for (const TIniFile* File : Files()) {
    for (const std::string& Section : File->ReadSections()) {
      const TKeyPath Path = KeyPathOf(Section);
      // Only sections strictly deeper than the open key count, and Child is the name just below
      // it. With "Software" open, "Software\A\B" yields "A". Repeats are dropped ignoring case,
      // and the first spelling seen is kept.
      if (Path.size() <= FKey.size() || !StartsWithKey(Path, FKey)) continue;
      const std::string& Child = Path[FKey.size()];
      const bool Listed =
          std::any_of(Names.begin(), Names.end(), [&](const std::string& Name) { return SameName(Name, Child); });
      if (!Listed) Names.push_back(Child);
    }
  }
  return Names;
}

bool TRegistry::ValueExists(const std::string& Name) const {
  // Reads never fall back to the other file, even when the chosen section lacks the value.
  return FValuesFile != nullptr && FValuesFile->ValueExists(FValuesSection, Name);
}

std::string TRegistry::ReadString(const std::string& Name) const {
  return FValuesFile != nullptr ? FValuesFile->ReadString(FValuesSection, Name, "") : std::string();
}

namespace {

bool ListedUnderSoftware(TRegistry& Registry, const std::string& RegName) {
  if (!Registry.OpenKeyReadOnly("Software")) return false;
  const std::vector<std::string> Names = Registry.GetKeyNames();
  // std::find compares exactly, unlike the listing's case-blind merge. If the per-user file spells
  // the key "foo" and RegName is "Foo", the listing keeps "foo" and this check fails.
  return std::find(Names.begin(), Names.end(), RegName) != Names.end();
}

}  // namespace

TCompanionProgram ReadCompanionProgram(TRegistry& Registry, const std::string& RegName) {
  TCompanionProgram Program;
  // The open itself ignores case; the exact-case check is done only by the listing above.
  if (ListedUnderSoftware(Registry, RegName) &&
      Registry.OpenKeyReadOnly(std::string("Software") + kKeySeparator + RegName)) {
    Program.Registered = true;
    Program.InstallDir = Registry.ReadString("Install_Dir");
    Program.Version = Registry.ReadString("Version");
  }
  // Runs on every path, so the caller's registry is left with no key open. ErrorText may still
  // hold the reason for a failed open.
  Registry.CloseKey();
  return Program;
}

TCompanionProgram ReadCompanionProgram(const std::string& RegName) {
  // A fresh object reads both default files at this point.
  TRegistry Registry;
  return ReadCompanionProgram(Registry, RegName);
}
