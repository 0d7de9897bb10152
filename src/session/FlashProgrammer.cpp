/*
 * Locates the flash programmer through its registry entry and records whether its executable file
 * exists. It then starts the programmer in one of two ways: watched through FRun with an image
 * path and an address, or detached with no arguments for the user. Both starts build on
 * ExecutableFile(), so an empty install folder stops either one before anything runs.
 */
#include "session/FlashProgrammer.h"

#include <QProcess>
#include <QString>
#include <QStringList>

#include <cctype>
#include <filesystem>
#include <system_error>

#include "common/Registry.h"

namespace {

// The cast to unsigned char keeps std::isxdigit defined for chars with the high bit set.
bool IsHexDigit(char C) { return std::isxdigit(static_cast<unsigned char>(C)) != 0; }

}  // namespace

void TFlashProgrammer::LocateFlashProgrammer() {
  TRegistry Registry;
  LocateFlashProgrammer(Registry);
}

void TFlashProgrammer::LocateFlashProgrammer(TRegistry& Registry) {
  FFlashPath = ReadCompanionProgram(Registry, kFlashProgrammerRegName).InstallDir;
  std::error_code Error;
  // The error_code overload makes a file-system failure count as not installed instead of
  // throwing.
  FFlashInstalled = !FFlashPath.empty() && std::filesystem::is_regular_file(ExecutableFile(), Error);
}

std::string TFlashProgrammer::ExecutableFile() const {
  return FFlashPath.empty() ? std::string() : FFlashPath + "/" + kFlashProgrammerExeName;
}

bool TFlashProgrammer::IsAddressText(const std::string& AddressText) {
  // "3A" and "ff" pass; "3", "0x3A" and "3G" fail.
  return AddressText.size() == 2 && IsHexDigit(AddressText[0]) && IsHexDigit(AddressText[1]);
}

bool TFlashProgrammer::LaunchFlashProgrammer(const std::string& ImageFile, const std::string& AddressText) {
  if (FFlashPath.empty() || ImageFile.empty() || !IsAddressText(AddressText)) return false;
  // A full path never begins with "-", so the programmer cannot take the image for an option.
  std::error_code Error;
  // A relative ImageFile is resolved against the current working directory; if that fails, nothing
  // is started.
  const std::filesystem::path FullPath = std::filesystem::absolute(ImageFile, Error);
  if (Error) return false;
  return FRun.Start(ExecutableFile(), {FullPath.string(), AddressText});
}

// Opened for the user: nobody waits for it.
TVrlListItem TFlashProgrammer::OpenVireloFlashProgrammer() const {
  if (!FFlashPath.empty() && QProcess::startDetached(QString::fromStdString(ExecutableFile()), QStringList()))
    return {kFlashProgrammerOpened, TVrlItemType::aInfo};
  return {kFlashProgrammerLaunchError, TVrlItemType::aError};
}
