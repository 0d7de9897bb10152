// Firmware identification and update: the shipped firmware images, the identification of the
// controller and the decision about its firmware, the offers to update it through the flash
// programmer, the wait for the end of an update, and the bootloader check.

#include <array>
#include <string>

#include "session/FirmwareService.h"

#include "session/Session.h"

namespace {

constexpr const char* kFirmwareFolder = "KTP8XX Firmware/";
constexpr int kIdentificationLength = 6;

constexpr const char* kUnsupportedText = "Unsupported KTP8XX version!\n\nUnable to continue.";
constexpr const char* kKeepSettingsText =
    "Do you want to keep your existing on-chip settings?\n\nNote that selecting 'No' will load the default settings.";
constexpr const char* kUpdateCompletedText = "Firmware update completed!";
constexpr const char* kBootloaderPresentText = "Bootloader present";
constexpr const char* kNoBootloaderText = "No bootloader present";
constexpr const char* kBootloaderErrorText = "Error reading bootloader";
constexpr uint8_t kBootloaderPresent = 0xA5;
constexpr uint8_t kBootloaderAbsent = 0xEE;

// The supported firmware of the standard devices.
constexpr int kSupportedMajor = 2;
constexpr int kSupportedMinor = 2;

enum class TDeviceKind { KTP810, KTP820, KTP830, Vandor, Quell };

struct TKnownDevice {
  int Product;
  int Project;
  TDeviceKind Kind;
  const char* Name;       // as the version dialog shows it
  const char* ChipName;   // as the offers name it
};

constexpr std::array<TKnownDevice, 5> kKnownDevices{{
    {40, 15, TDeviceKind::KTP810, "KTP810", "KTP810"},
    {52, 15, TDeviceKind::KTP820, "KTP820", "KTP820"},
    {58, 15, TDeviceKind::KTP830, "KTP830", "KTP830"},
    {58, 17, TDeviceKind::Vandor, "KTP830 Vandor", "KTP830"},
    {58, 18, TDeviceKind::Quell, "KTP830 Quell", "KTP830"},
}};

const TKnownDevice* FindDevice(int Product, int Project) {
  for (const TKnownDevice& Device : kKnownDevices)
    if (Device.Product == Product && Device.Project == Project) return &Device;
  return nullptr;
}

// Firmware with the older identification layout starts its block with a one-byte product number.
const TKnownDevice* OldLayoutDevice(uint8_t FirstByte) {
  for (const TKnownDevice& Device : kKnownDevices)
    if (Device.Product == FirstByte && Device.Kind != TDeviceKind::Vandor && Device.Kind != TDeviceKind::Quell)
      return &Device;
  return nullptr;
}

enum class TUpdateKind { None, Outdated, Minor, Newer };

TUpdateKind JudgeFirmware(TDeviceKind Kind, int Major, int Minor) {
  switch (Kind) {
    case TDeviceKind::Vandor: return Minor < 2 ? TUpdateKind::Minor : TUpdateKind::None;
    case TDeviceKind::Quell: return Minor < 1 ? TUpdateKind::Minor : TUpdateKind::None;
    default: break;
  }
  if (Major < kSupportedMajor) return TUpdateKind::Outdated;
  if (Major == kSupportedMajor && Minor < kSupportedMinor) return TUpdateKind::Minor;
  if (Major > kSupportedMajor || Minor > kSupportedMinor) return TUpdateKind::Newer;
  return TUpdateKind::None;
}

// The first module firmware (0.1) of a KTP810 or KTP830.
bool EarlyModuleFirmware(int Major, int Minor) { return Major == 0 && Minor == 1; }

std::string OfferText(TUpdateKind Kind, const std::string& ChipName) {
  if (Kind == TUpdateKind::Outdated)
    return "The connected " + ChipName +
           "'s firmware outdated and an update is recommended.\n\nClick 'Ok' to update the firmware now.";
  return "Some minor updates has been made to the " + ChipName +
         " firmware.\n\nClick 'Ok' to update the firmware now.";
}

std::string OldLayoutText(const std::string& ChipName, bool R100) {
  const std::string Support = R100 ? "'s firmware (R100) is not compatible with this application.\n"
                                     "Please visit the Virelo website for support on the older R100 devices."
                                   : "'s firmware is not compatible with this application.\n"
                                     "Please visit the Virelo website for support on the relevant device.";
  return "The connected " + ChipName + Support + "\n\nTo update the firmware now to the latest (R200) version, click 'Ok'.";
}

std::string NewerFirmwareText() {
  return std::string("The connected KTP8XX has newer firmware than supported by this application.  Some functions "
                     "might not work propperly, please check for updates at ") +
         kVendorSite + ".";
}

std::string UpdatingText(const std::string& ChipName) { return "Updating " + ChipName + " Firmware..."; }

// The image file names: prefix, product, project, major and minor version joined by "_", suffix.
struct TImageName {
  std::string TFirmwareService::TFirmwareFiles::*File;
  const char* Prefix;
  std::array<int, 4> Numbers;
  const char* Suffix;
};

using TFiles = TFirmwareService::TFirmwareFiles;
const std::array<TImageName, 12> kImageNames{{
    {&TFiles::KTP810BL, "KTP810_R200_Trackpad_", {40, 15, 2, 2}, "_BL.hex"},
    {&TFiles::KTP820BL, "KTP820_R200_Trackpad_", {52, 15, 2, 2}, "_BL.hex"},
    {&TFiles::KTP830BL, "KTP830_R200_Trackpad_", {58, 15, 2, 2}, "_BL.hex"},
    {&TFiles::KTP810FL, "KTP810_R200_Trackpad_", {40, 15, 2, 2}, "_FL.hex"},
    {&TFiles::KTP820FL, "KTP820_R200_Trackpad_", {52, 15, 2, 2}, "_FL.hex"},
    {&TFiles::KTP830FL, "KTP830_R200_Trackpad_", {58, 15, 2, 2}, "_FL.hex"},
    {&TFiles::KTP810MX62BL, "KTP810_", {40, 15, 1, 0}, "_MX62 Defaults_BL.hex"},
    {&TFiles::KTP830MX41BL, "KTP830_", {58, 15, 1, 0}, "_MX41 Defaults_BL.hex"},
    {&TFiles::VandorFL, "KTP830_R200_", {58, 17, 0, 2}, "_Vandor_FL.hex"},
    {&TFiles::VandorBL, "KTP830_R200_", {58, 17, 0, 2}, "_Vandor_BL.hex"},
    {&TFiles::QuellFL, "KTP830_R200_", {58, 18, 0, 1}, "_Quell TP_FL.hex"},
    {&TFiles::QuellBL, "KTP830_R200_", {58, 18, 0, 1}, "_Quell TP_BL.hex"},
}};

std::string ImageFileName(const TImageName& Image) {
  std::string Name = Image.Prefix;
  for (size_t i = 0; i < Image.Numbers.size(); ++i) Name += (i ? "_" : "") + std::to_string(Image.Numbers[i]);
  return Name + Image.Suffix;
}

}  // namespace

