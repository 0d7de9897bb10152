/*
 * Writes live frame data to a file as tab-separated text lines ending in CRLF. One set of
 * TLogColumns drives both the header (LogHeader) and each data line (FormatLogLine), and both walk
 * the column groups in the same order, so each title sits above its value. TDataLogger::Start
 * opens the file, writes the header, sizes one line buffer with MaxLogLineLength and subscribes to
 * the frame stream. Each frame then goes through LogStep, which picks by mode whether to log,
 * formats into that buffer without allocating and writes the line whole. If a write fails, the
 * file is cut back to its last whole line and the logger stops.
 */
#include "logging/DataLogger.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstring>
#include <ctime>

namespace {

constexpr char kTab = '\t';
constexpr char kLineEnd[] = "\r\n";
constexpr size_t kLineEndLength = 2;
// "hh:mm:ss." is 9 characters, and "(zzz)" adds 5.
constexpr size_t kTimeStampLength = 14;  // hh:mm:ss.(zzz)
// A tab plus "-2147483648" is 12 characters, the longest a field is allowed to take.
constexpr size_t kMaxFieldLength = 12;   // a tab and a 32-bit integer with its sign

constexpr const char* kXYStatusTitles[] = {"XY Max Touch Location", "XY Prev Cycle Time", "XY Info 0", "XY Info 1",
                                           "XY Number of Touches"};

// The per-channel groups in column order: title prefix and whether the group is ticked.
struct TChannelGroup {
  const char* Title;
  // A pointer to the TLogColumns flag that ticks this group.
  bool TLogColumns::*Option;
};
constexpr TChannelGroup kChannelGroups[] = {
    {"Count", &TLogColumns::Counts}, {"LTA", &TLogColumns::Refs},     {"Delta", &TLogColumns::Deltas},
    {"Prox", &TLogColumns::Prox},    {"Touch", &TLogColumns::Touch},  {"Snap", &TLogColumns::Snap},
};

int SelectedChannels(const TLogColumns& Columns) {
  // Each ticked group in kChannelGroups adds one column per ticked channel.
  return static_cast<int>(std::count(Columns.Channels.begin(), Columns.Channels.end(), true));
}

// Number of fields of a data line, the time stamp included.
size_t FieldCount(const TLogColumns& c) {
  // With only Counts ticked and 3 channels ticked, a line has 1 + 3 = 4 fields. ALP columns are
  // counted even when ALP is off, so this is an upper bound.
  size_t Fields = 1;
  if (c.XYStatus()) Fields += 5;
  if (c.Gestures) Fields += 2;
  Fields += c.RelX + c.RelY;
  Fields += kLivePoints * (c.Xs + c.Ys + c.Strength + c.Area);
  for (const TChannelGroup& Group : kChannelGroups)
    if (c.*Group.Option) Fields += SelectedChannels(c);
  if (c.ALPCounts) Fields += kALPChannels + 1;
  Fields += c.ALPLTA + c.ALPProx;
  return Fields;
}

// Appends fields to a line buffer without allocating.
class TLineWriter {
public:
  explicit TLineWriter(char* Buffer) : FStart(Buffer), FAt(Buffer) {}

  void Int(long long Value) {
    *FAt++ = kTab;
    // to_chars is given at most kMaxFieldLength characters after the tab.
    FAt = std::to_chars(FAt, FAt + kMaxFieldLength, Value).ptr;
  }
  void Bool(bool Value) {
    *FAt++ = kTab;
    *FAt++ = Value ? '1' : '0';
  }
  // A position is a whole number; the decode only stores 16-bit values (65535 for no touch).
  void Position(float Value) {
    // NaN is written as 0. The bounds are the float values nearest the 32-bit range that still
    // convert without overflow, so the field fits kMaxFieldLength.
    const float Held = std::isnan(Value) ? 0.0f : std::clamp(Value, -2147483648.0f, 2147483520.0f);
    Int(static_cast<long long>(Held));
  }
  // Only the last two decimal digits are written: 7 gives "07" and 123 gives "23".
  void TwoDigits(int Value) {
    *FAt++ = static_cast<char>('0' + Value / 10 % 10);
    *FAt++ = static_cast<char>('0' + Value % 10);
  }
  void Char(char c) { *FAt++ = c; }
  void TimeStamp(const TWallTime& Time) {
    TwoDigits(Time.Hour);
    Char(':');
    TwoDigits(Time.Minute);
    Char(':');
    TwoDigits(Time.Second);
    Char('.');
    Char('(');
    // Clamping keeps exactly three digits: 45 gives '0' and then "45", so the stamp ends in
    // "(045)".
    const int Ms = std::clamp(Time.Millisecond, 0, 999);
    Char(static_cast<char>('0' + Ms / 100));
    TwoDigits(Ms % 100);
    Char(')');
  }
  // The length counts from the start of the buffer: a line with only the time stamp is 14 + 2 =
  // 16.
  size_t End() {
    std::memcpy(FAt, kLineEnd, kLineEndLength);
    FAt += kLineEndLength;
    return static_cast<size_t>(FAt - FStart);
  }

private:
  char* FStart;
  char* FAt;
};

}  // namespace

