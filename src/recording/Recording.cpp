/*
 * Reads and writes session recordings as line-oriented text. A recording opens with header lines
 * ("N:" name, "I:" IDs, other capital-letter headers ignored) and "#" comment lines whose "key:
 * value" pairs form the context. The first "E:" report line closes the context, which must already
 * hold its ct and stream lines. Each report line carries a time in seconds and microseconds, a
 * byte count and that many two-digit hex bytes; the bytes are stored end to end in Bytes and
 * indexed by events, and later "# stream:" and "# restart" comments become events too. A fault
 * before the context is complete refuses the file; a fault after it ends the recording there with
 * a StopMessage.
 */
#include "recording/Recording.h"

#include <cerrno>
#include <charconv>
#include <cstring>
#include <fstream>
#include <sstream>

namespace {

// Bounds the parser enforces on each field, so numbers fit their ints and a line cannot ask for
// huge buffers.
constexpr int kMaxCtID = 15;
constexpr int kMaxReportSize = 4096;
constexpr int kMaxTouchPoints = 5;
constexpr uint16_t kMaxOptions = 0x7FF;
constexpr int kMaxFrameLength = 32768 - 3;
constexpr int kMaxEntries = 64;
constexpr size_t kMaxSettingsBytes = 32768;
// Written as the bus in the I: line; the parser reads it back but keeps nothing from it.
constexpr const char* kUsbBus = "3";

// ---- Reading ---------------------------------------------------------------------------------

class TLineReader {
public:
  // Reads tokens left to right over a view of one line; every token reader skips blanks first,
  // except Char.
  explicit TLineReader(std::string_view Text) : FText(Text) {}
  bool AtEnd() const { return FPos >= FText.size(); }
  void SkipBlanks() {
    while (FPos < FText.size() && FText[FPos] == ' ') ++FPos;
  }
  // A decimal number of at most MaxDigits digits.
  bool Unsigned(uint64_t& Value, size_t MaxDigits = 19) {
    SkipBlanks();
    const size_t Start = FPos;
    while (FPos < FText.size() && FText[FPos] >= '0' && FText[FPos] <= '9') ++FPos;
    // No digit or too many digits fails, so 19 digits keep any value below 10^19, within uint64_t,
    // and from_chars cannot overflow.
    if (FPos == Start || FPos - Start > MaxDigits) return false;
    std::from_chars(FText.data() + Start, FText.data() + FPos, Value);
    return true;
  }
  bool Int(int& Value, int Max) {
    uint64_t V = 0;
    // Nine digits keep V below 10^9, within int, before the Max check: "4096" passes for a report
    // size and "4097" fails.
    if (!Unsigned(V, 9) || V > static_cast<uint64_t>(Max)) return false;
    Value = static_cast<int>(V);
    return true;
  }
  bool Hex(uint64_t& Value, size_t MaxDigits) {
    SkipBlanks();
    // The 0x prefix is optional, so "0x07ff" and "7ff" read alike.
    if (FText.substr(FPos, 2) == "0x") FPos += 2;
    const size_t Start = FPos;
    while (FPos < FText.size() && HexDigit(FText[FPos]) >= 0) ++FPos;
    if (FPos == Start || FPos - Start > MaxDigits) return false;
    std::from_chars(FText.data() + Start, FText.data() + FPos, Value, 16);
    return true;
  }
  bool Char(char C) {
    if (FPos < FText.size() && FText[FPos] == C) {
      ++FPos;
      return true;
    }
    return false;
  }
  std::string_view Rest() {
    SkipBlanks();
    return FText.substr(FPos);
  }
  static int HexDigit(char C) {
    if (C >= '0' && C <= '9') return C - '0';
    if (C >= 'a' && C <= 'f') return C - 'a' + 10;
    if (C >= 'A' && C <= 'F') return C - 'A' + 10;
    return -1;
  }

private:
  std::string_view FText;
  size_t FPos = 0;
};

// The bytes of a hexadecimal text without blanks ("00a1ff").
bool HexBytes(std::string_view Text, std::vector<uint8_t>& Bytes) {
  // Odd length or more than 32768 bytes fails; empty text gives no bytes and succeeds.
  if (Text.size() % 2 != 0 || Text.size() / 2 > kMaxSettingsBytes) return false;
  Bytes.clear();
  for (size_t i = 0; i < Text.size(); i += 2) {
    const int Hi = TLineReader::HexDigit(Text[i]), Lo = TLineReader::HexDigit(Text[i + 1]);
    if (Hi < 0 || Lo < 0) return false;
    Bytes.push_back(static_cast<uint8_t>(Hi * 16 + Lo));
  }
  return true;
}

bool ParseStream(TLineReader& R, TRecordedStream& Stream) {
  uint64_t Options = 0;
  // Options are hex of at most 4 digits and at most 0x7FF. Touch points go up to 5, the frame
  // length from 1 to 32765 and the entries from 1 to 64, with nothing allowed after them.
  if (!R.Hex(Options, 4) || Options > kMaxOptions) return false;
  Stream.Options = static_cast<uint16_t>(Options);
  return R.Int(Stream.TouchPoints, kMaxTouchPoints) && R.Int(Stream.FrameLength, kMaxFrameLength) &&
         Stream.FrameLength > 0 && R.Int(Stream.Entries, kMaxEntries) && Stream.Entries > 0 && R.AtEnd();
}

std::string LineText(size_t Line) { return "Line " + std::to_string(Line) + " of the recording"; }

class TParser {
public:
  // Fills Recording in place and writes a refusal to Error; Error stays empty when only a
  // StopMessage is set.
  TParser(TRecording& Recording, std::string& Error) : FRec(Recording), FError(Error) {}