// What the firmware check found out about the connected chip.
struct TFirmwareService::TOutcome {
  const TKnownDevice& Device;
  TUpdateKind Update = TUpdateKind::None;
};

TFirmwareService::TFirmwareService(TSession& Session) : Access(Session.Access), FSession(Session) {
  AutoUpdateTimer.setInterval(1000);
  AutoUpdateTimer.setSingleShot(false);
  QObject::connect(&AutoUpdateTimer, &QTimer::timeout, [this] { AutoUpdateTimerTimer(); });
}

void TFirmwareService::BuildFirmwareFileNames(const std::string& AppPath) {
  for (const TImageName& Image : kImageNames) FirmwareFiles.*Image.File = AppPath + kFirmwareFolder + ImageFileName(Image);
}

std::string TFirmwareService::DeviceVersionText() const {
  return std::to_string(Device.ProductNumber) + "." + std::to_string(Device.ProjectNumber) + "." +
         std::to_string(Device.MajorVersion) + "." + std::to_string(Device.MinorVersion);
}

// --- Firmware check ---

bool TFirmwareService::CheckVersion(bool Disp) {
  ClearChipFlags();
  if (FSession.Transfer.Loading()) return true;
  if (!Access.RegisterKnown("adr_ProductNumber")) return false;
  if (!Access.CommsChecks()) return false;
  if (!Access.StopStreaming()) return true;
  // A controller that does not answer is asked again in event mode.
  if (!ReadIdentification()) {
    if (!Access.SwitchToEventMode()) return true;  // the session has been shut down
    ReadIdentification();
  }
  Access.HandleRes();
  if (Access.ComRes != 0) {
    Access.RestartStreaming();
    return false;
  }
  if (const TKnownDevice* Device = OldLayoutDevice(Access.ReadBuffer()[0])) return HandleOldLayout({*Device}, Disp);

  FWrongVersion = false;
  Access.EndCommsWindow();
  Device.ProductNumber = Access.ReadBuffer()[0] * 256 + Access.ReadBuffer()[1];
  Device.ProjectNumber = Access.ReadBuffer()[2] * 256 + Access.ReadBuffer()[3];
  Device.MajorVersion = Access.ReadBuffer()[4];
  Device.MinorVersion = Access.ReadBuffer()[5];

  const TKnownDevice* Known = FindDevice(Device.ProductNumber, Device.ProjectNumber);
  if (!Known) {
    FSession.Prompt().MessageDlg(kUnsupportedText, TMsgDlgType::mtError, TMsgDlgButtons::mbOK);
    FUnsupportedDevice = true;
    return false;
  }
  const TOutcome Outcome{*Known, JudgeFirmware(Known->Kind, Device.MajorVersion, Device.MinorVersion)};
  SetChipFlags(Outcome);
  if (EarlyModuleFirmware(Device.MajorVersion, Device.MinorVersion)) {
    FlagOldMX62 = KTP810;
    FlagOldMX41 = Known->Kind == TDeviceKind::KTP830;
  }
  bool Result = true;
  if (Outcome.Update == TUpdateKind::Newer)
    FSession.Prompt().MessageDlg(NewerFirmwareText(), TMsgDlgType::mtWarning, TMsgDlgButtons::mbOK);
  else if (Outcome.Update != TUpdateKind::None && OfferUpdate(Outcome, Disp, Result))
    return Result;
  ShowVersion(Outcome, Disp);
  Access.RestartStreaming();
  return Result;
}

