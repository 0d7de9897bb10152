#pragma once
// The data logger: chosen values of the live data, one tab-separated line per logged frame.
//
// The file is plain ASCII text, lines ended by CR LF, fields separated by one tab, no quoting.
// The first line is the header; every data line has the same columns in the same order. The
// columns are chosen once when the log starts (the log window locks its options while logging).
// The logger listens to the decoded-frame stream while a log is open and, after each frame, logs
// it (every frame, or every N-th in the decimated mode). Each line is built in a buffer sized
// when the log starts, written with one system call and so handed to the system at once: a log
// is complete up to its last line even when the program ends while logging.
//
// A line that cannot be written (disk full, file gone) stops the log: the file is cut back to its
// last whole line and closed, and WriteFailed tells why, once. The stream goes on.

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "chip/FrameStream.h"
#include "chip/LiveData.h"

// What is logged: the option boxes of the log window and its 150 channel selectors.
struct TLogColumns {
  bool Xs = true;  // the window starts with Xs and Ys ticked
  bool Ys = true;
  bool Strength = false;
  bool Area = false;
  bool Gestures = false;
  bool RelX = false;
  bool RelY = false;
  bool Counts = false;
  bool Refs = false;
  bool Deltas = false;
  bool Prox = false;
  bool Touch = false;
  bool Snap = false;
  bool ALPCounts = false;
  bool ALPLTA = false;
  bool ALPProx = false;
  std::array<bool, kLiveChannels> Channels{};  // index 10 x Tx + Rx

  // Any XY option brings the five XY status columns.
  bool XYStatus() const { return Xs || Ys || Strength || Area || Gestures || RelX || RelY; }
  friend bool operator==(const TLogColumns&, const TLogColumns&) = default;
};

// The options by their short names (xs, ys, strength, area, gestures, relx, rely, counts, refs,
// deltas, prox, touch, snap, alpcounts, alplta, alpprox), in column order.
struct TLogOptionName {
  std::string_view Name;
  bool TLogColumns::*Option;
};
const std::array<TLogOptionName, 16>& LogOptionNames();
// Every option named in a comma list ticked, the others cleared; the channels are kept. An
// unknown or empty name gives false and names it in BadName.
bool ParseLogOptions(std::string_view List, TLogColumns& Columns, std::string& BadName);

enum class TLogMode { AllSamples = 0, EverySample = 1 };  // the log-mode combo's items
inline constexpr int kMinSampleRate = 1;
inline constexpr int kMaxSampleRate = 100;

// A wall-clock time of day.
struct TWallTime {
  int Hour = 0, Minute = 0, Second = 0, Millisecond = 0;
};
using TWallClock = std::function<TWallTime()>;
// The local time of day now.
TWallTime LocalWallTime();

// The header line without its line end.
std::string LogHeader(const TLogColumns& Columns);
// The longest data line the columns can give, line end included.
size_t MaxLogLineLength(const TLogColumns& Columns);
// Writes one data line with its CR LF into Buffer (at least MaxLogLineLength bytes) and gives its
// length. The ALP values are written only when ALPEnabled.
size_t FormatLogLine(const TLogColumns& Columns, const TLiveData& Live, bool ALPEnabled, const TWallTime& Time,
                     char* Buffer);

class TDataLogger {
public:
  explicit TDataLogger(TFrameStream& Frames, TWallClock Clock = LocalWallTime);
  ~TDataLogger();
  TDataLogger(const TDataLogger&) = delete;
  TDataLogger& operator=(const TDataLogger&) = delete;

  // Creates or truncates FileName, writes the header and starts listening to the frames. False
  // with Error set when the file cannot be created or the header written; nothing is open then.
  bool Start(const std::string& FileName, const TLogColumns& Columns, TLogMode Mode, int SampleRate,
             std::string& Error);
  // Closes the log; nothing when none is open.
  void Stop();

  bool DoLog() const { return FFile >= 0; }
  const std::string& FileName() const { return FFileName; }
  const TLogColumns& Columns() const { return FColumns; }
  TLogMode Mode() const { return FMode; }
  int SampleRate() const { return FSampleRate; }
  int SampleCount() const { return FSampleCount; }
  uint64_t LinesWritten() const { return FLines; }

  // The ALP values are logged only while this says the ALP channel is enabled; unset means disabled.
  std::function<bool()> ALPEnabled;
  // A data line could not be written: the log has been stopped; Error tells the file and the reason.
  std::function<void(const std::string& Error)> WriteFailed;

  // One decoded frame: counts it and writes its line when it is to be logged.
  void LogStep(const TLiveData& Live);

private:
  bool WriteAll(const char* Data, size_t Length);
  void FailWrite(int Errno);
  void Close();

  TFrameStream& FFrames;
  TWallClock FClock;
  TFrameSubscription FSubscription;
  std::string FFileName;
  int FFile = -1;
  TLogColumns FColumns;
  TLogMode FMode = TLogMode::AllSamples;
  int FSampleRate = 5;
  int FSampleCount = 0;
  bool FLogNow = false;
  std::vector<char> FLine;  // sized at the start for the longest line
  uint64_t FLines = 0;
  uint64_t FBytes = 0;      // bytes of whole lines in the file
};
