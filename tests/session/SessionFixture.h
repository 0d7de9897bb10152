#pragma once
// A main window over one simulated CT with a simulated trackpad chip behind it, in process: the
// real HID layer over the simulated bus (with a tap that records every report written to a CT),
// a window host and a scripted prompt, temporary data, configuration and registry folders, and
// helpers to open a session, start the stream, pump the reports and look at what was sent.
//
// The CT clocks its stream by hand (EmitFrames); timers are never run by the event loop, tests
// call their handlers themselves.

#include <gtest/gtest.h>
#include <poll.h>
#include <stdlib.h>

#include <QCoreApplication>

#include <array>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <mutex>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "ScriptedHost.h"
#include "common/TestApplication.h"
#include "TestDoubles.h"
#include "link/CtTypes.h"
#include "link/HidApiController.h"
#include "mainform/MainUnit.h"
#include "sim/SimBus.h"
#include "sim/SimHidApi.h"
#include "sim/SimTrackpad.h"

namespace sessiontest {

// ---- The wire ----

// One output report as hid_write got it: [0] report ID, [1] message ID, [2] command, [3] length
// byte, [4..] payload.
struct TWireReport {
  std::array<uint8_t, 1 + kSimReportSize> Bytes{};
  uint8_t Command() const { return Bytes[2]; }
  uint8_t Length() const { return Bytes[3]; }
  const uint8_t* Payload() const { return Bytes.data() + 4; }
  std::vector<uint8_t> PayloadBytes(size_t Count) const { return {Payload(), Payload() + Count}; }
};

// The simulated hidapi with every write recorded. Writes come from the thread that runs the
// commands; the lock keeps a test's reads safe all the same.
class TWireTap {
public:
  static const THidApi& Api() {
    static const THidApi Tapped = [] {
      THidApi Api = SimHidApi();
      Api.write = &Write;
      return Api;
    }();
    return Tapped;
  }
  static std::vector<TWireReport> Reports() {
    std::lock_guard<std::mutex> Lock(Mutex());
    return Log();
  }
  static void Clear() {
    std::lock_guard<std::mutex> Lock(Mutex());
    Log().clear();
  }

private:
  static int Write(hid_device* Device, const unsigned char* Data, size_t Length) {
    TWireReport Report;
    std::copy_n(Data, std::min(Length, Report.Bytes.size()), Report.Bytes.begin());
    {
      std::lock_guard<std::mutex> Lock(Mutex());
      Log().push_back(Report);
    }
    return SimHidApi().write(Device, Data, Length);
  }
  static std::mutex& Mutex() {
    static std::mutex M;
    return M;
  }
  static std::vector<TWireReport>& Log() {
    static std::vector<TWireReport> L;
    return L;
  }
};

// One long-buffer write as the wire carried it: the chunks put together, cut to the count of the
// final command.
struct TLongWrite {
  uint8_t AddressSize = 0;
  uint16_t Address = 0;
  std::vector<uint8_t> Bytes;
  friend bool operator==(const TLongWrite&, const TLongWrite&) = default;
};

inline std::ostream& operator<<(std::ostream& Out, const TLongWrite& W) {
  return Out << "{size " << int(W.AddressSize) << ", 0x" << std::hex << W.Address << std::dec << ", "
             << W.Bytes.size() << " bytes}";
}

// ---- The window side ----

// The main window as the logic sees it: one 1920 x 1080 monitor; records the windows shown. A
// test scripts what a shown (modal) window does through OnShowForm.
class TSessionHost : public TScriptedHostBase {
public:
  TWindowPlacement Current{100, 80, 1000, 700, false};
  std::vector<std::pair<TFormId, bool>> Shown;
  std::function<void(TFormId Form, bool Modal)> OnShowForm;
  int CloseRequests = 0;

