// --check-updates: its options, and one check against a server of the test's own on 127.0.0.1.

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "app/Options.h"
#include "app/UpdateCheckCommand.h"
#include "update/UpdateFixture.h"

namespace {

// Rows refused with kExitUsage leave Server at its default and are never compared on it.
struct TCheckOptionsCase {
  std::vector<std::string> Args;
  int ExitCode;  // -1: the program runs
  std::string Server;
};

class CheckUpdatesOptions : public testing::TestWithParam<TCheckOptionsCase> {};

// A refused line must point to --help. An accepted line must set CheckUpdates and keep the server
// text exactly as given.
TEST_P(CheckUpdatesOptions, ParsesTheCheckAndItsServer) {
  const TCheckOptionsCase& c = GetParam();
  const TOptionsResult r = ParseOptions(c.Args);
  ASSERT_EQ(r.ExitCode, c.ExitCode) << r.Message;
  if (c.ExitCode != -1) {
    EXPECT_NE(r.Message.find("Try --help"), std::string::npos);
    return;
  }
  EXPECT_TRUE(r.Options.CheckUpdates);
  EXPECT_EQ(r.Options.UpdateServer, c.Server);
}

// An empty Server means no --update-server was given. --update-server is refused without
// --check-updates, with no value, or with an empty one. --check-updates refuses --headless,
// --simulate, --show and --json.
INSTANTIATE_TEST_SUITE_P(
    Table, CheckUpdatesOptions,
    testing::Values(TCheckOptionsCase{{"--check-updates"}, -1, ""},
                    TCheckOptionsCase{{"--check-updates", "--update-server", "http://127.0.0.1:8080"}, -1,
                                      "http://127.0.0.1:8080"},
                    TCheckOptionsCase{{"--check-updates", "--update-server=updates.example"}, -1, "updates.example"},
                    TCheckOptionsCase{{"--update-server", "http://127.0.0.1:8080"}, kExitUsage},
                    TCheckOptionsCase{{"--check-updates", "--update-server"}, kExitUsage},
                    TCheckOptionsCase{{"--check-updates", "--update-server="}, kExitUsage},
                    TCheckOptionsCase{{"--check-updates", "--headless"}, kExitUsage},
                    TCheckOptionsCase{{"--check-updates", "--simulate"}, kExitUsage},
                    TCheckOptionsCase{{"--check-updates", "--show", "updates"}, kExitUsage},
                    TCheckOptionsCase{{"--check-updates", "--json"}, kExitUsage}));

// The help must list the exit-code line of --check-updates, and that code must differ from success
// and from each other listed exit code, so a caller can tell a failed check apart.
TEST(CheckUpdatesHelp, NamesTheOptionsAndTheExitCode) {
  const std::string Help = OptionsHelpText("ktp8xx-r200");
  EXPECT_NE(Help.find("--check-updates"), std::string::npos);
  EXPECT_NE(Help.find("--update-server URL"), std::string::npos);
  EXPECT_NE(Help.find("  " + std::to_string(kExitUpdateCheckFailed) + "  --check-updates"), std::string::npos);
  EXPECT_NE(kExitUpdateCheckFailed, kExitOk);
  for (int Other : {kExitFailure, kExitUsage, kExitNoCT, kExitSessionFailed, kExitUnsupported})
    EXPECT_NE(kExitUpdateCheckFailed, Other);
}

// A data folder and a registry of the test's own, a server with a version list.
class UpdateCheckCommand : public updatetest::TUpdateFixture {
protected:
  // The data home and both registries point into the test's folder. Only the user registry file is
  // written; it records the flash programmer as installed at V2.0.0.0.
  void SetUp() override {
    TUpdateFixture::SetUp();
    const std::filesystem::path Root = Dir.path().toStdString();
    // Each TScopedEnv is kept in Env, so it lives as long as the fixture.
    Env.emplace_back(std::make_unique<updatetest::TScopedEnv>("XDG_DATA_HOME", Root.string()));
    Env.emplace_back(std::make_unique<updatetest::TScopedEnv>("KTP_REGISTRY_USER", (Root / "registry.ini").string()));
    Env.emplace_back(std::make_unique<updatetest::TScopedEnv>("KTP_REGISTRY_SYSTEM", (Root / "none.ini").string()));
    updatetest::WriteText(Root / "registry.ini", "[Software\\Virelo_Flash_Programmer]\nInstall_Dir=/opt/fp\nVersion=V2.0.0.0\n");
  }
  // Calls the command directly with the options that --check-updates would give, pointed at the
  // fixture's server, and returns both streams through Out and Err.
  int Run(std::string& Out, std::string& Err) {
    TOptions Options;
    Options.CheckUpdates = true;
    Options.UpdateServer = Server.Base();
    std::ostringstream O, E;
    const int Code = RunUpdateCheckCommand(Options, O, E);
    Out = O.str();
    Err = E.str();
    return Code;
  }
  std::vector<std::unique_ptr<updatetest::TScopedEnv>> Env;
};

TEST_F(UpdateCheckCommand, PrintsOneJsonLinePerProgramAndEndsWithZero) {
  Server.Answer(updatetest::kListPath,
                updatetest::MakeList({{kOwnRegName, kOwnAppName, "V0.0.0.1", "http://x/own.zip", "", "", ""},
                                      {"Virelo_Flash_Programmer", "Virelo Flash Programmer", "V2.1.0.0",
                                       "http://x/fp.zip", "", "", ""}}));
  std::string Out, Err;
  EXPECT_EQ(Run(Out, Err), kExitOk) << Err;
  // The version list must be fetched exactly once for both programs.
  EXPECT_EQ(Server.Requests(updatetest::kListPath), 1);
  std::istringstream Lines(Out);
  std::vector<std::string> L;
  for (std::string Line; std::getline(Lines, Line);) L.push_back(Line);
  ASSERT_EQ(L.size(), 2u) << Out;
  EXPECT_NE(L[0].find("\"name\":\"Virelo_KTP8XX-R200\""), std::string::npos) << L[0];
  EXPECT_NE(L[0].find("\"offer\":\"none\""), std::string::npos) << L[0];
  EXPECT_EQ(L[1],
            "{\"downloaded\":\"\",\"installed\":\"V2.0.0.0\",\"name\":\"Virelo_Flash_Programmer\",\"offer\":\"download\","
            "\"offered\":\"V2.1.0.0\"}");
  EXPECT_TRUE(Err.empty()) << Err;
}

TEST_F(UpdateCheckCommand, ListThatCannotBeFetchedEndsWithItsOwnCode) {
  // The server answers the list with status 500.
  Server.Set(updatetest::kListPath, {updatetest::TRoute::TKind::Answer, 500, "broken"});
  std::string Out, Err;
  EXPECT_EQ(Run(Out, Err), kExitUpdateCheckFailed);
  // rfind at position 0 checks the prefix, and the size check requires more text after "Update
  // check failed: " than a bare newline.
  EXPECT_EQ(Err.rfind("Update check failed: ", 0), 0u) << Err;
  EXPECT_GT(Err.size(), std::string("Update check failed: \n").size());
}

}  // namespace
