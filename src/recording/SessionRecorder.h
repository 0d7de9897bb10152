#pragma once
// Records a session: every input report of the selected CT with its time, after a context block
// taken from the session when the recording starts, and a line for each restart of the stream
// and each change of the stream definition. Every line is flushed as it is written, so that a
// recording cut off by a crash still replays up to its last whole line. Recording a report
// allocates nothing.

#include <chrono>
#include <functional>
#include <string>

#include "recording/Recording.h"

class TSession;
class THidDevice;
class TStreamLayout;

// The stream options that give Layout's blocks.
uint16_t StreamOptionsOf(const TStreamLayout& Layout);
// What a replay needs of the session as it is now; MemoryMap is the memory map's file name.
TRecordingContext SessionRecordingContext(TSession& Session, const std::string& MemoryMap);

class TSessionRecorder {
public:
  explicit TSessionRecorder(TSession& Session);
  ~TSessionRecorder();
  TSessionRecorder(const TSessionRecorder&) = delete;
  TSessionRecorder& operator=(const TSessionRecorder&) = delete;

  // Creates the file and writes the context; the reports follow from now on. False (Error says
  // why) when the file cannot be created or written.
  bool Start(const std::string& FileName, const TRecordingContext& Context, std::string& Error);
  void Stop();
  bool Recording() const { return FWriter.IsOpen(); }
  uint64_t ReportsWritten() const { return FReports; }
  // A write failed: the recording has stopped.
  std::function<void(const std::string& Error)> WriteFailed;
  // The time of each report in microseconds since the start (a steady clock by default).
  std::function<uint64_t()> ClockUs;

private:
  void InputReport(const THidDevice& Dev, const uint8_t* Data, uint16_t Size);
  void Fail();

  TSession& FSession;
  TRecordingWriter FWriter;
  std::string FFileName;
  TRecordedStream FStream;
  uint64_t FRestarts = 0;
  uint64_t FStartUs = 0;
  uint64_t FReports = 0;
};