  TWindowPlacement Placement() const override { return Current; }
  void MoveTo(int Left, int Top) override {
    Current.Left = Left;
    Current.Top = Top;
  }
  void Resize(int Width, int Height) override {
    Current.Width = Width;
    Current.Height = Height;
  }
  void Maximize() override { Current.Maximized = true; }
  bool MonitorContains(int X, int Y) const override { return X >= 0 && X < 1920 && Y >= 0 && Y < 1080; }
  int PixelsPerInch() const override { return 96; }
  void SetCaption(const std::string&) override {}
  void ShowForm(TFormId Form, bool Modal) override {
    Shown.emplace_back(Form, Modal);
    if (OnShowForm) OnShowForm(Form, Modal);
  }
  void CloseMainWindow() override { ++CloseRequests; }

  int TimesShown(TFormId Form) const {
    int Count = 0;
    for (const auto& [Id, Modal] : Shown) Count += Id == Form;
    return Count;
  }
};

// The HID layer over the fixture's, with reports dropped on the way to the GUI thread added at will.
class TDroppingController : public THidController {
public:
  explicit TDroppingController(THidController& Inner) : FInner(Inner) {}
  uint64_t Extra = 0;
  void Enumerate(const std::function<bool(const THidDeviceInfo&, int)>& Callback) override { FInner.Enumerate(Callback); }
  std::unique_ptr<THidDevice> CheckOut(const THidDeviceInfo& Info) override { return FInner.CheckOut(Info); }
  void SetDeviceChangeHandler(std::function<void()> Handler) override { FInner.SetDeviceChangeHandler(std::move(Handler)); }
  void SetArrivalHandler(std::function<void()> Handler) override { FInner.SetArrivalHandler(std::move(Handler)); }
  void SetDataHandler(THidDataHandler Handler) override { FInner.SetDataHandler(std::move(Handler)); }
  void DeviceChange() override { FInner.DeviceChange(); }
  void DispatchPending() override { FInner.DispatchPending(); }
  int WakeFd() const override { return FInner.WakeFd(); }
  uint64_t DroppedReports() const override { return FInner.DroppedReports() + Extra; }

private:
  THidController& FInner;
};

// ---- The fixture ----

class SessionFixture : public testing::Test {
protected:
  // The stand-in flash programmer of the source tree.
  static std::filesystem::path StandInProgrammer() {
    return std::filesystem::path(KTP_SOURCE_DIR) / "tools/standin-programmer/Flash Programmer";
  }

  static void SetUpTestSuite() {
    // QTimer needs an application object; another suite of the program may have made it.
    EnsureCoreApplication();
  }

  // The chip the CT is plugged with; a test may change it with UseChip.
  virtual TSimChipConfig InitialChip() const { return TSimChipConfig::For(TSimDevice::KTP810); }

  void SetUp() override {
    std::string Pattern = (std::filesystem::temp_directory_path() / "ktp-session-XXXXXX").string();
    ASSERT_NE(mkdtemp(Pattern.data()), nullptr);
    Folder = Pattern;
    SetEnv("XDG_DATA_HOME", Folder / "data");
    SetEnv("XDG_CONFIG_HOME", Folder / "config");
    SetEnv("KTP_REGISTRY_USER", Folder / "registry-user.ini");
    SetEnv("KTP_REGISTRY_SYSTEM", Folder / "registry-system.ini");

    TSimCtOptions Options;
    Options.ManualClock = true;
    Options.Chip = InitialChip();
    Ct = TSimBus::Instance().PlugCT(Options);
    Controller = std::make_unique<THidApiController>(TWireTap::Api(), THidApiControllerOptions{0, false});
    Form = std::make_unique<TMainForm>(*Controller, Prompt, Host);
    Form->FormCreate();
    ASSERT_TRUE(Form->MemoryMapLoaded());
    ASSERT_TRUE(ResolveRegisterAddresses(Form->Session.MemoryMap, Form->Session.Addresses).Ok());
    Form->SettingsForm.SetupStreaming();
    ClearWire();
  }

