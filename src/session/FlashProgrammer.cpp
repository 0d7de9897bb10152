#include "session/FlashProgrammer.h"

#include <QProcess>
#include <QString>
#include <QStringList>

#include <cctype>
#include <filesystem>
#include <system_error>

#include "common/Registry.h"

namespace {

bool IsHexDigit(char C) { return std::isxdigit(static_cast<unsigned char>(C)) != 0; }

}  // namespace

void TFlashProgrammer::LocateFlashProgrammer() {
  TRegistry Registry;
  LocateFlashProgrammer(Registry);
}

void TFlashProgrammer::LocateFlashProgrammer(TRegistry& Registry) {
  FFlashPath = ReadCompanionProgram(Registry, kFlashProgrammerRegName).InstallDir;
  std::error_code Error;
  FFlashInstalled = !FFlashPath.empty() && std::filesystem::is_regular_file(ExecutableFile(), Error);
}

std::string TFlashProgrammer::ExecutableFile() const {
  return FFlashPath.empty() ? std::string() : FFlashPath + "/" + kFlashProgrammerExeName;
}

bool TFlashProgrammer::IsAddressText(const std::string& AddressText) {
  return AddressText.size() == 2 && IsHexDigit(AddressText[0]) && IsHexDigit(AddressText[1]);
}

bool TFlashProgrammer::LaunchFlashProgrammer(const std::string& ImageFile, const std::string& AddressText) const {
  if (ImageFile.empty() || !IsAddressText(AddressText)) return false;
  // A full path never begins with "-", so the programmer cannot take the image for an option.
  std::error_code Error;
  const std::filesystem::path FullPath = std::filesystem::absolute(ImageFile, Error);
  if (Error) return false;
  return Launch({FullPath.string(), AddressText});
}

TVrlListItem TFlashProgrammer::OpenVireloFlashProgrammer() const {
  if (Launch({})) return {kFlashProgrammerOpened, TVrlItemType::aInfo};
  return {kFlashProgrammerLaunchError, TVrlItemType::aError};
}

bool TFlashProgrammer::Launch(const std::vector<std::string>& Arguments) const {
  if (FFlashPath.empty()) return false;
  QStringList ArgumentList;
  for (const std::string& Argument : Arguments) ArgumentList << QString::fromStdString(Argument);
  // Detached: the programmer outlives this call and nobody waits for it; the working folder is ours.
  return QProcess::startDetached(QString::fromStdString(ExecutableFile()), ArgumentList);
}