void TFirmwareService::ClearChipFlags() {
  KTP810 = KTP820 = KTP830 = false;
  Proj_Vandor = Proj_Quell = false;
  FUnsupportedDevice = false;
  FWrongVersion = false;
  // A module flag left by a declined offer must not choose the image for another chip.
  FlagOldMX62 = FlagOldMX41 = false;
  ShowChipVariant();
}

void TFirmwareService::SetChipFlags(const TOutcome& Outcome) {
  const TDeviceKind Kind = Outcome.Device.Kind;
  KTP810 = Kind == TDeviceKind::KTP810;
  KTP820 = Kind == TDeviceKind::KTP820;
  KTP830 = Kind == TDeviceKind::KTP830 || Kind == TDeviceKind::Vandor || Kind == TDeviceKind::Quell;
  Proj_Vandor = Kind == TDeviceKind::Vandor;
  Proj_Quell = Kind == TDeviceKind::Quell;
  ShowChipVariant();
}

void TFirmwareService::ShowChipVariant() {
  FSession.Settings().ShowChipVariant(TChipVariant{KTP810, KTP820, KTP830, Proj_Vandor, Proj_Quell});
}

// The 6-byte identification block into Access.ReadBuffer(); Access.ComRes holds the result, not yet reported.
bool TFirmwareService::ReadIdentification() {
  return Access.ReadRegisters(FSession.Addresses.adr_ProductNumber, kIdentificationLength, false);
}

// Firmware of an older generation: only an update to the current one can help.
bool TFirmwareService::HandleOldLayout(const TOutcome& Outcome, bool Disp) {
  Device.ProductNumber = Access.ReadBuffer()[0];
  Device.ProjectNumber = Access.ReadBuffer()[1] * 256 + Access.ReadBuffer()[2];
  if (Disp) {
    FWasDisp = true;
    FSession.Start();
    return true;
  }
  const std::string ChipName = Outcome.Device.ChipName;
  const bool R100 = Device.ProjectNumber == 0;
  if (R100) FWrongVersion = true;
  const TModalResult Answer =
      FSession.Prompt().MessageDlg(OldLayoutText(ChipName, R100), TMsgDlgType::mtInformation, TMsgDlgButtons::mbOKCancel);
  if (Answer == TModalResult::mrOk)
    LaunchFirmwareUpdate(BootloaderImage(Outcome), UpdatingText(ChipName));
  else
    FAutoUpdateCancel = true;
  return true;
}

// Offers the update of outdated firmware or of firmware with minor updates. True when the check
// ends here (handed over to the start sequence, or the chip's settings are being read to keep
// them), with Result its result.
bool TFirmwareService::OfferUpdate(const TOutcome& Outcome, bool Disp, bool& Result) {
  const bool Outdated = Outcome.Update == TUpdateKind::Outdated;
  if (Disp && (Outdated || !FSession.IsStreaming())) {
    FWasDisp = true;
    FSession.Start();
    return true;
  }
  const std::string ChipName = Outcome.Device.ChipName;
  if (FSession.Prompt().MessageDlg(OfferText(Outcome.Update, ChipName), TMsgDlgType::mtInformation,
                         TMsgDlgButtons::mbOKCancel) != TModalResult::mrOk) {
    FAutoUpdateCancel = Outdated || FWasDisp;
    return false;
  }
  const bool ModuleImage = FlagOldMX62 || FlagOldMX41;
  const bool Keep = FSession.Prompt().MessageDlg(kKeepSettingsText, TMsgDlgType::mtConfirmation, TMsgDlgButtons::mbYesNo) ==
                    TModalResult::mrYes;
  if (Keep && !ModuleImage) {
    // The settings are merged into the image when the read completes, which then launches the update.
    Result = FSession.Transfer.ReadAllVol(true, TReadPurpose::CombineHex);
    return true;
  }
  LaunchFirmwareUpdate(UpdateImage(Outcome), UpdatingText(ChipName));
  return false;
}