// These are the names ParseLogOptions accepts.
const std::array<TLogOptionName, 16>& LogOptionNames() {
  static const std::array<TLogOptionName, 16> Names = {{
      {"xs", &TLogColumns::Xs},
      {"ys", &TLogColumns::Ys},
      {"strength", &TLogColumns::Strength},
      {"area", &TLogColumns::Area},
      {"gestures", &TLogColumns::Gestures},
      {"relx", &TLogColumns::RelX},
      {"rely", &TLogColumns::RelY},
      {"counts", &TLogColumns::Counts},
      {"refs", &TLogColumns::Refs},
      {"deltas", &TLogColumns::Deltas},
      {"prox", &TLogColumns::Prox},
      {"touch", &TLogColumns::Touch},
      {"snap", &TLogColumns::Snap},
      {"alpcounts", &TLogColumns::ALPCounts},
      {"alplta", &TLogColumns::ALPLTA},
      {"alpprox", &TLogColumns::ALPProx},
  }};
  return Names;
}

bool ParseLogOptions(std::string_view List, TLogColumns& Columns, std::string& BadName) {
  // The work is done on a copy, so Columns is unchanged when a name is bad. Every named option is
  // cleared first, so the list replaces them, while fields without a name, such as Channels, are
  // kept.
  TLogColumns Parsed = Columns;
  for (const TLogOptionName& Option : LogOptionNames()) Parsed.*Option.Option = false;
  size_t From = 0;
  while (true) {
    const size_t Comma = List.find(',', From);
    // An empty list or an empty item, such as after a trailing comma, gives an empty Name, which
    // no option matches. A name given twice is simply set twice.
    const std::string_view Name = List.substr(From, Comma == std::string_view::npos ? std::string_view::npos : Comma - From);
    const auto& Names = LogOptionNames();
    const auto It = std::find_if(Names.begin(), Names.end(), [&](const TLogOptionName& o) { return o.Name == Name; });
    if (It == Names.end()) {
      BadName = std::string(Name);
      return false;
    }
    Parsed.*It->Option = true;
    if (Comma == std::string_view::npos) break;
    From = Comma + 1;
  }
  Columns = Parsed;
  return true;
}

TWallTime LocalWallTime() {
  const auto Now = std::chrono::system_clock::now();
  const auto Ms = std::chrono::duration_cast<std::chrono::milliseconds>(Now.time_since_epoch()).count();
  // Seconds and milliseconds come from one clock reading, so they agree.
  const std::time_t Seconds = static_cast<std::time_t>(Ms / 1000);
  // The broken-down time changes once a second; the conversion runs only then.
  thread_local std::time_t CachedSeconds = -1;
  thread_local std::tm Local{};
  if (Seconds != CachedSeconds) {
    localtime_r(&Seconds, &Local);
    CachedSeconds = Seconds;
  }
  return {Local.tm_hour, Local.tm_min, Local.tm_sec, static_cast<int>(Ms % 1000)};
}

