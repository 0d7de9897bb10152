#include "files/SettingsFile.h"

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <system_error>

#include "common/IniFile.h"
#include "session/Session.h"

namespace {

using G = TSettingsGroup;

constexpr const char* kICSection = "IC";
constexpr const char* kDeviceKey = "Device";
constexpr const char* kStreamingSection = "Streaming";
constexpr const char* kGUISection = "GUI";
constexpr const char* kImageSection = "Memory Map";
constexpr const char* kImageKeyPrefix = "MM";
constexpr const char* kSetupKeyPrefix = "Setup";

// The groups of the group layout, in the order they are written.
constexpr G kFileGroups[] = {G::SysControl, G::Thresholds, G::ATI,        G::Timings, G::Filters,
                             G::XY,         G::HW,         G::Gestures,   G::Channels, G::AcChannels,
                             G::SnapCh,     G::ATIC,       G::Comp,       G::TouchThr};

std::string Key(std::string_view Prefix, size_t Number) { return std::string(Prefix) + std::to_string(Number); }

// A whole decimal integer, blanks around it allowed.
std::optional<long long> ParseValue(const std::string& Text) {
  const auto First = Text.find_first_not_of(" \t");
  if (First == std::string::npos) return std::nullopt;
  const auto Last = Text.find_last_not_of(" \t");
  const char* Begin = Text.data() + First;
  const char* End = Text.data() + Last + 1;
  long long Value = 0;
  const auto Result = std::from_chars(Begin, End, Value);
  if (Result.ec != std::errc() || Result.ptr != End) return std::nullopt;
  return Value;
}

// The values of one section's keys Prefix0 to Prefix<Count - 1>, found in one pass over the section
// (a key given twice is read from its first line); the texts stay in the ini file.
class TSectionIndex {
public:
  TSectionIndex(const TIniFile& Ini, const std::string& Section, const std::string& Prefix, size_t Count)
      : FPrefix(Prefix), FValues(Count, nullptr) {
    Ini.ForEachValue(Section, [this](const std::string& Key, const std::string& Value) {
      const auto Number = KeyNumber(Key, FPrefix);
      if (Number && *Number < FValues.size() && FValues[*Number] == nullptr) FValues[*Number] = &Value;
    });
  }
  const std::string* Find(size_t Number) const { return FValues[Number]; }

private:
  std::string FPrefix;
  std::vector<const std::string*> FValues;
};

using S = TSettingsFileRead::TStatus;

// Reads a value into Value. The key must be there and hold a number: when it is missing or is
// not one, Status and Detail tell which (Section and Name for the message), and false.
bool ReadNumber(const std::string* Text, const std::string& Section, const std::string& Name, long long& Value,
                TSettingsFileRead& Read) {
  if (Text == nullptr) {
    Read.Status = S::MissingKey;
    Read.Detail = "Settings file without the key " + Name + " in [" + Section + "]";
    return false;
  }
  const auto Number = ParseValue(*Text);
  if (!Number) {
    Read.Status = S::NotANumber;
    Read.Detail = "[" + Section + "] " + Name + "=" + *Text + " is not a number";
    return false;
  }
  Value = *Number;
  return true;
}

// Reads the keys Prefix0 ... of the section into Values; false at the first one that is missing or
// is not a number.
bool ReadNumbers(const TIniFile& Ini, const std::string& Section, const std::string& Prefix, std::span<long long> Values,
                 TSettingsFileRead& Read) {
  const TSectionIndex Index(Ini, Section, Prefix, Values.size());
  for (size_t k = 0; k < Values.size(); ++k) {
    const std::string* Text = Index.Find(k);
    // The key's name is only needed for a message.
    if (Text != nullptr) {
      if (const auto Number = ParseValue(*Text)) {
        Values[k] = *Number;
        continue;
      }
    }
    return ReadNumber(Text, Section, Key(Prefix, k), Values[k], Read);
  }
  return true;
}

// A value of a register byte kept as the byte the chip takes.
uint8_t ByteOf(long long Value) { return static_cast<uint8_t>(((Value % 256) + 256) % 256); }

int IntOf(long long Value) {
  return static_cast<int>(std::clamp<long long>(Value, INT32_MIN, INT32_MAX));
}

// A settings file is written afresh: whatever the file held before is replaced as a whole, and only
// once the new content is complete.
bool WriteFresh(const std::string& Path, const std::function<void(TIniFile&)>& Fill, std::string& Error) {
  const std::string Building = Path + ".new";
  std::error_code Ec;
  std::filesystem::remove(Building, Ec);
  TIniFile Ini(Building);
  Fill(Ini);
  if (!Ini.UpdateFile()) {
    Error = Ini.ErrorText();
    std::filesystem::remove(Building, Ec);
    return false;
  }
  std::filesystem::rename(Building, Path, Ec);
  if (Ec) {
    Error = "Cannot write " + Path + ": " + Ec.message();
    std::filesystem::remove(Building, Ec);
    return false;
  }
  return true;
}

void WriteCommon(TIniFile& Ini, int StreamSetup, std::span<const int> GUI) {
  Ini.WriteString(kICSection, kDeviceKey, kSettingsDeviceName);
  Ini.WriteInteger(kStreamingSection, kSetupKeyPrefix, StreamSetup);
  for (size_t k = 0; k < GUI.size(); ++k) Ini.WriteInteger(kGUISection, Key(kSetupKeyPrefix, k), GUI[k]);
}

}  // namespace

