#pragma once
// Shared set-up of the HID tool and device component tests: fake CTs on a device list, a tool
// linked to it, CT replies built by script, and readers of the reports written.

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "FakeHid.h"
#include "link/CtTypes.h"
#include "link/VireloDevList.h"
#include "link/VireloHIDTool.h"

namespace hidtool_test {

constexpr uint8_t kCTID = 3;          // the ID the fake CTs report in the high nibble of byte 1
constexpr uint8_t kReplyType = 0x1;   // type of an ordinary reply

// Input report bytes 1.. as the CT sends them: type byte, message ID, length byte, data.
inline std::vector<uint8_t> InputReport(uint8_t Type, uint8_t MessageID, const std::vector<uint8_t>& Data = {},
                                        uint8_t CTID = kCTID) {
  std::vector<uint8_t> bytes{static_cast<uint8_t>(CTID << 4 | Type), MessageID, static_cast<uint8_t>(Data.size())};
  bytes.insert(bytes.end(), Data.begin(), Data.end());
  return bytes;
}

inline std::vector<uint8_t> StreamReport(uint8_t Counter, uint8_t CTID = kCTID) {
  return {static_cast<uint8_t>(CTID << 4 | kReportStream), Counter, 20, 0xAA};
}

// What the CT answers to one command: type and data from byte 4 on.
struct TCtReply {
  uint8_t Type = kReplyType;
  std::vector<uint8_t> Data;
};

inline TCtReply ErrorReply(uint16_t Code) {
  return {kReportError, {static_cast<uint8_t>(Code >> 8), static_cast<uint8_t>(Code)}};
}

using TReplyScript = std::function<TCtReply(const std::vector<uint8_t>& Command)>;

// Makes Dev answer every written report with the reply the script gives (an empty reply by
// default), carrying the report's message ID.
inline void AnswerEveryCommand(TFakeHidDevice& Dev, TReplyScript Script = {}, uint8_t CTID = kCTID) {
  Dev.Responder = [Script, CTID](TFakeHidDevice& Device, const std::vector<uint8_t>& Report) {
    const TCtReply reply = Script ? Script(Report) : TCtReply{};
    Device.Queue(InputReport(reply.Type, Report[1], reply.Data, CTID));
  };
}

// Readers of a written output report.
inline uint8_t CommandOf(const std::vector<uint8_t>& Report) { return Report[2]; }
inline std::vector<uint8_t> Bytes(const std::vector<uint8_t>& Report, int From, int Count) {
  return {Report.begin() + From, Report.begin() + From + Count};
}
// Bytes 2.. of a written report: command, length byte and payload up to the end of the report.
inline std::vector<uint8_t> CommandBytes(const std::vector<uint8_t>& Report) {
  return {Report.begin() + 2, Report.end()};
}
// The command numbers of all written reports, in order.
inline std::vector<uint8_t> CommandsOf(const TFakeHidDevice& Dev) {
  std::vector<uint8_t> commands;
  for (const auto& report : Dev.Written) commands.push_back(CommandOf(report));
  return commands;
}

inline std::vector<uint8_t> Concat(std::vector<uint8_t> A, const std::vector<uint8_t>& B) {
  A.insert(A.end(), B.begin(), B.end());
  return A;
}

// Command, length byte and payload, padded with zeros to the end of a fake CT's output report.
inline std::vector<uint8_t> Expected(std::vector<uint8_t> CommandLengthPayload) {
  constexpr size_t kOutputReportLength = 65;
  CommandLengthPayload.resize(kOutputReportLength - 2, 0);
  return CommandLengthPayload;
}

// A device list over the fake HID layer with the tool linked to it.
class HidToolFixture : public ::testing::Test {
protected:
  void SetUp() override { PlugCT("ct-1", "SN0001"); }

  void CreateList() {
    if (!DevList) {
      DevList = std::make_unique<TVireloDevList>(Controller);
      DevList->Activate();
      Tool.SetVireloDevList(DevList.get());
    }
  }

  TFakeHidDevice& PlugCT(const std::string& Path, const std::string& Serial) {
    Controller.Plug(FakeCT(Path, Serial));
    CreateList();
    TFakeHidDevice& dev = *Controller.Device(Path);
    AnswerEveryCommand(dev);
    return dev;
  }

  TFakeHidDevice& CT(const std::string& Path = "ct-1") { return *Controller.Device(Path); }

  TFakeHidController Controller;
  std::unique_ptr<TVireloDevList> DevList;  // declared before the tool: the tool unhooks from it on destruction
  TVireloHidTool Tool;
};

}  // namespace hidtool_test
