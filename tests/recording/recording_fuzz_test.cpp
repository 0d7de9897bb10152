// Seeded random edits of a valid recording (bytes changed, lines cut, doubled, swapped or
// replaced by lines of other kinds, the text cut anywhere) through the reader and then the
// replay. The reader must keep its promises for whatever it accepts: every report inside the byte
// store and no larger than the CT's reports, times that never go back, a stop message naming its
// line; the replay must hand on only frames inside the receive path's buffer.

#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "RecordingSupport.h"
#include "common/Virelo.h"
#include "recording/ReplayFrameSource.h"

namespace {

using namespace recordingtest;

// Each of the four seeds in the test below runs this many edited texts, so one run checks 20000
// texts in all.
constexpr int kTextsPerSeed = 5000;

// Edit kinds 6 and 7 insert one of these at a random line. They mix well-formed lines of each kind
// a recording holds with bare or shortened ones such as "#", "" and "E:".
const char* const kForeignLines[] = {
    "# restart",
    "# stream: 0x07ff 5 32765 64",
    "# stream: 0x0001 0 1 1",
    "# stream: 0x0011 2 26 2",
    "# ct: 15 4096",
    "# ct: 0 64",
    "# settings: 00",
    "E: 999999.999999 64",
    "E: 000000.000000 1 ff",
    "E: 000000.000001 4 0f 00 ff ff",
    "E: 000000.000100 64 0e 00 00 00 07",
    "N: ",
    "I: 3 ffff ffff",
    "R: 1 00",
    "#",
    "",
    "E:",
    "E: 1.1 1 1",
};

// Keeps one valid base text per seed and counts the outcomes. Violations are counted rather than
// asserted, so one bad text does not flood the output, and only the first is kept for the failure
// message.
class TRecordingFuzzer {
public:
  explicit TRecordingFuzzer(uint32_t Seed) : FRng(Seed) {
    const std::string File = TempFileName("ktp_fuzz_" + std::to_string(Seed));
    // 25 frames of length 100 from CT 2, 700 µs apart. Each frame is four packets (32 + 32 + 32 +
    // 4 bytes), and the times run from 0 to 16800 µs, so frame 10 sits at 7000 µs for the
    // insertion below.
    WriteMadeUpRecording(File, MadeUpContext({0x00F1, 2, 100, 5}, 2), 25, Seed, 700);
    FBase = FileText(File);
    std::filesystem::remove(File);
    // A restart and a stream change part-way, as a recording of a settings write has them.
    const size_t At = FBase.find("E: 000000.007000");
    // The lines go in before frame 10's first report, so later edits can also cut, double or move
    // them.
    FBase.insert(At, "# restart\n# stream: 0x0011 2 26 2\n");
  }

  void Run(int Texts) {
    for (int i = 0; i < Texts; ++i) {
      std::string Text = FBase;
      // One to six edits compose, so a text may be cut and then have lines doubled, or have the
      // same spot changed twice.
      const int Edits = Random(1, 6);
      for (int e = 0; e < Edits; ++e) Edit(Text);
      Check(Text);
    }
  }

  // Stopped counts the accepted texts that ended at a faulty line. Frames counts the frames the
  // replay handed on across all texts.
  uint64_t Accepted = 0, Stopped = 0, Refused = 0, Frames = 0, Violations = 0;
  std::string FirstViolation;

private:
  int Random(int Lo, int Hi) { return std::uniform_int_distribution<int>(Lo, Hi)(FRng); }

  void Expect(bool Holds, const std::string& What) {
    if (Holds) return;
    if (Violations++ == 0) FirstViolation = What;
  }

  // Splits on '\n' only, so a '\r' stays in its line. A trailing newline adds no empty last entry:
  // "a\nb\n" gives {"a","b"}, while "a\n\nb" gives {"a","","b"}.
  std::vector<std::string> Lines(const std::string& Text) {
    std::vector<std::string> L;
    size_t Pos = 0;
    while (Pos < Text.size()) {
      const size_t End = Text.find('\n', Pos);
      L.push_back(Text.substr(Pos, End == std::string::npos ? std::string::npos : End - Pos));
      if (End == std::string::npos) break;
      Pos = End + 1;
    }
    return L;
  }

  // Ends every line with '\n', so a text whose last line was cut mid-line gets its newline back
  // after any line edit.
  static std::string Join(const std::vector<std::string>& L) {
    std::string Text;
    for (const std::string& Line : L) Text += Line + "\n";
    return Text;
  }