  bool Parse(std::string_view Text) {
    // The recording is reset, so a failed parse keeps no data from an earlier one.
    FRec = TRecording{};
    size_t Pos = 0;
    size_t Line = 0;
    while (Pos < Text.size()) {
      ++Line;
      const size_t End = Text.find('\n', Pos);
      if (End == std::string_view::npos) {
        // No line end: the writer stopped in the middle of this line.
        return Fail(Line, "is cut off");
      }
      std::string_view L = Text.substr(Pos, End - Pos);
      Pos = End + 1;
      // Lines ending in CR LF read like LF ones.
      if (!L.empty() && L.back() == '\r') L.remove_suffix(1);
      // A failing line ends the parse. True keeps what came before when the context is done, with
      // a StopMessage saying where; false refuses the file.
      if (!ParseLine(Line, L)) return FContextDone;
    }
    // A file that ends before any report, an empty one included, is refused.
    if (!FContextDone) return Refuse();
    return true;
  }

private:
  bool ParseLine(size_t Line, std::string_view L) {
    if (L.empty()) return true;
    if (L.starts_with("#")) return Comment(Line, L.substr(1));
    if (L.starts_with("E:")) return Report(Line, L.substr(2));
    if (L.starts_with("N:")) {
      // Before the first report each N: line replaces the name; after it they are ignored.
      if (!FContextDone) FRec.Context.CtName = std::string(TLineReader(L.substr(2)).Rest());
      return true;
    }
    if (L.starts_with("I:")) {
      TLineReader R(L.substr(2));
      uint64_t Bus = 0, Vendor = 0, Product = 0;
      // Bus, vendor and product are each up to four hex digits; the bus is checked but not kept.
      if (!R.Hex(Bus, 4) || !R.Hex(Vendor, 4) || !R.Hex(Product, 4) || !R.AtEnd())
        return Fail(Line, "does not parse: the device IDs are not three hexadecimal numbers");
      FRec.Context.VendorID = static_cast<uint16_t>(Vendor);
      FRec.Context.ProductID = static_cast<uint16_t>(Product);
      return true;
    }
    // Any other capital letter and colon is a header line, accepted and ignored.
    if (L.size() >= 2 && L[1] == ':' && L[0] >= 'A' && L[0] <= 'Z') return true;  // other header lines
    return Fail(Line, "does not parse");
  }

