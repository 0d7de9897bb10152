// The engineering page's manual memory-map access, the slave-address dialog and the Send Commands
// window: window handlers over the session's register access.

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "mainform/EngineeringAccess.h"

#include "common/Virelo.h"
#include "mainform/CtPlugHandling.h"
#include "mainform/MainWindowHost.h"
#include "settings/SettingsUnit.h"

namespace {

// The device's I2C address text is appended to this prefix in the message list.
constexpr const char* kSlaveAddressChangedText = "Slave address changed : 0x";

// Indirect access: the pointer register takes the target address, the data register reads from it.
constexpr uint16_t kIndirectPointerRegister = 0xF100;
constexpr uint16_t kIndirectDataRegister = 0xF102;

// A register frame (2 address bytes and the data) that fits one CommsWrite report.
constexpr int kMaxShortFrame = 32;
// With 2 address bytes, up to 30 data bytes go in one WriteRegisters frame; 31 or more take the
// long-buffer path.
constexpr int kRegisterAddressBytes = 2;

// Controls of the settings window's engineering page.
constexpr const char* kMMAddressEdit = "MMAddressEdit";
constexpr const char* kMMDataEdit = "MMDataEdit";
constexpr const char* kMMSizeReadSpin = "MMSizeReadSpin";
constexpr const char* kMMDisTypeRadio = "MMDisTypeRadio";
// Radio index 1 makes the page read and write hex; any other index means decimal.
constexpr int kMMDisplayHex = 1;
constexpr int kMaxReadSize = 32;  // the read size spin's maximum
constexpr char kDataSeparator = ',';

// The settings window's pages the engineering switch moves between.
constexpr int kSetupPage = 0;
constexpr int kEngineeringPage = 9;

std::string Trimmed(const std::string& Text) {
  const auto First = Text.find_first_not_of(' ');
  if (First == std::string::npos) return {};
  // Only spaces are trimmed: "  1A " gives "1A", and an all-space text gives an empty result.
  return Text.substr(First, Text.find_last_not_of(' ') - First + 1);
}

// Text read in the page's number base; empty when it is no number or above Max.
std::optional<int> ParseNumber(const std::string& Text, bool Hex, int Max) {
  const std::string Digits = Trimmed(Text);
  if (Digits.empty()) return std::nullopt;
  int Value = 0;
  if (Hex) {
    try {
      // HexToInt signals a bad digit with EConvertError, which becomes no value.
      Value = HexToInt(Digits);
    } catch (const EConvertError&) {
      return std::nullopt;
    }
  } else {
    // from_chars must consume every character, so "12x" is rejected; "-5" parses but fails the
    // range check below.
    const auto [End, Error] = std::from_chars(Digits.data(), Digits.data() + Digits.size(), Value);
    if (Error != std::errc() || End != Digits.data() + Digits.size()) return std::nullopt;
  }
  // The range check turns "300" into no value when Max is 0xFF.
  if (Value < 0 || Value > Max) return std::nullopt;
  return Value;
}

std::optional<uint16_t> ParseAddress(const std::string& Text, bool Hex) {
  const auto Value = ParseNumber(Text, Hex, 0xFFFF);
  if (!Value) return std::nullopt;
  return static_cast<uint16_t>(*Value);
}

// The ","-separated data text as bytes; empty when any piece is not a byte.
std::optional<std::vector<uint8_t>> ParseBytes(const std::string& Text, bool Hex) {
  std::vector<uint8_t> Bytes;
  // One bad piece rejects the whole text: "10,300" gives no bytes, because 300 is above 0xFF.
  for (const std::string& Piece : SplitString(Text, kDataSeparator)) {
    const auto Value = ParseNumber(Piece, Hex, 0xFF);
    if (!Value) return std::nullopt;
    Bytes.push_back(static_cast<uint8_t>(*Value));
  }
  return Bytes;
}

std::string FormatBytes(const uint8_t* Bytes, int Count, bool Hex) {
  std::string Text;
  for (int i = 0; i < Count; ++i) {
    // Four chars hold at most three decimal digits and the terminator; {0x0A, 0xFF} becomes
    // "0A,FF" in hex and "10,255" in decimal.
    char Number[4];
    std::snprintf(Number, sizeof Number, Hex ? "%02X" : "%d", Bytes[i]);
    if (i > 0) Text += kDataSeparator;
    Text += Number;
  }
  return Text;
}

// Addresses go high byte first: 0x1234 is sent as 0x12, 0x34.
uint8_t High(uint16_t Value) { return static_cast<uint8_t>(Value >> 8); }
uint8_t Low(uint16_t Value) { return static_cast<uint8_t>(Value & 0xFF); }

}  // namespace