// ---- Reading and writing the files ---------------------------------------------------------------

TSettingsFileRead ReadSettingsFile(const std::string& Path) {
  TSettingsFileRead Read;
  std::error_code Ec;
  if (!std::filesystem::is_regular_file(Path, Ec)) {
    Read.Status = S::Unreadable;
    Read.Detail = "Settings file not found: " + Path;
    return Read;
  }
  const auto Size = std::filesystem::file_size(Path, Ec);
  if (!Ec && Size > kMaxSettingsFileBytes) {
    Read.Status = S::TooLarge;
    Read.Detail = "The settings file " + Path + " is larger than 1 MB (" + std::to_string(Size) +
                  " bytes): it is not a settings file";
    return Read;
  }
  const TIniFile Ini(Path);
  return ReadSettingsIni(Ini);
}

TSettingsFileRead ReadSettingsText(const std::string& Text) {
  if (Text.size() > kMaxSettingsFileBytes) {
    TSettingsFileRead Read;
    Read.Status = S::TooLarge;
    Read.Detail = "The settings text is larger than 1 MB";
    return Read;
  }
  return ReadSettingsIni(TIniFile("settings text", Text));
}

TSettingsFileRead ReadSettingsIni(const TIniFile& Ini) {
  TSettingsFileRead Read;
  if (Ini.LoadFailed()) {
    Read.Status = S::Unreadable;
    Read.Detail = Ini.ErrorText();
    return Read;
  }
  if (Ini.ReadString(kICSection, kDeviceKey, "") != kSettingsDeviceName) {
    Read.Status = S::WrongDevice;
    return Read;
  }
  const bool Image = Ini.SectionExists(kImageSection);
  const bool AnyGroup = std::any_of(std::begin(kFileGroups), std::end(kFileGroups),
                                    [&](G g) { return Ini.SectionExists(std::string(GroupDescriptor(g).Name)); });
  if (!Image && !AnyGroup) {
    Read.Status = S::NoLayout;
    return Read;
  }
  Read.Layout = Image ? TSettingsFileLayout::Image : TSettingsFileLayout::Groups;

  long long Stream = 0;
  const std::string StreamText = Ini.ReadString(kStreamingSection, kSetupKeyPrefix, "");
  const bool HasStream = Ini.ValueExists(kStreamingSection, kSetupKeyPrefix);
  if (!ReadNumber(HasStream ? &StreamText : nullptr, kStreamingSection, kSetupKeyPrefix, Stream, Read)) return Read;
  Read.Values.StreamSetup = IntOf(Stream);
  std::array<long long, 6> GUI{};
  if (!ReadNumbers(Ini, kGUISection, kSetupKeyPrefix, GUI, Read)) return Read;
  for (size_t k = 0; k < GUI.size(); ++k) Read.Values.GUI[k] = IntOf(GUI[k]);

  if (Read.Layout == TSettingsFileLayout::Image) {
    std::array<long long, kImageFileBytes> Bytes{};
    if (!ReadNumbers(Ini, kImageSection, kImageKeyPrefix, Bytes, Read)) return Read;
    std::transform(Bytes.begin(), Bytes.end(), Read.Image.begin(), ByteOf);
    return Read;
  }

  for (G Group : kFileGroups) {
    const TGroupDescriptor& Descriptor = GroupDescriptor(Group);
    const std::string Section(Descriptor.Name);
    if (!Ini.SectionExists(Section)) {
      Read.Status = S::MissingSection;
      Read.Detail = "Settings file without the section [" + Section + "]";
      return Read;
    }
    std::vector<long long> Numbers(static_cast<size_t>(Descriptor.Entries));
    if (!ReadNumbers(Ini, Section, std::string(Descriptor.KeyPrefix), Numbers, Read)) return Read;
    std::vector<int>& Entries = Read.Values.Groups[static_cast<size_t>(Group)];
    Entries.resize(Numbers.size());
    // Every entry reaches the chip as its register byte.
    std::transform(Numbers.begin(), Numbers.end(), Entries.begin(), [](long long v) { return int{ByteOf(v)}; });
  }
  return Read;
}