  bool Comment(size_t Line, std::string_view L) {
    TLineReader R(L);
    const std::string_view Body = R.Rest();
    if (Body == "restart") {
      // A restart before the first report has nothing to mark and is dropped; after it, the
      // restart is timed at the latest report.
      if (FContextDone) FRec.Events.push_back({TRecordedEvent::TKind::Restart, 0, 0, FLastTime});
      return true;
    }
    const size_t Colon = Body.find(':');
    if (Colon == std::string_view::npos) return true;  // a remark
    const std::string_view Key = Body.substr(0, Colon);
    TLineReader V(Body.substr(Colon + 1));
    TRecordingContext& C = FRec.Context;
    if (Key == "stream") {
      TRecordedStream Stream;
      if (!ParseStream(V, Stream)) return Fail(Line, "does not parse: the stream definition is not valid");
      if (!FContextDone) {
        C.Stream = Stream;
        FHasStream = true;
      } else {
        // A stream change after the context becomes an event that carries the index of the new
        // definition in Streams and the latest report's time.
        FRec.Events.push_back({TRecordedEvent::TKind::Stream, 0, static_cast<uint32_t>(FRec.Streams.size()), FLastTime});
        FRec.Streams.push_back(Stream);
      }
      return true;
    }
    if (FContextDone) return true;  // the context is read once, before the first report
    if (Key == "ct") {
      // The CT ID runs 0..15 and the report size 1..4096; report lines are later checked against
      // this size.
      if (!V.Int(C.CtID, kMaxCtID) || !V.Int(C.ReportSize, kMaxReportSize) || C.ReportSize < 1 || !V.AtEnd())
        return Fail(Line, "does not parse: the CT line needs its ID and report size");
      FHasCt = true;
    } else if (Key == "device") {
      if (!V.Int(C.ProductNumber, 0xFFFF) || !V.Int(C.ProjectNumber, 0xFFFF) || !V.Int(C.MajorVersion, 0xFF) ||
          !V.Int(C.MinorVersion, 0xFF))
        return Fail(Line, "does not parse: the device line needs product, project and version");
      // The rest of the line after the four numbers, blanks skipped, is the device name.
      C.DeviceName = std::string(V.Rest());
    } else if (Key == "memory-map") {
      C.MemoryMap = std::string(V.Rest());
    } else if (Key == "settings") {
      if (!HexBytes(V.Rest(), C.Settings)) return Fail(Line, "does not parse: the settings image is not hexadecimal");
    }
    return true;
  }