TEngineeringAccess::TEngineeringAccess(TSession& Session, TSettingsForm& Settings, IMainWindowHost& Host,
                                       TSendCommandsLog& SendCommands, const TCtPlugHandling& CtPlugHandling)
    : FSession(Session), FSettings(Settings), FHost(Host), FSendCommands(SendCommands), FCtPlugHandling(CtPlugHandling) {
  // Closing the Send Commands window unhooks the HID tool's report callback that ShowSendCommands
  // sets.
  SendCommands.OnFormClose = [&Session] { Session.VireloHidTool1.OnSendCommands = nullptr; };
  // The engineering mode starts off: its controls of the settings window are hidden.
  for (const char* Name : {"EngineeringNavButton", "MMAccessTypeRadio", "CustomHexCheck"})
    if (!Settings.Controls.Contains(Name)) Settings.Controls[Name].Visible = false;
}

// ---- The engineering switch --------------------------------------------------------------------

void TEngineeringAccess::EngineeringKeyDown() {
  // While the CT setup window is visible, the key only toggles its custom-update button and the
  // engineering mode stays as it is.
  ICtSetupForm* CtSetupForm = FCtPlugHandling.CtSetupForm();
  if (CtSetupForm && CtSetupForm->Visible()) {
    CtSetupForm->ToggleUpdateCustomButton();
    return;
  }
  TControlStates& Settings = FSettings.Controls;
  const bool TurnOff = FSettings.EngineeringMode();
  Settings.SetVisible("EngineeringNavButton", !TurnOff);
  if (TurnOff) {
    // Turning off while the engineering page shows moves the settings window back to the setup
    // page; the access type returns to 0 and the custom hex box is unchecked before both are
    // hidden.
    if (FSettings.FActivePage == kEngineeringPage) FSettings.ShowPage(kSetupPage);
    Settings.Update("MMAccessTypeRadio", [](TControlState& c) {
      c.Value = 0;
      c.Visible = false;
    });
    FSession.MessageBox.VrlAddItem("Engineering Disabled", TVrlItemType::aInfo);
    if (CtSetupForm) CtSetupForm->SetEngineering(false);
    Settings.Update("CustomHexCheck", [](TControlState& c) {
      c.Checked = false;
      c.Visible = false;
    });
  } else {
    FHost.ShowForm(TFormId::SettingsForm, false);
    FSettings.ShowPage(kEngineeringPage);
    Settings.SetVisible("MMAccessTypeRadio", true);
    FSession.MessageBox.VrlAddItem("Engineering Enabled", TVrlItemType::aInfo);
    if (CtSetupForm) CtSetupForm->SetEngineering(true);
    Settings.SetVisible("CustomHexCheck", true);
  }
}

// --- Manual memory-map access ---

bool TEngineeringAccess::ReadMemoryMap(bool Indirect) {
  TSession& Session = FSession;
  TRegisterAccess& Access = Session.Access;
  TControlStates& Page = FSettings.Controls;
  const std::string AddressText = Page.Text(kMMAddressEdit);
  // An empty address field is not an error: nothing is read and true is returned.
  if (AddressText.empty()) return true;
  const bool Hex = Page.Number(kMMDisTypeRadio) == kMMDisplayHex;
  const auto Address = ParseAddress(AddressText, Hex);
  if (!Address) return false;
  // During a GUI-update transfer the comms checks and the stream stop and restart are skipped; a
  // failed stop ends the read with true.
  if (!Session.Transfer.GuiUpdate()) {
    if (!Access.CommsChecks()) return false;
    if (!Access.StopStreaming()) return true;
  }
  // The read size is clamped to 1..32: a spin value of 0 reads one byte, and 40 reads 32.
  const uint8_t Count = static_cast<uint8_t>(std::clamp(Page.Number(kMMSizeReadSpin), 1, kMaxReadSize));
  // Indirect reads first write the address, high byte first, to the pointer register, then read
  // Count bytes from the data register.
  if (Indirect) {
    const std::array<uint8_t, 2> Pointer{High(*Address), Low(*Address)};
    Access.WriteRegisters(kIndirectPointerRegister, Pointer);
    if (!Access.HandleRes()) return false;
  }
  if (!Access.ReadRegisters(Indirect ? kIndirectDataRegister : *Address, Count)) return false;
  Access.EndCommsWindow();
  // The bytes are shown in the same base the address was typed in.
  Page.SetText(kMMDataEdit, FormatBytes(Access.ReadBuffer().data(), Count, Hex));
  if (!Session.Transfer.GuiUpdate()) Access.RestartStreaming();
  return true;
}

