/*
 * Keeps the Send Commands lines and their selection, and tells the listener of every addition and
 * clearing. A line is selected whenever it is added. The position given at close is handed back
 * once, at the next show.
 */
#include "link/SendCommandsLog.h"

#include <fstream>

namespace {

constexpr char kHexDigits[] = "0123456789ABCDEF";

}  // namespace

std::string TSendCommandsLog::FormatReport(const TVrlByteArray& Command) {
  std::string Line;
  Line.reserve(kSendCommandsLineBytes * 3);
  for (int i = 0; i < kSendCommandsLineBytes; ++i) {
    // High nibble, then low: the byte 0x3A becomes "3A ".
    Line += kHexDigits[Command[i] >> 4];
    Line += kHexDigits[Command[i] & 0x0F];
    Line += ' ';
  }
  return Line;
}

void TSendCommandsLog::Receive(const TVrlByteArray& Command) { Add(FormatReport(Command)); }

bool TSendCommandsLog::Button1Click(const std::string& FileName) {
  std::ofstream File(FileName, std::ios::binary | std::ios::trunc);
  for (const std::string& Line : FLines) File << Line << '\n';
  File.close();
  // Checked after close, so a failed flush also counts as failure.
  if (!File) return false;
  Add(kSendCommandsSavedText);
  return true;
}

void TSendCommandsLog::Button2Click() {
  FLines.clear();
  FItemIndex = -1;
  Notify(TSendCommandsChange::Cleared);
}

void TSendCommandsLog::FormClose(int Left, int Top) {
  if (OnFormClose) OnFormClose();
  FRunLeft = Left;
  FRunTop = Top;
  FRunLTApply = true;
}

bool TSendCommandsLog::FormShow(int& Left, int& Top) {
  if (!FRunLTApply) return false;
  Left = FRunLeft;
  Top = FRunTop;
  FRunLTApply = false;
  return true;
}

void TSendCommandsLog::Add(std::string Line) {
  FLines.push_back(std::move(Line));
  // The newest line becomes the selection.
  FItemIndex = static_cast<int>(FLines.size()) - 1;
  Notify(TSendCommandsChange::Added);
}

void TSendCommandsLog::Notify(TSendCommandsChange Change) const {
  if (OnChange) OnChange(Change);
}
