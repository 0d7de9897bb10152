// The settings-file reader on any text: it never fails unsafely, refuses what is not a whole
// settings file with its reason, and what it accepts has every value a register byte can take and
// every group whole.

#include <algorithm>
#include <cstdlib>
#include <cctype>
#include <filesystem>
#include <string>
#include <unistd.h>

#include "FuzzDriver.h"
#include "files/IniReader.h"
#include "files/SettingsFile.h"

const char* const fuzzing::kTargetName = "settings_file";

namespace {

// Folds ASCII case byte by byte. Each char goes through unsigned char first because std::tolower
// is undefined for negative values other than EOF.
std::string Lower(std::string Text) {
  std::transform(Text.begin(), Text.end(), Text.begin(), [](unsigned char C) { return static_cast<char>(std::tolower(C)); });
  return Text;
}

// A group file as the program writes it, with some values of each sign.
std::string GroupFileText() {
  TSettingsModel Model;
  for (TSettingsGroup Group : AllSettingsGroups()) {
    const std::span<int> Entries = Model.Current(Group);
    // Entry k gets (k*37 % 300) - 20, so values run from -20 to 279: k=0 gives -20, k=1 gives 17
    // and k=8 gives 276. This covers negatives and values above a byte.
    for (size_t k = 0; k < Entries.size(); ++k) Entries[k] = static_cast<int>(k * 37 % 300) - 20;
  }
  // The process ID in the name keeps fuzzing processes that share the temp folder from writing
  // over each other's file.
  const std::string Path = (std::filesystem::temp_directory_path() / ("ktp-fuzz-groups-" + std::to_string(getpid()) + ".ini")).string();
  std::string Error;
  // Without a written file there is no seed to give, so the run stops here.
  if (!WriteGroupSettingsFile(Path, Model, Error)) std::abort();
  std::string Text = filestest::ReadAll(Path);
  std::filesystem::remove(Path);
  return Text;
}

}  // namespace

std::vector<std::string> fuzzing::Seeds() {
  const std::string Image = filestest::ImageFileText();
  // Image.find returns npos when the key is absent, and substr(0, npos) then keeps the whole text,
  // so the cut seed is at worst a copy of the full one.
  return {Image,
          filestest::ImageFileText({{"Device", "Device= KTP8XX-R200 "}, {"MM0", "MM0=300"}, {"MM1", "mm1 = -1"}}),
          Image.substr(0, Image.find("MM400=")),
          GroupFileText(),
          // Small ones as well, so that most inputs are quick and the run stays short.
          "[IC]\nDevice=KTP8XX-R200\n[GUI]\nSetup0=1\n",
          "\xEF\xBB\xBF[IC]\r\nDevice=KTP8XX-R200\r\n[Memory Map]\r\nMM0=1\r\n",
          "[IC]\nDevice=KTP8XX-R200\n[Streaming]\nSetup=4660\n[GUI]\nSetup0=1\nSetup1=0\nSetup2=0\nSetup3=1300\n"
          "Setup4=10\nSetup5=1\n[Memory Map]\nMM0=12\nMM1=-3\nmm2 = 300\n",
          "; comment\n[ic]\n device = KTP8XX-R200 \n[streaming]\nsetup=-1\n[gui]\nSetup0=0\nSetup0=7\n[SysControl]\n"
          "Setup0=1\nSetup1=2\nSetup2=3\nSetup3=4\n[Thresholds]\nSetup0=1\n",
          "[IC]\nDevice=KTP8XX-R200\n[IC]\nDevice=other\n[ATIC]\nValue0=-128\nValue150=32767\n[TouchThr]\nValue149=-5\n",
          "[Memory Map]\nMM670=255\nMM671=1\nMM01=2\n[IC]\nDevice=KTP8XX-R200\n",
          "[IC\nDevice=KTP8XX-R200\n]\n[]\n=\n==\n[Streaming]Setup=1\n",
          ""};
}

std::vector<std::string> fuzzing::Tokens() {
  // A dictionary for the mutator: section headers and keys the reader looks for, numbers just past
  // the int range and far past it, a sign on its own, a NUL byte, and separators.
  return {"[IC]\n", "Device=KTP8XX-R200\n", "[Memory Map]\n", "[GUI]\n", "[Streaming]\n", "Setup=", "MM670=", "MM0=",
          "[ATIC]\n", "Value150=", "[SysControl]\n", "Active29=", "=", "-2147483649", "99999999999999999999", "+5",
          "-0", "\xEF\xBB\xBF", std::string(1, '\0'), " ", "\t", ";", "[", "]"};
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  using S = TSettingsFileRead::TStatus;
  const std::string Text(reinterpret_cast<const char*>(Data), Size);
  const TSettingsFileRead Read = ReadSettingsText(Text);
  // Indexed by the integer value of the status, so this order must follow the enumerators of
  // TStatus; there is one name per switch case below, eight in all.
  static const char* const kNames[] = {"accepted",     "unreadable", "another device", "no layout",
                                       "no section",   "not a number", "missing key",  "too large"};
  fuzzing::Count(kNames[static_cast<int>(Read.Status)]);
  switch (Read.Status) {
    case S::Ok: {
      FUZZ_CHECK(Read.Detail.empty(), "an accepted file has no complaint");
      const std::string Folded = Lower(Text);
      // Searched case-folded, so a device name in any letter case still counts as named.
      FUZZ_CHECK(Folded.find("ktp8xx-r200") != std::string::npos, "an accepted file names the device");
      if (Read.Layout == TSettingsFileLayout::Image) {
        FUZZ_CHECK(Folded.find("mm670") != std::string::npos, "an accepted image file has its last key");
      } else {
        for (TSettingsGroup Group : AllSettingsGroups()) {
          const std::vector<int>& Entries = Read.Values.Groups[static_cast<size_t>(Group)];
          // An empty group is skipped; only groups that carry entries must be whole.
          if (Entries.empty()) continue;
          FUZZ_CHECK(Entries.size() == static_cast<size_t>(GroupDescriptor(Group).Entries), "a group is read whole");
          FUZZ_CHECK(std::all_of(Entries.begin(), Entries.end(), [](int V) { return V >= 0 && V <= 255; }),
                     "every entry is a register byte");
        }
      }
      break;
    }
    case S::NotANumber:
    case S::MissingKey:
    case S::MissingSection:
    case S::Unreadable:
      FUZZ_CHECK(!Read.Detail.empty(), "a refusal for a reason names it");
      break;
    case S::TooLarge:
      // Size is the raw input length, the same bytes handed to the reader.
      FUZZ_CHECK(Size > kMaxSettingsFileBytes, "only a file over the bound is too large");
      break;
    case S::WrongDevice:
    // These refusals carry no checked property; they are only counted.
    case S::NoLayout:
      break;
  }
  // rfind from position 0 can only match at the start, so this is a starts-with test on the
  // detail.
  if (Read.Status == S::MissingKey)
    FUZZ_CHECK(Read.Detail.rfind("Settings file without the key ", 0) == 0, "a missing key is named");
  return 0;
}
