#pragma once
// Firmware identification and update: the shipped firmware images, the identification of the
// controller and the decision about its firmware, the offers to update it through the flash
// programmer, the wait for the end of an update, and the bootloader check.

#include <QTimer>

#include <string>

#include "session/SessionHost.h"

class TRegisterAccess;
class TSession;

class TFirmwareService {
public:
  explicit TFirmwareService(TSession& Session);
  TFirmwareService(const TFirmwareService&) = delete;
  TFirmwareService& operator=(const TFirmwareService&) = delete;

  // The controller firmware images shipped beside the program.
  struct TFirmwareFiles {
    std::string KTP810BL, KTP820BL, KTP830BL;  // bootloader images
    std::string KTP810FL, KTP820FL, KTP830FL;  // complete flash images
    std::string KTP810MX62BL, KTP830MX41BL;    // early modules: images with the module defaults
    std::string VandorFL, VandorBL;
    std::string QuellFL, QuellBL;
  };
  TFirmwareFiles FirmwareFiles;
  void BuildFirmwareFileNames(const std::string& AppPath);

  // Identification of the connected chip, from its 6-byte block at adr_ProductNumber.
  TDeviceIdentity Device;
  // Chip flags: exactly one is set after a successful firmware check.
  bool KTP810 = false;
  bool KTP820 = false;
  bool KTP830 = false;
  bool Proj_Vandor = false;
  bool Proj_Quell = false;

  // What the last check left for the start sequence.
  bool FAutoUpdateCancel = false;  // an offered update was declined or could not be launched
  bool FWasDisp = false;           // the check from the version display handed over to a new start
  bool FWrongVersion = false;      // R100 firmware: only an update can help
  bool FUnsupportedDevice = false;

  // The wait for the end of a firmware update, every 1000 ms: the first tick after the launch is
  // skipped; later ones do nothing while the programmer runs, then probe the CT with a DUT
  // power-on until it succeeds.
  QTimer AutoUpdateTimer;

  // The check; Disp: from the version display rather than the start sequence.
  bool CheckVersion(bool Disp);
  bool CheckBootloader();
  void AutoUpdateTimerTimer();
  // Starts the flash programmer with ImageFile and the slave address after releasing the CT, adds
  // UpdatingItem and starts the update wait. On failure: the error item, FAutoUpdateCancel.
  bool LaunchFirmwareUpdate(const std::string& ImageFile, const std::string& UpdatingItem);
  // Early module firmware was found: the next update programs the module-defaults image.
  bool ModuleImagePending() const { return FlagOldMX62 || FlagOldMX41; }
  // "P.P.M.M" of the identification.
  std::string DeviceVersionText() const;

private:
  struct TOutcome;
  bool ReadIdentification();
  void ClearChipFlags();
  void SetChipFlags(const TOutcome& Outcome);
  void ShowChipVariant();
  bool HandleOldLayout(const TOutcome& Outcome, bool Disp);
  bool OfferUpdate(const TOutcome& Outcome, bool Disp, bool& Result);
  const std::string& BootloaderImage(const TOutcome& Outcome) const;
  const std::string& UpdateImage(const TOutcome& Outcome);
  void ShowVersion(const TOutcome& Outcome, bool Disp);

  TRegisterAccess& Access;
  TSession& FSession;
  bool FlagOldMX62 = false;  // early module firmware: the update uses the module-defaults image
  bool FlagOldMX41 = false;
  bool FAutoUpdateStart = false;  // the first tick of the update wait is skipped
};
