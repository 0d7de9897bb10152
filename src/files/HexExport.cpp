/*
 * Turns a completed settings read into a firmware HEX file and follows it up. ExportHex checks the
 * address, stores the choice and starts the read. The transfer then calls one of the constructor's
 * two callbacks, which run ExportAllNonVolHex for an export or for a keeping update's combined
 * file. That method patches the settings version into the read image, merges the image into a
 * template and writes the file. It then restores the version bytes and opens the folder, launches
 * the programmer or restarts the stream. Fail is the error exit and undoes the same state.
 */
#include "files/HexExport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QUrl>

#include "common/Virelo.h"
#include "session/Session.h"

std::string FolderUrl(const std::string& File) {
  return QUrl::fromLocalFile(QFileInfo(QString::fromStdString(File)).absolutePath()).toString().toStdString();
}

// Both callbacks capture this. Only the export reports to ExportDone; the combined file's outcome
// goes through EndStartForKeptSettingsUpdate.
THexExport::THexExport(TSession& Session, IWindowServices& Services) : FSession(Session), FServices(Services) {
  FSession.Transfer.OnExportHexRead = [this] {
    const bool Ok = ExportAllNonVolHex(false);
    if (ExportDone) ExportDone(Ok);
  };
  FSession.Transfer.OnCombineHexRead = [this] { ExportAllNonVolHex(true); };
}

// The first set flag wins, KTP810 before KTP820; with neither set, the chip counts as KTP830.
THexChip THexExport::Chip() const {
  if (FSession.Firmware.KTP810) return THexChip::KTP810;
  if (FSession.Firmware.KTP820) return THexChip::KTP820;
  return THexChip::KTP830;
}

std::string THexExport::SuggestedName(const THexExportChoice& Choice) const {
  return SuggestedHexName(Chip(), Choice.Custom, Choice.AppendVersion, Choice.Major, Choice.Minor, Choice.Type);
}

// Choice changes only when the address is unusable: its text goes back to "74". A false return
// means no read was started, so no callback follows.
bool THexExport::ExportHex(THexExportChoice& Choice) {
  if (!ParseDutAddress(Choice.AddressText)) {
    Choice.AddressText = "74";
    FSession.Prompt().MessageDlg(kInvalidAddressText, TMsgDlgType::mtError, TMsgDlgButtons::mbOK);
    return false;
  }
  // Stored before the read starts, because the completion callback reads FChoice rather than the
  // caller's copy.
  FChoice = Choice;
  if (!FSession.Transfer.ReadAllVol(false, TReadPurpose::ExportHex)) {
    FSession.Settings().UpdateErrorLabel(kUnableToReadText);
    return false;
  }
  return true;
}

// A custom choice uses the user's path as it stands; an empty path is refused when the file is
// opened. For KTP830 the project flags pick the template set, Vandor before Quell.
std::string THexExport::TemplateFile(const THexExportChoice& Choice) const {
  if (Choice.Custom) return Choice.Template;
  const TFirmwareService& F = FSession.Firmware;
  const auto& Files = F.FirmwareFiles;
  const bool Flash = Choice.Type == THexType::Flash;
  switch (Chip()) {
    case THexChip::KTP810: return Flash ? Files.KTP810FL : Files.KTP810BL;
    case THexChip::KTP820: return Flash ? Files.KTP820FL : Files.KTP820BL;
    case THexChip::KTP830: break;
  }
  if (F.Proj_Vandor) return Flash ? Files.VandorFL : Files.VandorBL;
  if (F.Proj_Quell) return Flash ? Files.QuellFL : Files.QuellBL;
  return Flash ? Files.KTP830FL : Files.KTP830BL;
}

// The error item with what went wrong. The stream goes on; a keeping update's start ends.
bool THexExport::Fail(const std::string& Why, bool Combine) {
  // Always returns false, so each caller can end with return Fail(...).
  FLastError = Why;
  FSession.MessageBox.VrlAddItem(kHexErrorItem, TVrlItemType::aError);
  FSession.MessageBox.VrlAddItem(" " + Why, TVrlItemType::aError);
  RestoreVersion();
  if (Combine)
    FSession.EndStartForKeptSettingsUpdate(false);
  else if (FSession.IsStreaming())
    FSession.Access.RestartStreaming();
  return false;
}

