// The headless hex export: its options, and a run against the simulated CT that writes the chip's
// settings into the firmware image, ends the session and says why when it cannot.

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "app/HeadlessSession.h"
#include "app/Options.h"
#include "files/HexFileReader.h"
#include "session/SessionFixture.h"

namespace sessiontest {
namespace {

// The table pairs each argument list with the exit code ParseOptions must give. The first case
// names neither --hex-type nor --address, so the Type and Address defaults here (Bootloader, "74")
// are what a bare --export-hex must yield. The refused cases are an eeprom type, the addresses 78
// and 7, --frames next to the export, --hex-type without --export-hex, and --export-hex without
// --headless.
TEST(HeadlessExportOptions, ParsesTheExportOptions) {
  struct TCase {
    std::vector<std::string> Args;
    int ExitCode;  // -1: the program runs
    THexType Type = THexType::Bootloader;
    std::string Address = "74";
  };
  const TCase Cases[] = {
      {{"--headless", "--export-hex", "a.hex"}, -1},
      {{"--headless", "--export-hex=a.hex", "--hex-type=flash", "--address", "4A"}, -1, THexType::Flash, "4A"},
      {{"--headless", "--export-hex", "a.hex", "--hex-type", "bootloader", "--address=08"}, -1, THexType::Bootloader, "08"},
      {{"--headless", "--export-hex", "a.hex", "--hex-type", "eeprom"}, kExitUsage},
      {{"--headless", "--export-hex", "a.hex", "--address", "78"}, kExitUsage},
      {{"--headless", "--export-hex", "a.hex", "--address", "7"}, kExitUsage},
      {{"--headless", "--export-hex", "a.hex", "--frames", "10"}, kExitUsage},
      {{"--headless", "--hex-type", "flash"}, kExitUsage},
      {{"--export-hex", "a.hex"}, kExitUsage},
  };
  for (const TCase& c : Cases) {
    std::string Line;
    // Each argument is joined with a trailing space, so SCOPED_TRACE names the failing case in the
    // output.
    for (const std::string& Arg : c.Args) Line += Arg + " ";
    SCOPED_TRACE(Line);
    const TOptionsResult r = ParseOptions(c.Args);
    ASSERT_EQ(r.ExitCode, c.ExitCode) << r.Message;
    // A refused case has no options to compare, so the check stops at the exit code.
    if (c.ExitCode != -1) continue;
    EXPECT_EQ(r.Options.ExportHex, "a.hex");
    EXPECT_EQ(r.Options.HexType, c.Type);
    EXPECT_EQ(r.Options.HexAddress, c.Address);
  }
  // The help text must list exit code 9 for the export.
  EXPECT_NE(OptionsHelpText("x").find("  9  headless: --export-hex"), std::string::npos);
}

class HeadlessExport : public SessionFixture {
protected:
  std::string HexPath() const { return (Folder / "out.hex").string(); }

  // Form.reset() drops the fixture's window, so the session builds its own. The manual clock is
  // switched off, so the simulated CT streams by its own clock. Callers that pass nothing get a
  // declined prompt and the address "74".
  int Run(THeadlessAnswer Answer = THeadlessAnswer::Decline, const std::string& Address = "74") {
    Form.reset();
    TSimBus::Instance().SetManualClock(Ct, false);
    TOptions Options;
    Options.Headless = true;
    Options.Every = 100000;
    Options.ExportHex = HexPath();
    Options.HexAddress = Address;
    Options.Answer = Answer;
    THeadlessSession Session(*Controller, Options, Out, Err);
    return Session.Run();
  }

  // The line of the written file that holds flash address Address, or empty.
  std::string RecordAt(const std::string& Address) {
    // getline strips only the "\n", so a record keeps its "\r". Characters 3 to 6 of an Intel HEX
    // record are its 16-bit load address: in ":01BFFF0075CC" they are "BFFF". The size test keeps
    // substr inside the line.
    std::ifstream In(HexPath());
    for (std::string Line; std::getline(In, Line);)
      if (Line.size() > 7 && Line.substr(3, 4) == Address) return Line;
    return {};
  }

  std::ostringstream Out;
  std::ostringstream Err;
};

// The start powers the chip on, which gives it its default settings: those are in the file.
TEST_F(HeadlessExport, WritesTheChipsSettingsIntoTheImageAndEnds) {
  // The addresses are copied before Run, because Run resets Form and destroys the session that
  // holds them.
  const TRegisterAddresses Addresses = Form->Session.Addresses;
  std::vector<uint8_t> Defaults;
  WithChip([&](TSimTrackpad& Chip) { Defaults = Chip.DefaultSettingsImage(); });
  ASSERT_EQ(Run(THeadlessAnswer::Decline, "75"), kExitOk) << Err.str();
  const auto File = hextest::ReadHex(HexPath());
  // The chip's default image starts at adr_SystemControl0, while the file's settings start at
  // adr_ATICAdjustStart. The difference is where the exported bytes begin inside Defaults.
  const int Offset = Addresses.adr_ATICAdjustStart - Addresses.adr_SystemControl0;
  for (int i = 0; i < kHexSettingsLength; ++i)
    ASSERT_EQ(File.at(static_cast<uint16_t>(kHexSettingsFirst + i)), Defaults[Offset + i]) << i;
  EXPECT_EQ(RecordAt("BFFF"), ":01BFFF0075CC\r") << "the template's CR LF kept";
  EXPECT_NE(Err.str().find("info: Hex file export successful"), std::string::npos) << Err.str();
  EXPECT_FALSE(Link().PowerOn) << "the session ends with the export";
}

TEST_F(HeadlessExport, AnExistingFileIsReplacedOnlyWhenAnswersAccept) {
  // A file already exists before the run. The default Decline answer must leave it untouched and
  // end with kExitExportFailed.
  std::ofstream(HexPath()) << "keep me";
  EXPECT_EQ(Run(), kExitExportFailed);
  EXPECT_NE(Err.str().find("exists and was not replaced"), std::string::npos) << Err.str();
  std::ifstream In(HexPath());
  std::string Text;
  std::getline(In, Text);
  EXPECT_EQ(Text, "keep me");

  // Err is cleared so that the second run's messages are checked alone. With Accept the file is
  // replaced, and it then holds a record at BE00.
  Err.str("");
  EXPECT_EQ(Run(THeadlessAnswer::Accept), kExitOk) << Err.str();
  EXPECT_FALSE(RecordAt("BE00").empty());
}

TEST_F(HeadlessExport, AFileThatCannotBeWrittenEndsWithTheExportCode) {
  // A folder at the file's path makes opening it for writing fail, even though the prompt is
  // accepted.
  std::filesystem::create_directories(HexPath());  // a folder where the file should go
  EXPECT_EQ(Run(THeadlessAnswer::Accept), kExitExportFailed);
  EXPECT_NE(Err.str().find("error: Error occurred!"), std::string::npos) << Err.str();
  EXPECT_FALSE(Link().PowerOn);
}

}  // namespace
}  // namespace sessiontest