  bool Report(size_t Line, std::string_view L) {
    if (!FContextDone) {
      // The first report needs both the ct and the stream lines; without them the whole file is
      // refused rather than stopped.
      if (!FHasCt || !FHasStream) return Refuse();
      FContextDone = true;
    }
    TLineReader R(L);
    uint64_t Seconds = 0, Micro = 0, Size = 0;
    R.SkipBlanks();
    // "E: 000012.000345 3 01 02 03" gives 12 s and 345 µs, which is 12000345 µs. The microseconds
    // are read as a plain number, so ".5" means 5 µs, not half a second.
    if (!R.Unsigned(Seconds, 9) || !R.Char('.') || !R.Unsigned(Micro, 6) || Micro > 999999 || !R.Unsigned(Size, 5))
      return Fail(Line, "does not parse: a report line is \"E: <seconds>.<microseconds> <size> <bytes>\"");
    const uint64_t Time = Seconds * 1000000 + Micro;
    // Equal times pass; only going back fails.
    if (Time < FLastTime)
      return Fail(Line, "goes back in time (" + Seconds3(Time) + " s after " + Seconds3(FLastTime) + " s)");
    if (Size == 0 || Size > static_cast<uint64_t>(FRec.Context.ReportSize))
      return Fail(Line, "holds a report of " + std::to_string(Size) + " bytes; the CT's reports have " +
                            std::to_string(FRec.Context.ReportSize));
    const size_t Offset = FRec.Bytes.size();
    std::string_view Hex = R.Rest();
    size_t Count = 0;
    // Each byte is exactly two hex digits followed by a blank or the line end, so "1 23" and "123"
    // both fail.
    for (size_t i = 0; i < Hex.size();) {
      if (Hex[i] == ' ') {
        ++i;
        continue;
      }
      const int Hi = TLineReader::HexDigit(Hex[i]);
      const int Lo = i + 1 < Hex.size() ? TLineReader::HexDigit(Hex[i + 1]) : -1;
      if (Hi < 0 || Lo < 0 || (i + 2 < Hex.size() && Hex[i + 2] != ' ')) {
        // Bytes already appended for this line are dropped, so Bytes holds only accepted reports.
        FRec.Bytes.resize(Offset);
        return Fail(Line, "does not parse: the report bytes are not two-digit hexadecimal numbers");
      }
      // Bytes past the declared size are counted but not stored, so the mismatch message below can
      // say how many there were.
      if (++Count <= Size) FRec.Bytes.push_back(static_cast<uint8_t>(Hi * 16 + Lo));
      i += 2;
    }
    if (Count != Size) {
      FRec.Bytes.resize(Offset);
      return Fail(Line, "holds " + std::to_string(Count) + " report bytes where it declares " + std::to_string(Size));
    }
    FLastTime = Time;
    // The event keeps the size and the offset of its bytes in the shared Bytes buffer.
    FRec.Events.push_back(
        {TRecordedEvent::TKind::Report, static_cast<uint16_t>(Size), static_cast<uint32_t>(Offset), Time});
    ++FRec.Reports;
    return true;
  }

  // Microseconds shown as seconds with six decimals: 12000345 gives "12.000345".
  static std::string Seconds3(uint64_t Us) {
    char Text[32];
    std::snprintf(Text, sizeof Text, "%.6f", static_cast<double>(Us) / 1e6);
    return Text;
  }

  bool Refuse() {
    FError = "The file is not a session recording that can be replayed: it has no context block (the \"# ct:\" "
             "and \"# stream:\" lines before the first report).";
    return false;
  }

  // Before the context is complete the recording is refused; after it, it stops here.
  bool Fail(size_t Line, const std::string& What) {
    const std::string Message = LineText(Line) + " " + What + ".";
    // After the context the parse ends with what was read so far and Error stays empty, which
    // ParseRecording takes as success.
    if (FContextDone) {
      FRec.StopMessage = Message + " The replay stops there.";
    } else {
      FError = Message;
    }
    return false;
  }

  TRecording& FRec;
  std::string& FError;
  bool FHasCt = false;
  bool FHasStream = false;
  bool FContextDone = false;
  uint64_t FLastTime = 0;
};

constexpr char kHex[] = "0123456789abcdef";

}  // namespace

// The time of the last report, or 0 with none; a later stream or restart event does not lengthen
// it.
uint64_t TRecording::DurationUs() const {
  for (auto It = Events.rbegin(); It != Events.rend(); ++It)
    if (It->Kind == TRecordedEvent::TKind::Report) return It->TimeUs;
  return 0;
}

bool ParseRecording(std::string_view Text, TRecording& Recording, std::string& Error) {
  Error.clear();
  TParser Parser(Recording, Error);
  if (Parser.Parse(Text)) return true;
  return Error.empty();  // stopped after the context: replayable up to the fault
}

bool ReadRecordingFile(const std::string& FileName, TRecording& Recording, std::string& Error) {
  // Read in binary, so CR LF endings reach the parser, which strips the CR; the whole file is read
  // into memory.
  std::ifstream In(FileName, std::ios::binary);
  if (!In) {
    Error = "The recording " + FileName + " cannot be opened.";
    return false;
  }
  std::ostringstream Text;
  Text << In.rdbuf();
  return ParseRecording(Text.str(), Recording, Error);
}

// ---- Writing ---------------------------------------------------------------------------------

