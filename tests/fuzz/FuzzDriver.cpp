/*
 * Runs a fuzz target's entry point over its seeds and then over mutated copies made by a seeded
 * std::mt19937, or over each file named on the command line instead. RunOne points CurrentInput at
 * the input for the length of the call, so Violated can write that input to a file before
 * aborting. Count tallies outcomes in Outcomes, printed after a generated run. TMutator holds
 * references to the seed and token vectors, so main keeps them alive for as long as it draws
 * inputs.
 */
#include "FuzzDriver.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <random>

namespace fuzzing {
namespace {

// Set only inside RunOne; when it is null, Violated writes no file.
const std::string* CurrentInput = nullptr;
// A std::map, so the outcomes print in name order.
std::map<std::string, long> Outcomes;

// Each Next starts from a randomly picked seed and applies 1 to 8 random edits, so every input
// stays close to some seed.
class TMutator {
public:
  // Seeds must not be empty: Pick(0) would ask for the range 0 to -1.
  TMutator(uint32_t Seed, const std::vector<std::string>& Seeds, const std::vector<std::string>& Tokens)
      : FRng(Seed), FSeeds(Seeds), FTokens(Tokens) {}

  std::string Next() {
    std::string Text = FSeeds[Pick(FSeeds.size())];
    for (int n = Random(1, 8); n > 0; --n) Edit(Text);
    return Text;
  }

private:
  // Both bounds are inclusive.
  int Random(int Lo, int Hi) { return std::uniform_int_distribution<int>(Lo, Hi)(FRng); }
  size_t Pick(size_t Count) { return static_cast<size_t>(Random(0, static_cast<int>(Count) - 1)); }
  // Returns a position from 0 to size inclusive, so an insert may land at the end and a resize may
  // keep the whole text.
  size_t At(const std::string& Text) { return static_cast<size_t>(Random(0, static_cast<int>(Text.size()))); }

  // Where a line starts, near a random place: edits of whole lines keep the text's shape.
  size_t LineStart(const std::string& Text) {
    const size_t Near = At(Text);
    const size_t Newline = Near == 0 ? std::string::npos : Text.rfind('\n', Near - 1);
    return Newline == std::string::npos ? 0 : Newline + 1;
  }
  // The end includes the line's newline, so removing or copying a line keeps the text's shape; a
  // last line without one ends at size.
  size_t LineEnd(const std::string& Text, size_t Start) {
    const size_t End = Text.find('\n', Start);
    return End == std::string::npos ? Text.size() : End + 1;
  }

  void Edit(std::string& Text) {
    switch (Random(0, 11)) {
      case 0:  // a byte changed to any value
        if (!Text.empty()) Text[Pick(Text.size())] = static_cast<char>(Random(0, 255));
        break;
      case 1:  // a byte changed to a character of the format
        if (!Text.empty()) Text[Pick(Text.size())] = "0123456789ABCDEFabcdef:=[]~;#\r\n -."[Random(0, 34)];
        break;
      case 2:  // a bit flipped
        if (!Text.empty()) Text[Pick(Text.size())] ^= static_cast<char>(1 << Random(0, 7));
        break;
      case 3:  // bytes inserted
        // One to four copies of a single random byte.
        Text.insert(At(Text), static_cast<size_t>(Random(1, 4)), static_cast<char>(Random(0, 255)));
        break;
      case 4: {  // a range removed
        const size_t From = At(Text);
        // Erase stops at the string's end; From may equal size, and then nothing is removed.
        Text.erase(From, static_cast<size_t>(Random(1, 64)));
        break;
      }
      case 5:  // cut anywhere
        Text.resize(At(Text));
        break;
      case 6:  // a token of the format inserted
        if (!FTokens.empty()) Text.insert(At(Text), FTokens[Pick(FTokens.size())]);
        break;
      case 7: {  // a line removed
        const size_t Start = LineStart(Text);
        Text.erase(Start, LineEnd(Text, Start) - Start);
        break;
      }
      case 8: {  // a line repeated
        const size_t Start = LineStart(Text);
        Text.insert(Start, Text.substr(Start, LineEnd(Text, Start) - Start));
        break;
      }
      case 9: {  // a line of another seed put in
        const std::string& Other = FSeeds[Pick(FSeeds.size())];
        const size_t Start = LineStart(Other);
        Text.insert(LineStart(Text), Other.substr(Start, LineEnd(Other, Start) - Start));
        break;
      }
      // Every LF becomes End and every existing CR is dropped, so both layouts come out alike:
      // "a\r\nb\n" with "\r" gives "a\rb\r".
      case 10: {  // line ends changed throughout
        std::string Changed;
        const char* End = Random(0, 1) ? "\r" : "\r\n";
        for (char C : Text) {
          if (C == '\n') Changed += End;
          else if (C != '\r') Changed += C;
        }
        Text = std::move(Changed);
        break;
      }
      // The text up to a random point, followed by another seed from a random point; either part
      // may be empty.
      default: {  // spliced with the tail of another seed
        const std::string& Other = FSeeds[Pick(FSeeds.size())];
        Text = Text.substr(0, At(Text)) + Other.substr(At(Other));
        break;
      }
    }
  }