  void TearDown() override {
    Form.reset();
    Controller.reset();
    TSimBus::Instance().Unplug(Ct);
    Env.clear();
    std::error_code Error;
    std::filesystem::remove_all(Folder, Error);
  }

  void SetEnv(const char* Name, const std::filesystem::path& Value) {
    Env.push_back(std::make_unique<TScopedEnv>(Name, Value.string()));
  }

  // ---- The simulated CT and chip ----

  void WithCT(const std::function<void(TSimCT&)>& Action) { ASSERT_TRUE(TSimBus::Instance().WithCT(Ct, Action)); }

  TSimLinkState Link() {
    TSimLinkState State;
    WithCT([&](TSimCT& C) { State = C.Link(); });
    return State;
  }

  // Puts a chip of Config behind the CT in place of the one there.
  void UseChip(const TSimChipConfig& Config) {
    auto Chip = TSimTrackpad::Create(Config);
    ASSERT_NE(Chip, nullptr) << "memory map beside the test program";
    WithCT([&](TSimCT& C) { C.SetDut(std::move(Chip)); });
  }

  void WithChip(const std::function<void(TSimTrackpad&)>& Action) {
    WithCT([&](TSimCT& C) {
      auto* Chip = dynamic_cast<TSimTrackpad*>(&C.Dut());
      ASSERT_NE(Chip, nullptr);
      Action(*Chip);
    });
  }

  // ---- The session ----

  // What the start sequence does before the firmware check: CT set-up, DUT power, ready wait.
  bool OpenSession() {
    if (Form->Session.KTP640Device1.SetupCT() != 0 || !Form->Session.PowerOnDUT()) return false;
    return Form->Session.VireloHidTool1.WaitForRdy(false) == 0;
  }

  // The running state with the stream flowing (the settings window's stream definition).
  bool StartStream() {
    Form->Session.EnterRunningState();
    return Form->Session.Access.RestartStreaming();
  }

  // Hands queued input reports to the handlers until Done holds; false if it does not within a
  // generous bound (30 s), so that a hung HID layer fails the test instead of hanging it. With
  // Rounds, it stops after that many looks at the queue instead (up to 25 ms each).
  bool PumpUntil(const std::function<bool()>& Done, int Rounds = 0) {
    const auto Deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    for (int i = 0; !Done() && (Rounds > 0 ? i < Rounds : std::chrono::steady_clock::now() < Deadline); ++i) {
      pollfd Wake{Controller->WakeFd(), POLLIN, 0};
      poll(&Wake, 1, 25);
      Controller->DispatchPending();
    }
    return Done();
  }

  int EmitFrames(int Count) { return TSimBus::Instance().EmitFrames(Ct, Count); }

  // ---- What was sent ----

  void ClearWire() { TWireTap::Clear(); }
  std::vector<TWireReport> Wire() const { return TWireTap::Reports(); }

  // Command numbers of the reports sent since the last ClearWire.
  std::vector<int> WireCommands() const {
    std::vector<int> Commands;
    for (const TWireReport& Report : Wire()) Commands.push_back(Report.Command());
    return Commands;
  }

  // The bytes of each CommsWrite report sent since the last ClearWire.
  std::vector<std::vector<uint8_t>> CommsWrites() const {
    std::vector<std::vector<uint8_t>> Frames;
    for (const TWireReport& Report : Wire())
      if (Report.Command() == ctcmd::CommsWrite) Frames.push_back(Report.PayloadBytes(Report.Length()));
    return Frames;
  }

  // The long-buffer writes sent since the last ClearWire.
  std::vector<TLongWrite> LongWrites() const {
    std::vector<TLongWrite> Writes;
    std::vector<uint8_t> Buffer;
    for (const TWireReport& Report : Wire()) {
      if (Report.Command() == ctcmd::LongBufferChunk) {
        if (Report.Length() == 0) Buffer.clear();
        const std::vector<uint8_t> Chunk = Report.PayloadBytes(32);
        Buffer.insert(Buffer.end(), Chunk.begin(), Chunk.end());
      } else if (Report.Command() == ctcmd::LongBufferWrite) {
        const uint8_t* P = Report.Payload();
        const size_t Count = std::min<size_t>(static_cast<size_t>(P[3] << 8 | P[4]), Buffer.size());
        Writes.push_back({P[0], static_cast<uint16_t>(P[1] << 8 | P[2]),
                          std::vector<uint8_t>(Buffer.begin(), Buffer.begin() + static_cast<std::ptrdiff_t>(Count))});
      }
    }
    return Writes;
  }