// The flag is cleared first, so only the first call after a patch writes the chip's two bytes
// back; the later calls from the other exits do nothing.
void THexExport::RestoreVersion() {
  if (!FVersionWritten) return;
  FVersionWritten = false;
  const int At = FSession.Addresses.adr_CustomerSettingsVersion - FSession.Addresses.adr_SystemControl0;
  FSession.Transfer.FAllNonVol[At] = FChipVersion[0];
  FSession.Transfer.FAllNonVol[At + 1] = FChipVersion[1];
}

bool THexExport::ExportAllNonVolHex(bool Combine) {
  FLastError.clear();
  FOutputFile.clear();
  TVrlByteArray& Image = FSession.Transfer.FAllNonVol;
  const TRegisterAddresses& A = FSession.Addresses;
  // Offsets are relative to adr_SystemControl0, the image's first byte: with SystemControl0 at
  // 0x100 and the version at 0x140, VersionAt is 0x40. The check keeps both ranges inside the
  // image before anything is indexed.
  const int SettingsAt = A.adr_ATICAdjustStart - A.adr_SystemControl0;
  const int VersionAt = A.adr_CustomerSettingsVersion - A.adr_SystemControl0;
  if (A.adr_ATICAdjustStart < A.adr_SystemControl0 || SettingsAt + kHexSettingsLength > TSettingsImageLayout::kImageLength ||
      A.adr_CustomerSettingsVersion < A.adr_SystemControl0 || VersionAt + 2 > TSettingsImageLayout::kImageLength)
    return Fail("the memory map does not place the settings inside the image", Combine);

  // The update that keeps the chip's settings keeps its settings version too; an export carries
  // the chosen one.
  if (!Combine) {
    FChipVersion = {Image[VersionAt], Image[VersionAt + 1]};
    Image[VersionAt] = static_cast<uint8_t>(FChoice.Major);
    Image[VersionAt + 1] = static_cast<uint8_t>(FChoice.Minor);
    FVersionWritten = true;
  }

  // The update that keeps the settings makes its own choice: the device's bootloader image at the
  // chip's own address, whatever the last export chose.
  const THexExportChoice Choice = Combine ? KeptSettingsChoice() : FChoice;
  const std::string Template = TemplateFile(Choice);
  QFile TemplateIn(QString::fromStdString(Template));
  if (Template.empty() || !TemplateIn.open(QIODevice::ReadOnly)) return Fail("cannot read the template " + Template, Combine);
  if (static_cast<std::uintmax_t>(TemplateIn.size()) > kMaxHexTemplateBytes)
    return Fail("the template " + Template + " is larger than 1 MB: it is not a firmware image", Combine);
  // The read is capped one byte over the limit, so the merge's own size check still refuses
  // anything larger.
  const QByteArray TemplateText = TemplateIn.read(static_cast<qint64>(kMaxHexTemplateBytes) + 1);

  std::string Output;
  if (Combine) {
    // A template named X.hex gives <data folder>KTP8XX-R200/X.hex-Temp.hex, overwritten without
    // asking.
    const QString Folder = QString::fromStdString(VireloDataFolder() + "KTP8XX-R200");
    if (!QDir().mkpath(Folder)) return Fail("cannot create " + Folder.toStdString(), Combine);
    Output = Folder.toStdString() + "/" + QFileInfo(TemplateIn).fileName().toStdString() + "-Temp.hex";
  } else {
    Output = Choice.OutputPath;
    if (!IsSuggestedHexName(Output, Choice.Suggested) && Choice.AppendVersion)
      Output = RenewHexVersion(Output, Choice.Major, Choice.Minor);
    // Declining the replace is not an error: the version is restored, true is returned and
    // OutputFile stays empty.
    if (QFileInfo::exists(QString::fromStdString(Output)) &&
        FSession.Prompt().MessageDlg("Are you sure you want to replace the file " + Output + "?",
                                     TMsgDlgType::mtConfirmation, TMsgDlgButtons::mbYesNo) != TModalResult::mrYes) {
      RestoreVersion();
      FSession.Access.RestartStreaming();
      return true;
    }
  }

  // Parsed here because a keeping update takes its address from the device, which ExportHex never
  // checked.
  const std::optional<int> Parsed = ParseDutAddress(Choice.AddressText);
  if (!Parsed) return Fail("the address " + Choice.AddressText + " is not a DUT address", Combine);
  const int Address = *Parsed;
  std::string Merged;
  const THexMergeResult Result = MergeSettingsIntoHex(
      TemplateText.toStdString(), std::span<const uint8_t>(Image.data() + SettingsAt, kHexSettingsLength), Address,
      Merged);
  if (!Result.Ok)
    return Fail(Template + (Result.Line > 0 ? " line " + std::to_string(Result.Line) : std::string()) + ": " + Result.Error,
                Combine);
  // A template of the user's own may carry another address than the one entered; the file then
  // answers at an address the user may not expect, so it is said before the file is written.
  if (Choice.Custom && Result.TemplateAddress && *Result.TemplateAddress != Address)
    FSession.MessageBox.VrlAddItem(AddressMismatchText(*Result.TemplateAddress, Address), TVrlItemType::aError);
  // Written beside the target and renamed over it, so a failed write leaves an existing file whole.
  QSaveFile Out(QString::fromStdString(Output));
  if (!Out.open(QIODevice::WriteOnly) || Out.write(Merged.data(), static_cast<qint64>(Merged.size())) !=
                                             static_cast<qint64>(Merged.size()) || !Out.commit())
    return Fail("cannot write " + Output, Combine);
  FOutputFile = Output;

  FSession.MessageBox.VrlAddItem(kHexExportedItem, TVrlItemType::aInfo);
  FSession.Settings().UpdateChangeLabel(kHexExportedLabel);
  RestoreVersion();

  const bool Flash = Choice.Type == THexType::Flash;
  // A combined file is always programmed; with AskFollowUp false an export counts as No.
  const bool Yes = Combine || (AskFollowUp && FSession.Prompt().MessageDlg(Flash ? kOpenLocationQuestion : kProgramDeviceQuestion,
                                                           TMsgDlgType::mtConfirmation,
                                                           TMsgDlgButtons::mbYesNo) == TModalResult::mrYes);
  if (!Yes) {
    FSession.Access.RestartStreaming();
    return true;
  }
  if (Flash) {
    if (FSession.IsStreaming()) FSession.Access.RestartStreaming();
    FServices.OpenUrl(FolderUrl(Output));
    return true;
  }
  // The stream is shut down and the session stopped before the programmer is launched.
  if (FSession.IsStreaming()) {
    FSession.ShutDownSession();
    FSession.EnterStoppedState();
  }
  const bool Launched = FSession.Firmware.LaunchFirmwareUpdate(Output, kHexUpdatingItem);
  // A failed launch still returns true, since the file was written.
  if (Combine) FSession.EndStartForKeptSettingsUpdate(Launched);
  if (!Launched) return true;
  // The programmed firmware answers at the embedded address.
  FSession.AddressDialog.AddressEdit = Choice.AddressText;
  FSession.KTP640Device1.SetI2CAddress(Choice.AddressText);
  return true;
}

// Always the detected chip's bootloader template, with the device's current I2C address as the
// text to embed.
THexExportChoice THexExport::KeptSettingsChoice() const {
  THexExportChoice Choice;
  Choice.Type = THexType::Bootloader;
  Choice.Custom = false;
  Choice.AddressText = FSession.KTP640Device1.I2CAddress();
  return Choice;
}

std::string AddressMismatchText(int TemplateAddress, int Entered) {
  const auto Hex = [](int Value) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    return std::string{kDigits[(Value >> 4) & 0xF], kDigits[Value & 0xF]};
  };
  // Mirrors the merge, which replaces the template byte only when the entered address is not the
  // default. A template byte of 0x40 with "74" entered answers at 40; with "50" entered it answers
  // at 50.
  const int Carried = Entered == kDefaultDutAddress ? TemplateAddress : Entered;
  return "The template holds the address " + Hex(TemplateAddress) + " at 0xBFFF and the address entered is " +
         Hex(Entered) + ": the exported file answers at " + Hex(Carried) + ".";
}