  std::mt19937 FRng;
  const std::vector<std::string>& FSeeds;
  const std::vector<std::string>& FTokens;
};

void RunOne(const std::string& Input) {
  CurrentInput = &Input;
  LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(Input.data()), Input.size());
  CurrentInput = nullptr;
}

}  // namespace

void Count(const char* Outcome) { ++Outcomes[Outcome]; }

// Aborting, not returning, makes the failure reach the sanitizers and the test runner. The file is
// written in the working folder and replaced by each later failure of the same target.
void Violated(const char* What, const char* File, int Line) {
  std::cerr << kTargetName << ": " << File << ":" << Line << ": " << What << "\n";
  if (CurrentInput) {
    const std::string Name = std::string("fuzz-failure-") + kTargetName + ".bin";
    std::ofstream(Name, std::ios::binary) << *CurrentInput;
    std::cerr << "the input (" << CurrentInput->size() << " bytes) is in " << Name << "\n";
  }
  std::abort();
}

}  // namespace fuzzing

// fuzz_<target> [--runs N] [--seed S] [file ...]
int main(int argc, char** argv) {
  // A flag with no value after it is taken as a file name. std::atol gives 0 for text that is not
  // a number, and zero runs feeds only the seeds.
  long Runs = 100000;
  uint32_t Seed = 1;
  std::vector<std::string> Files;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--runs") == 0 && i + 1 < argc) Runs = std::atol(argv[++i]);
    else if (std::strcmp(argv[i], "--seed") == 0 && i + 1 < argc) Seed = static_cast<uint32_t>(std::atol(argv[++i]));
    else Files.emplace_back(argv[i]);
  }
  // Replay mode feeds each file once, with no seeds and no mutation; a file that cannot be opened
  // is fed as an empty input.
  if (!Files.empty()) {
    for (const std::string& File : Files) {
      std::ifstream In(File, std::ios::binary);
      fuzzing::RunOne(std::string(std::istreambuf_iterator<char>(In), {}));
    }
    // Reached only if no input violated a check, since Violated aborts.
    std::cout << fuzzing::kTargetName << ": " << Files.size() << " files, no violation\n";
    return 0;
  }
  const std::vector<std::string> Seeds = fuzzing::Seeds();
  const std::vector<std::string> Tokens = fuzzing::Tokens();
  const auto Start = std::chrono::steady_clock::now();
  // Seeds are run unchanged before any mutated input.
  for (const std::string& Input : Seeds) fuzzing::RunOne(Input);
  fuzzing::TMutator Mutator(Seed, Seeds, Tokens);
  for (long n = 0; n < Runs; ++n) fuzzing::RunOne(Mutator.Next());
  const double Seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - Start).count();
  std::cout << fuzzing::kTargetName << ": " << Seeds.size() << " seeds and " << Runs << " generated inputs (seed " << Seed
            << "), no violation, " << Seconds << " s\n";
  for (const auto& [Outcome, Times] : fuzzing::Outcomes) std::cout << "  " << Outcome << ": " << Times << "\n";
  return 0;
}