  void Edit(std::string& Text) {
    if (Text.empty()) return;
    // Kinds 0 and 1 change characters, so that edit is twice as likely as each other kind. Kind 2
    // cuts the text, 3 to 5 erase, double or swap a line, and 6 and 7 insert a foreign line.
    const int Kind = Random(0, 7);
    if (Kind <= 1) {  // characters changed
      for (int n = Random(1, 4); n > 0; --n) {
        // '\n' and '\r' let a change split or join lines. The hex digits, spaces, dots and colons
        // make many changed fields still look like fields.
        static const char kChars[] = "0123456789abcdefABCDEF .:#\n\rEIN-xz";
        // The bound sizeof kChars - 2 leaves out the array's terminating zero, so no zero byte is
        // written into the text.
        Text[static_cast<size_t>(Random(0, static_cast<int>(Text.size()) - 1))] = kChars[Random(0, sizeof kChars - 2)];
      }
      return;
    }
    if (Kind == 2) {  // cut anywhere
      // The new size runs from 0 to the full length, so the text may vanish (later edits then
      // return early) or stay whole.
      Text.resize(static_cast<size_t>(Random(0, static_cast<int>(Text.size()))));
      return;
    }
    std::vector<std::string> L = Lines(Text);
    if (L.empty()) return;
    const size_t At = static_cast<size_t>(Random(0, static_cast<int>(L.size()) - 1));
    switch (Kind) {
      case 3: L.erase(L.begin() + static_cast<long>(At)); break;
      // A doubled report line repeats a time, which the check below allows because times need only
      // not decrease.
      case 4: L.insert(L.begin() + static_cast<long>(At), L[At]); break;
      // The second index may equal At, leaving the lines as they were.
      case 5: std::swap(L[At], L[static_cast<size_t>(Random(0, static_cast<int>(L.size()) - 1))]); break;
      default: L.insert(L.begin() + static_cast<long>(At), kForeignLines[Random(0, std::size(kForeignLines) - 1)]); break;
    }
    Text = Join(L);
  }

  void Check(const std::string& Text) {
    TRecording R;
    std::string Error;
    // There are three outcomes: refused with a message, accepted whole, or accepted with a stop
    // message where reading ended.
    if (!ParseRecording(Text, R, Error)) {
      ++Refused;
      Expect(!Error.empty(), "refused without a message");
      return;
    }
    ++Accepted;
    Expect(Error.empty(), "accepted with an error");
    if (!R.StopMessage.empty()) {
      ++Stopped;
      Expect(R.StopMessage.starts_with("Line "), "stop message without its line: " + R.StopMessage);
    }
    // Last starts at 0, so any first time passes. Reports counts report events only, to compare
    // with the parser's own total.
    uint64_t Last = 0, Reports = 0;
    for (const TRecordedEvent& E : R.Events) {
      Expect(E.TimeUs >= Last, "time went back");
      Last = E.TimeUs;
      if (E.Kind == TRecordedEvent::TKind::Report) {
        ++Reports;
        Expect(E.Size >= 1 && E.Size <= R.Context.ReportSize, "report size out of range");
        // The sum is taken in 64 bits, so a large offset cannot wrap past the store's size.
        Expect(static_cast<uint64_t>(E.Offset) + E.Size <= R.Bytes.size(), "report outside the byte store");
      } else if (E.Kind == TRecordedEvent::TKind::Stream) {
        // For a stream change, Offset indexes R.Streams rather than the byte store.
        Expect(E.Offset < R.Streams.size(), "stream change outside the list");
      }
    }
    Expect(Reports == R.Reports, "report count differs from the reports");
    TReplayFrameSource Source;
    Source.Open(std::move(R));
    // Only the frame handler checks anything. Missed frames, errors and restarts are acceptable in
    // any number for an edited text.
    Source.Connect({[this](uint16_t Size, const uint8_t* Data) {
                      ++Frames;
                      Expect(Size >= 1 && Size <= kVrlByteArraySize, "frame size out of range");
                      unsigned Sum = 0;
                      for (int i = 0; i < Size; ++i) Sum += Data[i];
                      // Reading every byte into a volatile field keeps these reads from being
                      // optimised away, so a frame reaching past its buffer is really touched.
                      FSink = FSink + Sum;
                    },
                    [] {}, [](uint16_t) {}, [] {}});
    bool Ended = false;
    Source.OnEnd = [&](const std::string&) { Ended = true; };
    Source.RunToEnd();
    // A recording stopped at a fault must still reach its end, both by the callback and by
    // Finished.
    Expect(Ended && Source.Finished(), "replay did not reach the end");
  }

  std::mt19937 FRng;
  std::string FBase;
  volatile unsigned FSink = 0;
};

// Each seed must show no violations. The counts are summed across seeds because a single seed need
// not hit every outcome.
TEST(RecordingFuzz, EditedRecordingsAreReadAndReplayedWithinBounds) {
  uint64_t Accepted = 0, Stopped = 0, Refused = 0;
  for (uint32_t Seed : {1u, 2u, 3u, 4u}) {
    TRecordingFuzzer Fuzzer(Seed);
    Fuzzer.Run(kTextsPerSeed);
    EXPECT_EQ(Fuzzer.Violations, 0u) << "seed " << Seed << ": " << Fuzzer.FirstViolation;
    Accepted += Fuzzer.Accepted;
    Stopped += Fuzzer.Stopped;
    Refused += Fuzzer.Refused;
  }
  // The edits reach every outcome: whole, stopped part-way and refused.
  EXPECT_GT(Accepted - Stopped, 0u);
  EXPECT_GT(Stopped, 0u);
  EXPECT_GT(Refused, 0u);
}

}  // namespace