std::string StreamLine(const TRecordedStream& Stream) {
  char Text[96];
  // Options as 0x and four hex digits, a form the parser's Hex accepts.
  std::snprintf(Text, sizeof Text, "# stream: 0x%04x %d %d %d\n", Stream.Options, Stream.TouchPoints,
                Stream.FrameLength, Stream.Entries);
  return Text;
}

TRecordingWriter::~TRecordingWriter() { Close(); }

bool TRecordingWriter::Open(const std::string& FileName, std::string& Error) {
  // Opening again closes any earlier file first.
  Close();
  FFile = std::fopen(FileName.c_str(), "wb");
  if (!FFile) {
    Error = "The recording " + FileName + " cannot be created: " + std::strerror(errno);
    return false;
  }
  // A new file starts with no failure recorded.
  FFailed = false;
  // "E: " + time + size + 3 characters per byte + line end
  FLine.resize(3 + 24 + 6 + 3 * 65536 + 2);
  return true;
}

void TRecordingWriter::Close() {
  if (FFile) std::fclose(FFile);
  FFile = nullptr;
}

bool TRecordingWriter::Put(const char* Text, size_t Length) {
  if (!FFile || FFailed) return false;
  // Each write is flushed, so a recording cut short keeps its complete lines. Once a write or
  // flush fails, every later Put fails without writing.
  if (std::fwrite(Text, 1, Length, FFile) != Length || std::fflush(FFile) != 0) FFailed = true;
  return !FFailed;
}

bool TRecordingWriter::WriteContext(const TRecordingContext& C) {
  char Text[160];
  // The whole context is handed over at once. Its N:, I: and "#" lines are those the parser reads
  // back as the context.
  std::string Head = "# ktp8xx-r200 session recording\n";
  Head += "N: " + C.CtName + "\n";
  std::snprintf(Text, sizeof Text, "I: %s %04x %04x\n", kUsbBus, C.VendorID, C.ProductID);
  Head += Text;
  Head += "# ct: " + std::to_string(C.CtID) + " " + std::to_string(C.ReportSize) + "\n";
  Head += "# device: " + std::to_string(C.ProductNumber) + " " + std::to_string(C.ProjectNumber) + " " +
          std::to_string(C.MajorVersion) + " " + std::to_string(C.MinorVersion) + " " + C.DeviceName + "\n";
  Head += "# memory-map: " + C.MemoryMap + "\n";
  Head += "# settings: ";
  // Each settings byte becomes two lowercase hex digits, high half first: 0xA1 becomes "a1".
  for (uint8_t B : C.Settings) {
    Head += kHex[B >> 4];
    Head += kHex[B & 15];
  }
  Head += "\n";
  Head += StreamLine(C.Stream);
  return PutLine(Head);
}

bool TRecordingWriter::WriteReport(uint64_t TimeUs, const uint8_t* Data, uint16_t Size) {
  // Without an open file FLine may never have been sized, so nothing is formatted into it.
  if (!FFile) return false;
  char* P = FLine.data();
  // Seconds and microseconds are zero-padded to six digits each, so the parser reads the
  // microsecond field as written: 12000345 µs gives "E: 000012.000345".
  P += std::snprintf(P, 40, "E: %06llu.%06llu %u", static_cast<unsigned long long>(TimeUs / 1000000),
                     static_cast<unsigned long long>(TimeUs % 1000000), static_cast<unsigned>(Size));
  // Each byte is written as a blank and two lowercase hex digits, the form Report parses.
  for (uint16_t i = 0; i < Size; ++i) {
    *P++ = ' ';
    *P++ = kHex[Data[i] >> 4];
    *P++ = kHex[Data[i] & 15];
  }
  *P++ = '\n';
  return Put(FLine.data(), static_cast<size_t>(P - FLine.data()));
}

bool TRecordingWriter::WriteStream(const TRecordedStream& Stream) { return PutLine(StreamLine(Stream)); }

bool TRecordingWriter::WriteRestart() { return PutLine("# restart\n"); }
