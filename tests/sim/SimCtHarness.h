#pragma once
// Drives one TSimCT with hand-built output reports and collects every input report it sends.

#include <algorithm>
#include <array>
#include <cstdint>
#include <initializer_list>
#include <vector>

#include <gtest/gtest.h>

#include "link/CtTypes.h"
#include "sim/SimCT.h"

using TReport = std::array<uint8_t, kSimReportSize>;

inline uint8_t ReportType(const TReport& R) { return R[0] & 0x0F; }
inline uint8_t ReportCtId(const TReport& R) { return R[0] >> 4; }
// The result a host reads from a reply: 0 for an ordinary reply, the code of an error reply.
inline uint16_t ReplyResult(const TReport& R) {
  return ReportType(R) == kReportError ? static_cast<uint16_t>(R[3] << 8 | R[4]) : 0;
}

class TCtHarness {
public:
  explicit TCtHarness(const TSimCtOptions& Options = ManualOptions()) : Ct(Options) {
    Ct.SetSink([this](const uint8_t* Report) {
      Reports.emplace_back();
      std::copy_n(Report, kSimReportSize, Reports.back().begin());
    });
  }

  static TSimCtOptions ManualOptions() {
    TSimCtOptions options;
    options.ManualClock = true;
    return options;
  }

  // Writes one output report: report ID 0, message ID, command, length byte, payload. Returns
  // the reports the CT sent in answer.
  std::vector<TReport> Send(uint8_t Command, uint8_t Length, const std::vector<uint8_t>& Payload = {}) {
    std::array<uint8_t, kSimReportSize + 1> out{};
    LastMessageID = NextMessageID;
    NextMessageID = NextMessageID == 254 ? 1 : NextMessageID + 1;
    out[1] = LastMessageID;
    out[2] = Command;
    out[3] = Length;
    std::copy(Payload.begin(), Payload.end(), out.begin() + 4);
    const size_t before = Reports.size();
    EXPECT_TRUE(Ct.HandleOutputReport(out.data(), out.size()));
    return {Reports.begin() + static_cast<std::ptrdiff_t>(before), Reports.end()};
  }

  // One command that must be answered by exactly one reply with its message ID; its result.
  uint16_t Exchange(uint8_t Command, uint8_t Length, const std::vector<uint8_t>& Payload = {}) {
    const std::vector<TReport> answer = Send(Command, Length, Payload);
    EXPECT_EQ(answer.size(), 1u) << "command " << int(Command);
    if (answer.empty()) return 0xFFFF;
    EXPECT_EQ(answer[0][1], LastMessageID);
    LastReply = answer[0];
    return ReplyResult(answer[0]);
  }

  // IC type, I2C comms and DUT power: what every DUT transfer needs.
  void PowerUp() {
    ASSERT_EQ(Exchange(ctcmd::SetICType, 2, {0, 3}), 0);
    ASSERT_EQ(Exchange(ctcmd::SetupComms, 2, {4, 1}), 0);
    ASSERT_EQ(Exchange(ctcmd::PowerOn, 0), 0);
  }

  // A register frame through command 11: address, then the data, in one report.
  uint16_t WriteRegisters(uint16_t Address, const std::vector<uint8_t>& Data) {
    std::vector<uint8_t> frame{static_cast<uint8_t>(Address >> 8), static_cast<uint8_t>(Address)};
    frame.insert(frame.end(), Data.begin(), Data.end());
    return Exchange(ctcmd::CommsWrite, static_cast<uint8_t>(frame.size()), frame);
  }

  TSimCT Ct;
  std::vector<TReport> Reports;
  TReport LastReply{};
  uint8_t NextMessageID = 2;
  uint8_t LastMessageID = 0;
};