  // ---- The message list ----

  // The items' texts without the list's leading blank.
  std::vector<std::string> Messages() const {
    std::vector<std::string> Texts;
    for (int i = 0; i < Form->Session.MessageBox.Count(); ++i) Texts.push_back(ItemText(Form->Session.MessageBox.Items(i)));
    return Texts;
  }
  bool HasMessage(const std::string& Text, TVrlItemType Type) const {
    for (int i = 0; i < Form->Session.MessageBox.Count(); ++i)
      if (ItemText(Form->Session.MessageBox.Items(i)) == Text && Form->Session.MessageBox.Items(i).Type == Type) return true;
    return false;
  }
  // Redraws of the view since the last ResetRedraws.
  int Redraws() const { return static_cast<int>(Form->ViewControl.DisplayRefreshes() - FRedrawBase); }
  void ResetRedraws() { FRedrawBase = Form->ViewControl.DisplayRefreshes(); }
  uint64_t FRedrawBase = 0;

  static std::string ItemText(const TVrlListItem& Item) { return Item.Text.substr(Item.Text.starts_with(' ') ? 1 : 0); }

  // ---- The flash programmer ----

  std::filesystem::path ProgrammerFolder() const { return Folder / "Virelo Flash Programmer"; }

  // Installs the stand-in programmer, registers it and lets the main window find it again.
  void InstallStandInProgrammer() {
    std::filesystem::create_directories(ProgrammerFolder());
    const auto Program = ProgrammerFolder() / kFlashProgrammerExeName;
    std::filesystem::copy_file(StandInProgrammer(), Program, std::filesystem::copy_options::overwrite_existing);
    std::filesystem::permissions(Program, std::filesystem::perms::owner_all, std::filesystem::perm_options::add);
    std::ofstream(Folder / "registry-user.ini") << "[Software\\" << kFlashProgrammerRegName
                                                << "]\nInstall_Dir=" << ProgrammerFolder().string() << "\nVersion=V1.4.0.2\n";
    Form->Session.FlashProgrammer.LocateFlashProgrammer();
    ASSERT_TRUE(Form->Session.FlashProgrammer.FlashInstalled());
  }

  // The arguments of the stand-in's latest run, once its record is there (each ends with a zero
  // byte); empty when no run recorded any within the bound.
  std::vector<std::string> StandInArguments() const {
    const auto Record = ProgrammerFolder() / "last-arguments";
    const auto Limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!std::filesystem::exists(Record) && std::chrono::steady_clock::now() < Limit)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::ifstream In(Record, std::ios::binary);
    const std::string Content{std::istreambuf_iterator<char>(In), std::istreambuf_iterator<char>()};
    std::vector<std::string> Arguments;
    std::istringstream Pieces(Content);
    for (std::string Piece; std::getline(Pieces, Piece, '\0');) Arguments.push_back(Piece);
    return Arguments;
  }

  // How often the stand-in has been started so far.
  int StandInLaunches() const {
    std::ifstream In(ProgrammerFolder() / "launches");
    int Count = 0;
    for (std::string Line; std::getline(In, Line);) ++Count;
    return Count;
  }

  std::filesystem::path Folder;
  std::vector<std::unique_ptr<TScopedEnv>> Env;
  int Ct = -1;
  std::unique_ptr<THidApiController> Controller;
  TSessionHost Host;
  TScriptedPrompt Prompt;
  std::unique_ptr<TMainForm> Form;
};

}  // namespace sessiontest
