#pragma once
// A driver for libFuzzer-style entry points that runs as an ordinary test under the sanitizers:
// each target defines LLVMFuzzerTestOneInput and its seeds (and may give tokens that its format is
// made of); the driver feeds every seed, then inputs made from them by random edits, the random
// numbers drawn from a fixed seed so that a run is repeatable. With a file argument it feeds that
// file alone, to replay an input that failed.
//
// A target states what must hold for every input with FUZZ_CHECK; a violation writes the input to
// "fuzz-failure-<target>.bin" in the working folder and aborts.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size);

namespace fuzzing {

// The target's starting inputs and the pieces of text its format is made of.
std::vector<std::string> Seeds();
std::vector<std::string> Tokens();
extern const char* const kTargetName;

// Counts an outcome of the input being run; the driver prints the counts at the end, to show what
// the generated inputs reached.
void Count(const char* Outcome);

// Writes the input being run and aborts with What.
[[noreturn]] void Violated(const char* What, const char* File, int Line);

}  // namespace fuzzing

#define FUZZ_CHECK(Condition, What) \
  do {                              \
    if (!(Condition)) ::fuzzing::Violated(What, __FILE__, __LINE__); \
  } while (false)
