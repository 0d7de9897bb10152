#pragma once
// Recordings made up for tests and benchmarks: a long stream of frames of a given length, each
// frame in 32-byte packets of 64-byte input reports, with frame counters running on and times one
// period apart.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "recording/Recording.h"

namespace recordingtest {

inline constexpr int kReportSize = 64;

inline TRecordingContext MadeUpContext(const TRecordedStream& Stream, int CtID = 0) {
  TRecordingContext C;
  C.CtName = "Virelo CT210";
  C.VendorID = 0x2E5A;
  C.ProductID = 0x0A01;
  C.CtID = CtID;
  C.ReportSize = kReportSize;
  C.DeviceName = "KTP810";
  C.ProductNumber = 40;
  C.ProjectNumber = 15;
  C.MajorVersion = 2;
  C.MinorVersion = 2;
  C.MemoryMap = "memorymapFinal.csv";
  C.Stream = Stream;
  return C;
}

// The input reports of one long-stream frame carrying Payload.
inline std::vector<std::vector<uint8_t>> PayloadReports(int CtID, uint8_t Counter, const std::vector<uint8_t>& Payload) {
  std::vector<std::vector<uint8_t>> Reports;
  const int Length = static_cast<int>(Payload.size());
  const int Packets = Length % 32 ? Length / 32 + 1 : Length / 32;
  for (int p = 0; p < Packets; ++p) {
    std::vector<uint8_t> R(kReportSize, 0);
    R[0] = static_cast<uint8_t>(CtID << 4 | 0xF);
    R[1] = Counter;
    R[2] = static_cast<uint8_t>(p);
    const int Bytes = p + 1 < Packets ? 32 : Length - 32 * p;
    std::copy(Payload.begin() + 32 * p, Payload.begin() + 32 * p + Bytes, R.begin() + 3);
    Reports.push_back(std::move(R));
  }
  return Reports;
}

// ... of random bytes.
inline std::vector<std::vector<uint8_t>> FrameReports(int CtID, uint8_t Counter, int Length, std::mt19937& Rng) {
  std::vector<uint8_t> Payload(static_cast<size_t>(Length));
  for (uint8_t& B : Payload) B = static_cast<uint8_t>(Rng());
  return PayloadReports(CtID, Counter, Payload);
}

// Frames frames of the context's stream, PeriodUs apart, written to FileName; Fill gives frame
// f's payload (random bytes by default).
inline void WriteMadeUpRecording(const std::string& FileName, const TRecordingContext& Context, int Frames,
                                 uint32_t Seed = 1, uint64_t PeriodUs = 1000,
                                 const std::function<void(int, std::vector<uint8_t>&)>& Fill = {}) {
  TRecordingWriter Writer;
  std::string Error;
  Writer.Open(FileName, Error);
  Writer.WriteContext(Context);
  std::mt19937 Rng(Seed);
  std::vector<uint8_t> Payload(static_cast<size_t>(Context.Stream.FrameLength));
  for (int f = 0; f < Frames; ++f) {
    for (uint8_t& B : Payload) B = static_cast<uint8_t>(Rng());
    if (Fill) Fill(f, Payload);
    for (const auto& R : PayloadReports(Context.CtID, static_cast<uint8_t>(f), Payload))
      Writer.WriteReport(static_cast<uint64_t>(f) * PeriodUs, R.data(), static_cast<uint16_t>(R.size()));
  }
}

// A file name in the temporary folder of this process and test alone.
inline std::string TempFileName(const std::string& Stem) {
  return (std::filesystem::temp_directory_path() /
          (Stem + "_" + std::to_string(::getpid()) + "_" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".txt"))
      .string();
}

inline std::string FileText(const std::string& FileName) {
  std::ifstream In(FileName, std::ios::binary);
  std::ostringstream Text;
  Text << In.rdbuf();
  return Text.str();
}

}  // namespace recordingtest
