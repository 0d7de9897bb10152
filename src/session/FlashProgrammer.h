#pragma once
// The controller's flash programmer: a program installed on its own that programs firmware images
// into the DUT through the CT. This tool only finds it through its registry key, starts it, and
// (elsewhere) waits until it has released the CT again.
//
// The programmer is started detached with an argument list, never through a shell: the image path
// and the address reach it exactly as given, whatever characters they hold. Starting returns as soon
// as the program is running or has failed to start. A programmer started with an image is watched
// (it still runs on when this program ends): its end, not the CT's answers, tells that it has let
// the CT go, since a CT answers this program while the programmer works through it too.

#include <string>
#include <vector>

#include "common/DetachedProcess.h"
#include "common/VrlListBox.h"

class TRegistry;

inline constexpr const char* kFlashProgrammerRegName = "Virelo_Flash_Programmer";
// The executable in the programmer's install folder.
inline constexpr const char* kFlashProgrammerExeName = "Flash Programmer";

inline constexpr const char* kFlashProgrammerOpened = "Virelo Flash Programmer opened";
inline constexpr const char* kFlashProgrammerLaunchError = "Error launching Virelo Flash Programmer";

class TFlashProgrammer {
public:
  // Reads the install folder from the registry key "Software\Virelo_Flash_Programmer" and checks
  // that the executable is there. Any registry failure leaves the programmer not installed.
  void LocateFlashProgrammer();
  void LocateFlashProgrammer(TRegistry& Registry);

  // The install folder; empty when the programmer is not registered.
  const std::string& FlashPath() const { return FFlashPath; }
  // The executable exists in the install folder (as found by the latest LocateFlashProgrammer).
  bool FlashInstalled() const { return FFlashInstalled; }
  // FlashPath() + "/Flash Programmer"; empty when there is no install folder.
  std::string ExecutableFile() const;

  // Starts the programmer with two arguments: the full path of ImageFile and AddressText, the DUT's
  // I2C address as two hexadecimal digits, and watches it. False, without starting anything, for an
  // address that is not two hexadecimal digits or an empty image path; false too when the programmer
  // cannot be started.
  bool LaunchFlashProgrammer(const std::string& ImageFile, const std::string& AddressText);
  // The programmer started by the latest LaunchFlashProgrammer has not ended yet.
  bool ProgrammerRunning() const { return FRun.Running(); }

  // The File menu command: starts the programmer without arguments and gives the message-list item
  // that reports it.
  TVrlListItem OpenVireloFlashProgrammer() const;

  static bool IsAddressText(const std::string& AddressText);

private:
  std::string FFlashPath;
  bool FFlashInstalled = false;
  TDetachedProcess FRun;  // the programmer at work on an image
};