std::string LogHeader(const TLogColumns& c) {
  std::string Line = "Time Stamp";
  const auto Add = [&Line](const std::string& Title) {
    Line += kTab;
    Line += Title;
  };
  if (c.XYStatus())
    for (const char* Title : kXYStatusTitles) Add(Title);
  if (c.Gestures) {
    Add("XY Gesture Events 0");
    Add("XY Gesture Events 1");
  }
  if (c.RelX) Add("Relative X");
  if (c.RelY) Add("Relative Y");
  // Titles number the points from 1. FormatLogLine writes the same points from index 0 in the same
  // interleaved order.
  for (int k = 1; k <= kLivePoints; ++k) {
    const std::string Point = std::to_string(k);
    if (c.Xs) Add("X" + Point);
    if (c.Ys) Add("Y" + Point);
    if (c.Strength) Add("Strength" + Point);
    if (c.Area) Add("Area" + Point);
  }
  for (const TChannelGroup& Group : kChannelGroups) {
    if (!(c.*Group.Option)) continue;
    // Channel i = 2*kLiveColumns + 3 in the Count group is titled "Count Tx2Rx3".
    for (int i = 0; i < kLiveChannels; ++i)
      if (c.Channels[i])
        Add(std::string(Group.Title) + " Tx" + std::to_string(i / kLiveColumns) + "Rx" + std::to_string(i % kLiveColumns));
  }
  if (c.ALPCounts) {
    for (int n = 0; n < kALPChannels; ++n) Add("ALP Count" + std::to_string(n));
    // The last column, with no number, holds the total, Live.ALPCount.
    Add("ALP Count");
  }
  if (c.ALPLTA) Add("ALP LTA");
  if (c.ALPProx) Add("ALP Prox");
  return Line;
}

size_t MaxLogLineLength(const TLogColumns& Columns) {
  // For 4 fields this is 14 + 3*12 + 2 = 52 bytes.
  return kTimeStampLength + (FieldCount(Columns) - 1) * kMaxFieldLength + kLineEndLength;
}

size_t FormatLogLine(const TLogColumns& c, const TLiveData& Live, bool ALPEnabled, const TWallTime& Time,
                     char* Buffer) {
  TLineWriter w(Buffer);
  w.TimeStamp(Time);
  if (c.XYStatus()) {
    w.Int(Live.MaxTouchLocation);
    w.Int(Live.PrevCycleTime);
    w.Int(Live.InfoByte0);
    w.Int(Live.InfoByte1);
    w.Int(Live.NoOfTouches);
  }
  if (c.Gestures) {
    w.Int(Live.GestureEvents0);
    w.Int(Live.GestureEvents1);
  }
  if (c.RelX) w.Int(Live.RelXPos);
  if (c.RelY) w.Int(Live.RelYPos);
  for (int k = 0; k < kLivePoints; ++k) {
    if (c.Xs) w.Position(Live.XPos[k]);
    if (c.Ys) w.Position(Live.YPos[k]);
    if (c.Strength) w.Int(Live.TouchStrength[k]);
    if (c.Area) w.Int(Live.Area[k]);
  }
  const auto Channels = [&](auto Value) {
    for (int i = 0; i < kLiveChannels; ++i)
      if (c.Channels[i]) Value(i);
  };
  if (c.Counts) Channels([&](int i) { w.Int(Live.FCurrentChs[i]); });
  if (c.Refs) Channels([&](int i) { w.Int(Live.FCurrentLTAs[i]); });
  if (c.Deltas) Channels([&](int i) { w.Int(Live.FCurrentDeltas[i]); });
  if (c.Prox) Channels([&](int i) { w.Bool(Live.FProxBools[i]); });
  if (c.Touch) Channels([&](int i) { w.Bool(Live.FTouchBools[i]); });
  if (c.Snap) Channels([&](int i) { w.Bool(Live.FSnapBools[i]); });
  // The header always names the ticked ALP columns, but their values are written only while ALP is
  // enabled.
  if (ALPEnabled) {
    if (c.ALPCounts) {
      for (int n = 0; n < kALPChannels; ++n) w.Int(Live.ALPIndividualCounts[n]);
      w.Int(Live.ALPCount);
    }
    if (c.ALPLTA) w.Int(Live.ALPLTAs[0]);
    // Only bit 0 of ALPProxBits is logged.
    if (c.ALPProx) w.Bool((Live.ALPProxBits & 1) != 0);
  }
  return w.End();
}