TEngineeringAccess::TMMWrite TEngineeringAccess::MMWriteTexts() {
  TSession& Session = FSession;
  TMMWrite Write;
  // During a settings load nothing is written and the write reports true; failed comms checks
  // report false.
  if (Session.Transfer.Loading()) return Write;
  if (!Session.Access.CommsChecks()) {
    Write.Result = false;
    return Write;
  }
  TControlStates& Page = FSettings.Controls;
  Write.AddressText = Page.Text(kMMAddressEdit);
  Write.DataText = Page.Text(kMMDataEdit);
  Write.Hex = Page.Number(kMMDisTypeRadio) == kMMDisplayHex;
  Write.Go = !Write.AddressText.empty() && !Write.DataText.empty();
  return Write;
}

bool TEngineeringAccess::WriteMM() {
  const TMMWrite Write = MMWriteTexts();
  if (!Write.Go) return Write.Result;
  TRegisterAccess& Access = FSession.Access;
  const auto Address = ParseAddress(Write.AddressText, Write.Hex);
  const auto Bytes = ParseBytes(Write.DataText, Write.Hex);
  if (!Address || !Bytes) return false;
  // The short path succeeds when ComRes is 0 after HandleRes.
  if (kRegisterAddressBytes + static_cast<int>(Bytes->size()) <= kMaxShortFrame) {
    Access.WriteRegisters(*Address, *Bytes);
    Access.HandleRes();
    return Access.ComRes == 0;
  }
  // Too long for one report: the CT buffers the block and writes it in one transaction.
  if (!Access.StopStreaming()) return false;
  std::copy(Bytes->begin(), Bytes->end(), Access.TransferBuffer().begin());
  Access.WriteLongBuffer(*Address, static_cast<uint16_t>(Bytes->size()));
  if (Access.HandleRes()) Access.RestartStreaming();
  return Access.ComRes == 0;
}

bool TEngineeringAccess::WriteIndMM() {
  const TMMWrite Write = MMWriteTexts();
  if (!Write.Go) return Write.Result;
  TRegisterAccess& Access = FSession.Access;
  const auto Address = ParseAddress(Write.AddressText, Write.Hex);
  // The indirect data field takes a single number: in decimal, "5,6" is rejected because
  // from_chars stops at the comma.
  const auto Value = ParseNumber(Write.DataText, Write.Hex, 0xFF);
  if (!Address || !Value) return false;
  // One frame starting at the pointer register carries the two address bytes followed by the
  // value.
  const std::array<uint8_t, 3> Frame{High(*Address), Low(*Address), static_cast<uint8_t>(*Value)};
  Access.WriteRegisters(kIndirectPointerRegister, Frame);
  Access.HandleRes();
  return Access.ComRes == 0;
}

// --- Slave address ---

void TEngineeringAccess::SetSlaveAddress() {
  TSession& Session = FSession;
  FHost.ShowForm(TFormId::AddressDialog, true);
  TAddressDialog& AddressDialog = Session.AddressDialog;
  // The dialog's result is read after ShowForm returns: OK hands AddressEdit to the device and
  // reports the new address, Cancel puts the stored address back into the edit, and any other
  // result changes nothing.
  switch (AddressDialog.ModalResult()) {
    case TModalResult::mrOk:
      Session.KTP640Device1.SetI2CAddress(AddressDialog.AddressEdit);
      Session.MessageBox.VrlAddItem(kSlaveAddressChangedText + Session.KTP640Device1.I2CAddress(), TVrlItemType::aInfo);
      break;
    case TModalResult::mrCancel:
      AddressDialog.AddressEdit = AddressDialog.Adress;
      break;
    default:
      break;
  }
}

// --- Send Commands window ---

void TEngineeringAccess::ShowSendCommands() {
  FHost.ShowForm(TFormId::SendCommands, false);
  // Each call replaces the HID tool's callback, so reports go to this log until the window's close
  // clears it.
  FSession.VireloHidTool1.OnSendCommands = [this](const TVrlByteArray& Command) { FSendCommands.Receive(Command); };
}