bool WriteImageSettingsFile(const std::string& Path, int StreamSetup, std::span<const int> GUI,
                            std::span<const uint8_t> Image, std::string& Error) {
  return WriteFresh(
      Path,
      [&](TIniFile& Ini) {
        WriteCommon(Ini, StreamSetup, GUI);
        for (size_t k = 0; k < kImageFileBytes && k < Image.size(); ++k)
          Ini.WriteInteger(kImageSection, Key(kImageKeyPrefix, k), Image[k]);
      },
      Error);
}

bool WriteGroupSettingsFile(const std::string& Path, const TSettingsModel& Model, std::string& Error) {
  return WriteFresh(
      Path,
      [&](TIniFile& Ini) {
        WriteCommon(Ini, Model.FCurSetup, Model.FCurSetupCheckStates);
        for (G Group : kFileGroups) {
          const TGroupDescriptor& Descriptor = GroupDescriptor(Group);
          const std::span<const int> Entries = Model.Current(Group);
          for (size_t k = 0; k < Entries.size(); ++k)
            Ini.WriteInteger(std::string(Descriptor.Name), Key(Descriptor.KeyPrefix, k), Entries[k]);
        }
      },
      Error);
}

// ---- The main window's operations ----------------------------------------------------------------

TSettingsFiles::TSettingsFiles(TSession& Session, std::string& SettingsFile, IWindowServices& Services)
    : FSession(Session), FSettingsFile(SettingsFile), FServices(Services) {}

std::optional<std::string> TSettingsFiles::ChooseSaveFile() {
  return FServices.ChooseSaveFile(TFileDialog{.Filter = "IniFiles (*.ini)", .Suffix = "ini"});
}

bool TSettingsFiles::SaveImageFile(const std::string& Path) {
  ISessionSettings& Settings = FSession.Settings();
  Settings.UpdateChangeLabel(kSavingSettingsText);
  const TSettingsModel& Model = Settings.SettingsModel();
  std::string Error;
  const std::span<const uint8_t> Image(FSession.Transfer.FAllNonVol.data(), kImageFileBytes);
  if (!WriteImageSettingsFile(Path, Model.FCurSetup, Model.FCurSetupCheckStates, Image, Error)) {
    FSession.MessageBox.VrlAddItem(kSettingsSaveErrorText, TVrlItemType::aError);
    if (!Error.empty()) FSession.MessageBox.VrlAddItem(Error, TVrlItemType::aError);
    return false;
  }
  // The recent list keeps full paths: a name relative to where the program was started would
  // name another file from anywhere else.
  std::error_code Ec;
  const std::filesystem::path Full = std::filesystem::absolute(Path, Ec);
  Settings.SettingsFileSaved(Ec ? Path : Full.lexically_normal().string());
  FSession.MessageBox.VrlAddItem(kSettingsSavedText, TVrlItemType::aInfo);
  return true;
}

bool TSettingsFiles::SaveSettingsNonVol() {
  const std::optional<std::string> Path = ChooseSaveFile();
  const bool Saved = !Path || SaveImageFile(*Path);
  // The read for saving paused the stream.
  if (FSession.State() == TSessionState::Running) FSession.Access.RestartStreaming();
  return Saved;
}

bool TSettingsFiles::SaveGroupFile(const std::string& Path) {
  ISessionSettings& Settings = FSession.Settings();
  Settings.UpdateChangeLabel(kSavingSettingsText);
  std::string Error;
  if (!WriteGroupSettingsFile(Path, Settings.SettingsModel(), Error)) {
    FSession.MessageBox.VrlAddItem(kSettingsSaveErrorText, TVrlItemType::aError);
    if (!Error.empty()) FSession.MessageBox.VrlAddItem(Error, TVrlItemType::aError);
    return false;
  }
  FSession.MessageBox.VrlAddItem(kSettingsSavedText, TVrlItemType::aInfo);
  return true;
}

bool TSettingsFiles::SaveSettings() {
  const std::optional<std::string> Path = ChooseSaveFile();
  return Path && SaveGroupFile(*Path);
}

void TSettingsFiles::RefuseFile(const TSettingsFileRead& Read) {
  TVrlListBox& Messages = FSession.MessageBox;
  switch (Read.Status) {
    case S::Ok: return;
    case S::WrongDevice:
    case S::NoLayout:
      Messages.VrlAddItem(kInvalidSettingsFileText, TVrlItemType::aError);
      FSession.Prompt().MessageDlg(Read.Status == S::WrongDevice ? kInvalidSettingsFileBox : kNoSettingsLayoutBox,
                                   TMsgDlgType::mtError, TMsgDlgButtons::mbOK);
      return;
    case S::Unreadable:
    case S::MissingSection:
    case S::NotANumber:
    case S::MissingKey:
    case S::TooLarge:
      Messages.VrlAddItem(kSettingsLoadErrorText, TVrlItemType::aError);
      if (!Read.Detail.empty()) Messages.VrlAddItem(Read.Detail, TVrlItemType::aError);
      return;
  }
}

