#pragma once
// A recorded session as text: the input reports of the streaming CT with their times, and what a
// replay needs to decode them again (the CT, the controller, the settings image, the stream
// definition in force and each change of it, the memory map's name).
//
// The reports use the line shapes of the common HID recording text form, so that the usual tools
// read and cut a recording:
//   N: <device name>
//   I: <bus> <vendor id> <product id>             (hexadecimal)
//   E: <seconds>.<microseconds> <size> <bytes>    (one input report, bytes in hexadecimal)
// Everything else is a comment line "# <key>: <value>"; the context block comes before the first
// report, and "# stream:" and "# restart" lines may follow between reports:
//   # ct: <id> <input report size>
//   # device: <product> <project> <major> <minor> <name>
//   # memory-map: <file name>
//   # settings: <image bytes in hexadecimal>
//   # stream: <options> <touch points> <frame length> <definition entries>
//   # restart
// A report holds the input report's data as the HID layer hands it on (the report ID not
// included); times count from the start of the recording and never go back.

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The stream definition in force: the stream options, the touch points of its XY block, the
// payload length of one frame and the number of definition entries (terminator included).
struct TRecordedStream {
  uint16_t Options = 0;
  int TouchPoints = 0;
  int FrameLength = 0;
  int Entries = 0;
  friend bool operator==(const TRecordedStream&, const TRecordedStream&) = default;
};

struct TRecordingContext {
  std::string CtName;
  uint16_t VendorID = 0;
  uint16_t ProductID = 0;
  int CtID = 0;             // the CT identifier in the reports' first byte
  int ReportSize = 0;       // the input reports' data size, report ID not included
  std::string DeviceName;   // the controller as identified ("KTP810"), may be empty
  int ProductNumber = 0;
  int ProjectNumber = 0;
  int MajorVersion = 0;
  int MinorVersion = 0;
  std::string MemoryMap;    // the memory map's file name
  std::vector<uint8_t> Settings;  // the settings image read at the start
  TRecordedStream Stream;         // the stream definition in force when the recording started
};

// One step of a recording, in order.
struct TRecordedEvent {
  enum class TKind : uint8_t { Report, Stream, Restart };
  TKind Kind = TKind::Report;
  uint16_t Size = 0;    // Report: data bytes
  uint32_t Offset = 0;  // Report: first byte in TRecording::Bytes; Stream: index in TRecording::Streams
  uint64_t TimeUs = 0;  // of the report, or of the report before for Stream and Restart
};

struct TRecording {
  TRecordingContext Context;
  std::vector<TRecordedEvent> Events;
  std::vector<uint8_t> Bytes;             // every report's data, one after the other
  std::vector<TRecordedStream> Streams;   // the stream changes after the start
  uint64_t Reports = 0;
  // Where the recording stops short of its end: the message names the line; empty when whole.
  std::string StopMessage;
  uint64_t DurationUs() const;
};

// Reads a recording from its text. False (Error says why) when it cannot be replayed at all: no
// context block, or a context that lacks the CT or the stream. A fault after the context (a line
// that does not parse, a report of the wrong size, a time that goes back, a last line cut off)
// keeps what came before and sets StopMessage.
bool ParseRecording(std::string_view Text, TRecording& Recording, std::string& Error);
bool ReadRecordingFile(const std::string& FileName, TRecording& Recording, std::string& Error);

// Writes recording lines to a file, each flushed as it is written. Report lines are formatted
// in a buffer of the writer's own: writing one allocates nothing.
class TRecordingWriter {
public:
  TRecordingWriter() = default;
  ~TRecordingWriter();
  TRecordingWriter(const TRecordingWriter&) = delete;
  TRecordingWriter& operator=(const TRecordingWriter&) = delete;

  bool Open(const std::string& FileName, std::string& Error);
  void Close();
  bool IsOpen() const { return FFile != nullptr; }
  // False when the write failed (the writer then stays failed).
  bool WriteContext(const TRecordingContext& Context);
  bool WriteReport(uint64_t TimeUs, const uint8_t* Data, uint16_t Size);
  bool WriteStream(const TRecordedStream& Stream);
  bool WriteRestart();
  bool Failed() const { return FFailed; }

private:
  bool Put(const char* Text, size_t Length);
  bool PutLine(const std::string& Line) { return Put(Line.data(), Line.size()); }

  std::FILE* FFile = nullptr;
  bool FFailed = false;
  std::vector<char> FLine;  // one report line
};

std::string StreamLine(const TRecordedStream& Stream);