const std::string& TFirmwareService::BootloaderImage(const TOutcome& Outcome) const {
  switch (Outcome.Device.Kind) {
    case TDeviceKind::KTP810: return FirmwareFiles.KTP810BL;
    case TDeviceKind::KTP820: return FirmwareFiles.KTP820BL;
    case TDeviceKind::KTP830: return FirmwareFiles.KTP830BL;
    case TDeviceKind::Vandor: return FirmwareFiles.VandorBL;
    case TDeviceKind::Quell: return FirmwareFiles.QuellBL;
  }
  return FirmwareFiles.KTP830BL;
}

// The image an update programs: the module-defaults image for early module firmware (the flag is
// used up), else the device's bootloader image.
const std::string& TFirmwareService::UpdateImage(const TOutcome& Outcome) {
  if (FlagOldMX62) {
    FlagOldMX62 = false;
    return FirmwareFiles.KTP810MX62BL;
  }
  if (FlagOldMX41) {
    FlagOldMX41 = false;
    return FirmwareFiles.KTP830MX41BL;
  }
  return BootloaderImage(Outcome);
}

void TFirmwareService::ShowVersion(const TOutcome& Outcome, bool Disp) {
  Device.Name = Outcome.Device.Name;
  FSession.Host().ShowVersion(Device, Disp);
}

// --- Firmware update ---

bool TFirmwareService::LaunchFirmwareUpdate(const std::string& ImageFile, const std::string& UpdatingItem) {
  if (FSession.FlashProgrammer.FlashInstalled()) {
    // The programmer takes the CT over and powers the DUT itself; the wait below ends once the
    // programmer has ended and the CT powers the DUT for us again.
    FSession.ShutDownSession();
    if (FSession.FlashProgrammer.LaunchFlashProgrammer(ImageFile, FSession.AddressDialog.AddressEdit)) {
      FSession.SetState(TSessionState::Updating);
      FAutoUpdateStart = true;
      FSession.MessageBox.VrlAddItem(UpdatingItem, TVrlItemType::aInfo);
      AutoUpdateTimer.start();
      return true;
    }
  }
  FSession.MessageBox.VrlAddItem(kFlashProgrammerLaunchError, TVrlItemType::aError);
  FAutoUpdateCancel = true;
  return false;
}

void TFirmwareService::AutoUpdateTimerTimer() {
  if (FAutoUpdateStart) {
    FAutoUpdateStart = false;
    return;
  }
  // A CT shared with the programmer answers this program during the programming too: only the
  // programmer's end says that it is over, and the CT is not touched before.
  if (FSession.FlashProgrammer.ProgrammerRunning()) return;
  // The CT refuses to power the DUT while someone else still holds it.
  if (FSession.VireloHidTool1.PowerOnDUT() != 0) return;
  FSession.VireloHidTool1.PowerOffDUT();
  AutoUpdateTimer.stop();
  FSession.SetState(TSessionState::Idle);
  FSession.MessageBox.VrlAddItem(kUpdateCompletedText, TVrlItemType::aInfo);
  FSession.Host().EnableStart(true);
}

// --- Bootloader check ---

bool TFirmwareService::CheckBootloader() {
  if (FSession.Transfer.Loading()) return true;
  if (!Access.RegisterKnown("adr_Bootloader")) return false;
  if (!Access.CommsChecks()) return false;
  if (!Access.StopStreaming()) return true;
  if (!Access.ReadRegisters(FSession.Addresses.adr_Bootloader, 1)) return false;
  Access.EndCommsWindow();
  switch (Access.ReadBuffer()[0]) {
    case kBootloaderPresent:
      FSession.MessageBox.VrlAddItem(kBootloaderPresentText, TVrlItemType::aInfo);
      FSession.Prompt().MessageDlg(kBootloaderPresentText, TMsgDlgType::mtInformation, TMsgDlgButtons::mbOK);
      break;
    case kBootloaderAbsent:
      FSession.MessageBox.VrlAddItem(kNoBootloaderText, TVrlItemType::aInfo);
      FSession.Prompt().MessageDlg(kNoBootloaderText, TMsgDlgType::mtInformation, TMsgDlgButtons::mbOK);
      break;
    default:
      FSession.MessageBox.VrlAddItem(kBootloaderErrorText, TVrlItemType::aError);
      FSession.Prompt().MessageDlg(kBootloaderErrorText, TMsgDlgType::mtError, TMsgDlgButtons::mbOK);
      break;
  }
  Access.RestartStreaming();
  return true;
}