bool TSettingsFiles::LoadSettingsNonVol(bool UpdateDevice) {
  const TSettingsFileRead Read = ReadSettingsFile(FSettingsFile);
  if (Read.Status != TSettingsFileRead::TStatus::Ok) {
    RefuseFile(Read);
    return false;
  }
  TSettingsTransfer& Transfer = FSession.Transfer;
  TRegisterAccess& Access = FSession.Access;
  ISessionSettings& Settings = FSession.Settings();
  TSettingsModel& Model = Settings.SettingsModel();
  if (UpdateDevice && !Access.StopStreaming()) return false;
  // A group file holds no bytes for what lies between and beside the groups (the ALP compensation,
  // the gaps, the settings version): those stay as the chip has them, so its image comes first.
  std::optional<TVrlByteArray> ChipImage;
  if (Read.Layout == TSettingsFileLayout::Groups && UpdateDevice) {
    ChipImage = ReadChipImage();
    if (!ChipImage) {
      FSession.MessageBox.VrlAddItem(kSettingsLoadErrorText, TVrlItemType::aError);
      FSession.MessageBox.VrlAddItem(kChipImageUnreadText, TVrlItemType::aError);
      if (FSession.State() == TSessionState::Running) Access.RestartStreaming();
      return false;
    }
  }

  // While the file is shown and the control bytes are written the stream stays stopped; the
  // non-volatile block's write restarts it.
  const bool WasRunning = FSession.State() == TSessionState::Running;
  if (WasRunning) FSession.SetState(TSessionState::Paused);
  Transfer.SetLoading(true);
  Transfer.DoLoadSettings = true;

  std::copy(Read.Values.GUI.begin(), Read.Values.GUI.end(), Model.FPrevSetupCheckStates.begin());
  Model.SetSetupCheckStates(Model.FPrevSetupCheckStates);
  TVrlByteArray& Image = Transfer.FAllNonVol;
  if (Read.Layout == TSettingsFileLayout::Image) {
    std::copy(Read.Image.begin(), Read.Image.end(), Image.begin());
    std::fill(Image.begin() + kImageFileBytes, Image.begin() + kSettingsImageLength, uint8_t{0});
  } else {
    // Without a chip to write to, the window's own image stands in for it.
    if (ChipImage) Image = *ChipImage;
    const std::span<uint8_t> Bytes(Image.data(), kSettingsImageLength);
    for (G Group : kFileGroups)
      EntriesToImage(Read.Values.Groups[static_cast<size_t>(Group)], Transfer.ImageLayout.Offsets(Group), Bytes);
  }
  bool Ok = Transfer.UpdateAllVol();
  if (Ok && UpdateDevice) Ok = Transfer.WriteConfSettings() && Transfer.WriteSysControl(true);
  if (WasRunning && FSession.PowerOn()) FSession.SetState(TSessionState::Running);
  Transfer.SetLoading(false);
  if (Ok && UpdateDevice) {
    Settings.UpdateChangeLabel(kWritingSettingsText);
    Ok = WriteLoadedSettings();
  }
  Transfer.DoLoadSettings = false;
  if (!Ok) {
    FSession.MessageBox.VrlAddItem(kSettingsWriteErrorText, TVrlItemType::aError);
    return false;
  }
  if (Settings.EventModeChecked() && !Access.EventMode() && !Access.SwitchToEventMode()) return false;
  FSession.MessageBox.VrlAddItem(kSettingsLoadedText, TVrlItemType::aInfo);
  return true;
}

std::optional<TVrlByteArray> TSettingsFiles::ReadChipImage() {
  constexpr int kChunk = 32;
  TRegisterAccess& Access = FSession.Access;
  const uint16_t First = FSession.Addresses.adr_SystemControl0;
  TVrlByteArray Image{};
  for (int Offset = 0; Offset < kSettingsImageLength; Offset += kChunk) {
    const int Count = std::min(kChunk, kSettingsImageLength - Offset);
    if (!Access.ReadRegisters(static_cast<uint16_t>(First + Offset), static_cast<uint8_t>(Count))) return std::nullopt;
    std::copy_n(Access.ReadBuffer().begin(), Count, Image.begin() + Offset);
  }
  return Image;
}

// The non-volatile block alone would leave the chip's thresholds, ATI, timings and the other
// groups before it as they were while the window shows the file's values: they follow.
bool TSettingsFiles::WriteLoadedSettings() {
  TSettingsTransfer& Transfer = FSession.Transfer;
  return Transfer.WriteAllNonVol() && Transfer.WriteImageBeforeNonVol();
}
