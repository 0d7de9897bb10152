#pragma once
// Read access to the settings that the vendor's installed programs leave for each other: where a
// program is installed and which version it is. Keys are paths of names separated by "\" (for
// example "Software\Virelo_Flash_Programmer"), each holding named string values. There is one root,
// the machine's.
//
// The keys live in two ini files, one section per key:
//
//   [Software\Virelo_Flash_Programmer]
//   Install_Dir=/opt/Virelo/Flash Programmer
//   Version=V1.2.0.3
//
//   per-user:     $KTP_REGISTRY_USER, else $XDG_CONFIG_HOME/Virelo/registry.ini,
//                 else ~/.config/Virelo/registry.ini
//   system-wide:  $KTP_REGISTRY_SYSTEM, else /etc/xdg/Virelo/registry.ini
//
// The per-user file comes first. A key it holds hides the same key of the system-wide file as a
// whole, so a program's folder and version always come from the same installation; key listings
// merge both files. Key and value names are matched without regard to case; listings keep the
// spelling of the file that named the key first. A missing file is an empty one.
//
// Failures are values, never exceptions: OpenKeyReadOnly returns false, reads without an open key
// or of a missing value give empty text, and ErrorText tells what went wrong. A file that exists but
// cannot be read makes every OpenKeyReadOnly fail.
//
// The files are read when the object is made; make one per look-up. An object is used by one thread.

#include <array>
#include <string>
#include <vector>

#include "common/IniFile.h"

class TRegistry {
public:
  // The default files, with the environment overrides above.
  TRegistry();
  TRegistry(const std::string& UserFile, const std::string& SystemFile);

  static std::string DefaultUserFile();
  static std::string DefaultSystemFile();

  // Opens Key (a path from the root; empty pieces such as a leading "\" are ignored). False when
  // the key exists in neither file or a file could not be read; the previous key is closed either way.
  bool OpenKeyReadOnly(const std::string& Key);
  void CloseKey();
  bool KeyOpen() const { return FKeyOpen; }

  // Names of the open key's subkeys: the per-user file's first, then those only the system-wide
  // file has, each once. Empty when no key is open.
  std::vector<std::string> GetKeyNames() const;

  bool ValueExists(const std::string& Name) const;
  // The value Name of the open key; empty when no key is open or the key has no such value.
  std::string ReadString(const std::string& Name) const;

  // Why the latest OpenKeyReadOnly failed, or why a file could not be read; empty otherwise.
  const std::string& ErrorText() const { return FErrorText; }

private:
  using TKeyPath = std::vector<std::string>;

  std::array<const TIniFile*, 2> Files() const { return {&FUserFile, &FSystemFile}; }
  bool KeyExists(const TKeyPath& Key) const;

  TIniFile FUserFile;
  TIniFile FSystemFile;
  std::string FLoadError;
  std::string FErrorText;
  bool FKeyOpen = false;
  TKeyPath FKey;
  // The file and section whose values the open key shows; none when it only has subkeys.
  const TIniFile* FValuesFile = nullptr;
  std::string FValuesSection;
};

// What a program of the vendor has registered under "Software\" followed by its registry name.
struct TCompanionProgram {
  // "Software" lists a subkey spelled exactly like the registry name (case counts) and it opened.
  bool Registered = false;
  std::string InstallDir;  // value "Install_Dir"
  std::string Version;     // value "Version"
};

// Lists the subkeys of "Software", takes the first that equals RegName exactly and reads its
// values. Anything missing or failing leaves Registered false and the texts empty.
TCompanionProgram ReadCompanionProgram(TRegistry& Registry, const std::string& RegName);
// The same through the default files.
TCompanionProgram ReadCompanionProgram(const std::string& RegName);