// ---- The logger -------------------------------------------------------------------------------

TDataLogger::TDataLogger(TFrameStream& Frames, TWallClock Clock) : FFrames(Frames), FClock(std::move(Clock)) {}

TDataLogger::~TDataLogger() { Stop(); }

bool TDataLogger::Start(const std::string& FileName, const TLogColumns& Columns, TLogMode Mode, int SampleRate,
                        std::string& Error) {
  // A second Start first ends the earlier subscription and file.
  Stop();
  FFileName = FileName;
  FColumns = Columns;
  FMode = Mode;
  FSampleRate = std::clamp(SampleRate, kMinSampleRate, kMaxSampleRate);
  FSampleCount = 0;
  FLogNow = false;
  FLines = 0;
  FBytes = 0;
  // O_TRUNC empties an existing file of the same name.
  FFile = ::open(FileName.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (FFile < 0) {
    Error = "Cannot create " + FileName + ": " + std::strerror(errno);
    return false;
  }
  const std::string Header = LogHeader(FColumns) + kLineEnd;
  if (!WriteAll(Header.data(), Header.size())) {
    Error = "Cannot write " + FileName + ": " + std::strerror(errno);
    // Close is enough here, since no subscription has been made yet.
    Close();
    return false;
  }
  // FBytes always equals the bytes of the header and of whole lines, which is where FailWrite cuts
  // the file.
  FBytes = Header.size();
  // The buffer is sized once for the longest possible line, so FormatLogLine never writes past it.
  FLine.assign(MaxLogLineLength(FColumns), '\0');
  // The subscription comes last, once the file and the buffer are ready.
  FSubscription = FFrames.Subscribe([this](const TDecodedFrame& Frame) { LogStep(Frame.Live); });
  return true;
}

void TDataLogger::Stop() {
  FSubscription.Reset();
  Close();
}

void TDataLogger::Close() {
  // FFile is -1 whenever nothing is open, so Close and Stop may run more than once.
  if (FFile >= 0) ::close(FFile);
  FFile = -1;
}

void TDataLogger::LogStep(const TLiveData& Live) {
  // Frames are ignored while DoLog is false.
  if (!DoLog()) return;
  // AllSamples logs every frame. EverySample logs every FSampleRate-th frame: with a rate of 5,
  // frames 5, 10, 15 and so on.
  if (FMode == TLogMode::AllSamples) FLogNow = true;
  if (FMode == TLogMode::EverySample && ++FSampleCount >= FSampleRate) {
    FSampleCount = 0;
    FLogNow = true;
  }
  if (!FLogNow) return;
  FLogNow = false;
  // An empty ALPEnabled callback counts as ALP off.
  const bool ALP = ALPEnabled && ALPEnabled();
  const size_t Length = FormatLogLine(FColumns, Live, ALP, FClock(), FLine.data());
  if (!WriteAll(FLine.data(), Length)) {
    // errno is passed on at once, before later calls can change it.
    FailWrite(errno);
    return;
  }
  // The counters grow only after the whole line has been written.
  FBytes += Length;
  ++FLines;
}

// The whole buffer, through interrupted and short writes; false with errno set on failure.
bool TDataLogger::WriteAll(const char* Data, size_t Length) {
  while (Length > 0) {
    const ssize_t Written = ::write(FFile, Data, Length);
    if (Written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    // A write of zero bytes is reported as EIO, so the loop cannot spin forever.
    if (Written == 0) {
      errno = EIO;
      return false;
    }
    Data += Written;
    Length -= static_cast<size_t>(Written);
  }
  return true;
}

// The part of a line that made it to the file is cut off, so the file ends with a whole line.
void TDataLogger::FailWrite(int Errno) {
  // The file is cut back to FBytes, dropping any part of the failed line.
  if (::ftruncate(FFile, static_cast<off_t>(FBytes)) != 0) {
    // The file may be gone or not a regular file; what was written stays as it is.
  }
  // After this the logger is idle. The message uses the errno saved when the write failed.
  Stop();
  const std::string Error = "Data log stopped: writing " + FFileName + " failed (" + std::strerror(Errno) + ").";
  // The WriteFailed callback is optional.
  if (WriteFailed) WriteFailed(Error);
}
