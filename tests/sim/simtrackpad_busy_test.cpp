// The flash programmer's marker file, which makes the simulated CTs refuse DUT power-on while a
// programmer runs.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>

#include "sim/SimBusyMarker.h"
#include "simtrackpad_test_support.h"

namespace {

using namespace simtrackpad;
using TTime = std::chrono::steady_clock::time_point;

// Checks the marker file that makes simulated CTs refuse DUT power-on while a programmer runs. The
// file counts as held only when it names a live process. TSimBusyMarker takes a path and a clock
// function, and the fixture hands it a clock that returns FNow so tests can move time by hand.
// Between looks at the file, the marker keeps its last answer until kRecheck has passed.
// DefaultPath chooses the file from the environment.
class SimBusyMarkerTest : public testing::Test {
protected:
  void TearDown() override { std::filesystem::remove(FPath); }

  // The stream replaces the whole file content on each call.
  void Write(const std::string& Content) { std::ofstream(FPath) << Content; }

  TSimBusyMarker Marker() {
    // The lambda reads FNow through this, so advancing FNow moves the marker's clock too.
    return TSimBusyMarker(FPath, [this] { return FNow; });
  }

  const std::filesystem::path FPath =
      std::filesystem::temp_directory_path() / ("simbusymarker-" + std::to_string(getpid()));
  TTime FNow{};
};

TEST_F(SimBusyMarkerTest, ContentMustNameARunningProcess) {
  const struct {
    std::string Content;
    bool Held;
  } cases[] = {
      {std::to_string(getpid()), true},
      {"  " + std::to_string(getpid()) + "\n", true},
      {"4194304", false},  // above the largest process ID Linux hands out
      {"0", false},
      {"-1", false},
      {"", false},
      {"programmer", false},
      {std::to_string(getpid()) + " extra", false},
  };
  for (const auto& c : cases) {
    Write(c.Content);
    EXPECT_EQ(Marker().Held(), c.Held) << "'" << c.Content << "'";
  }
  std::filesystem::remove(FPath);
  // A missing file holds nothing.
  EXPECT_FALSE(Marker().Held());
}

TEST_F(SimBusyMarkerTest, AnExitedProgrammerNotYetReapedHoldsNothing) {
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) _exit(0);
  siginfo_t info{};
  // WNOWAIT leaves the exited child unreaped, so its process ID still exists but belongs to a
  // zombie.
  ASSERT_EQ(waitid(P_PID, static_cast<id_t>(child), &info, WEXITED | WNOWAIT), 0);  // a zombie now
  Write(std::to_string(child));
  EXPECT_FALSE(Marker().Held());
  // Reaps the child so that no zombie outlives the test.
  waitpid(child, nullptr, 0);
}

TEST_F(SimBusyMarkerTest, TheFileIsLookedAtAtMostEveryRecheckInterval) {
  TSimBusyMarker marker = Marker();
  Write(std::to_string(getpid()));
  // The first call looks at the file and sees a live process.
  EXPECT_TRUE(marker.Held());
  std::filesystem::remove(FPath);
  FNow += TSimBusyMarker::kRecheck - std::chrono::milliseconds(1);
  // One millisecond short of kRecheck, the marker does not look again, even though the file is
  // gone.
  EXPECT_TRUE(marker.Held()) << "still the answer of the last look";
  FNow += std::chrono::milliseconds(1);
  EXPECT_FALSE(marker.Held());
  Write(std::to_string(getpid()));
  // Only 0 ms have passed since the last look, so the file written again is not seen yet.
  EXPECT_FALSE(marker.Held());
  FNow += TSimBusyMarker::kRecheck;
  EXPECT_TRUE(marker.Held());
}

TEST(SimBusyMarkerPath, EnvironmentChoosesTheMarker) {
  {
    TEnvironmentVariable file("KTPSIM_BUSY_FILE", "/var/tmp/marker");
    TEnvironmentVariable runtime("XDG_RUNTIME_DIR", "/run/user/1234");
    // A non-empty KTPSIM_BUSY_FILE wins over XDG_RUNTIME_DIR.
    EXPECT_EQ(TSimBusyMarker::DefaultPath(), "/var/tmp/marker");
  }
  {
    TEnvironmentVariable file("KTPSIM_BUSY_FILE", std::nullopt);
    TEnvironmentVariable runtime("XDG_RUNTIME_DIR", "/run/user/1234");
    EXPECT_EQ(TSimBusyMarker::DefaultPath(), "/run/user/1234/ktpsim-programmer.busy");
    EXPECT_EQ(TSimBusyMarker().Path(), "/run/user/1234/ktpsim-programmer.busy");
  }
  {
    // An empty KTPSIM_BUSY_FILE counts as unset. With no runtime directory either, the path falls
    // back to /tmp.
    TEnvironmentVariable file("KTPSIM_BUSY_FILE", "");
    TEnvironmentVariable runtime("XDG_RUNTIME_DIR", std::nullopt);
    EXPECT_EQ(TSimBusyMarker::DefaultPath(), "/tmp/ktpsim-programmer.busy");
  }
}

}  // namespace
