// The application-state file: placement restore rules, update options and the keys written at close.

#include <unistd.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "common/IniFile.h"
#include "session/AppState.h"

namespace {

// A monitor rectangle as left, top, width and height; OnMonitors treats each as half-open, so the
// right and bottom edges lie outside it.
struct TRect {
  int X, Y, W, H;
};

// Two monitors side by side, 1920 x 1080 each.
bool OnMonitors(int X, int Y) {
  // X must fall in [m.X, m.X + m.W). So x = 1920 is on the second monitor and x = 3840 is on
  // neither. The corner (-8, -8) is on no monitor, which is why the "normal corner off every
  // monitor" case keeps the current placement.
  for (const TRect& m : {TRect{0, 0, 1920, 1080}, TRect{1920, 0, 1920, 1080}})
    if (X >= m.X && X < m.X + m.W && Y >= m.Y && Y < m.Y + m.H) return true;
  return false;
}

// Each test gets its own temporary folder, named from the process id and the test name, so runs
// and tests never share a state.ini. The folder is removed before it is created, which clears what
// an earlier aborted run left behind.
class AppStateFile : public testing::Test {
protected:
  void SetUp() override {
    Folder = std::filesystem::temp_directory_path() /
             ("ktp-appstate-" + std::to_string(::getpid()) + "-" + std::string(testing::UnitTest::GetInstance()->current_test_info()->name()));
    std::filesystem::remove_all(Folder);
    std::filesystem::create_directories(Folder);
  }
  void TearDown() override { std::filesystem::remove_all(Folder); }

  // An ini file with the given MainForm lines.
  TIniFile Ini(const std::string& Lines) {
    // Every call rewrites the same state.ini. The [MainForm] header is put in front, so Lines
    // holds only the key=value rows.
    const std::string Path = (Folder / "state.ini").string();
    {
      std::FILE* f = std::fopen(Path.c_str(), "w");
      std::fputs(("[MainForm]\n" + Lines).c_str(), f);
      std::fclose(f);
    }
    return TIniFile(Path);
  }

  std::filesystem::path Folder;
};

// kCurrent stands for the window as it is now. Every fallback in the table comes from it: a
// missing size keeps 1000 x 700, and a missing or unreadable Left gives 100.
const TWindowPlacement kCurrent{100, 80, 1000, 700, false};
using TAction = TPlacementRestore::TAction;

struct TRestoreCase {
  const char* Name;
  const char* Lines;
  TAction Action;
  TWindowPlacement Placement;
};

// Maximised cases keep the current 1000 x 700 size and return Maximized false, whatever size was
// saved. "State=max" in lower case is not "Max", so the state is compared exactly and falls back
// to normal. "Left=abc" gives the current 100, and an empty Width gives 1000.
const TRestoreCase kRestoreCases[] = {
    {"normal", "State=Nor\nLeft=50\nTop=60\nWidth=900\nHeight=600\n", TAction::MoveAndResize, {50, 60, 900, 600, false}},
    {"no state is normal", "Left=50\nTop=60\nWidth=900\nHeight=600\n", TAction::MoveAndResize, {50, 60, 900, 600, false}},
    {"normal on the second monitor", "State=Nor\nLeft=2000\nTop=10\nWidth=800\nHeight=500\n", TAction::MoveAndResize,
     {2000, 10, 800, 500, false}},
    {"normal without size keeps the size", "State=Nor\nLeft=50\nTop=60\n", TAction::MoveAndResize, {50, 60, 1000, 700, false}},
    {"normal without position uses the current one", "State=Nor\nWidth=640\nHeight=480\n", TAction::MoveAndResize,
     {100, 80, 640, 480, false}},
    {"maximised at the usual corner", "State=Max\nLeft=-8\nTop=-8\nWidth=1936\nHeight=1056\n", TAction::MoveAndMaximize,
     {-8, -8, 1000, 700, false}},
    {"maximised on the second monitor", "State=Max\nLeft=1912\nTop=-8\n", TAction::MoveAndMaximize, {1912, -8, 1000, 700, false}},
    {"normal corner off every monitor", "State=Nor\nLeft=-8\nTop=-8\nWidth=900\nHeight=600\n", TAction::Keep, kCurrent},
    {"normal on a monitor that is gone", "State=Nor\nLeft=4000\nTop=100\nWidth=900\nHeight=600\n", TAction::Keep, kCurrent},
    {"maximised on a monitor that is gone", "State=Max\nLeft=3832\nTop=-8\n", TAction::Keep, kCurrent},
    {"maximised test point off the monitors", "State=Max\nLeft=-20\nTop=-20\n", TAction::Keep, kCurrent},
    {"unknown state counts as normal", "State=max\nLeft=10\nTop=10\nWidth=300\nHeight=200\n", TAction::MoveAndResize,
     {10, 10, 300, 200, false}},
    {"numbers that are not numbers give the current values", "State=Nor\nLeft=abc\nTop=60\nWidth=\nHeight=x\n",
     TAction::MoveAndResize, {100, 60, 1000, 700, false}},
};

TEST_F(AppStateFile, RestoreRules) {
  for (const TRestoreCase& c : kRestoreCases) {
    SCOPED_TRACE(c.Name);
    const TPlacementRestore r = SavedPlacement(Ini(c.Lines), kCurrent, OnMonitors);
    EXPECT_EQ(r.Action, c.Action);
    // For Keep cases only the action is checked, never the returned placement.
    if (c.Action != TAction::Keep) {
      EXPECT_EQ(r.Placement, c.Placement);
    }
  }
}

// The maximised probe is the saved corner plus 10 on each axis: (-8, -8) is asked as (2, 2), and
// only once. The same rule explains the table: 1912 becomes 1922, which is on the second monitor;
// 3832 becomes 3842, past 3840; -20 becomes -10, off every monitor.
TEST_F(AppStateFile, MaximisedTestPointIsTenPixelsIn) {
  std::vector<std::pair<int, int>> Asked;
  SavedPlacement(Ini("State=Max\nLeft=-8\nTop=-8\n"), kCurrent, [&](int X, int Y) {
    Asked.emplace_back(X, Y);
    return true;
  });
  ASSERT_EQ(Asked.size(), 1u);
  EXPECT_EQ(Asked[0], std::make_pair(2, 2));
}

TEST_F(AppStateFile, UpdateOptions) {
  struct TCase {
    const char* Lines;
    TUpdateOptions Expected;
  };
  // An empty section gives {false, true}. For Updates, both "-1" and "1" read as true. For
  // Updates1, "0" and "false" read as false.
  for (const TCase& c : {TCase{"", {false, true}}, TCase{"Updates=-1\nUpdates1=0\n", {true, false}},
                         TCase{"Updates=0\nUpdates1=-1\n", {false, true}}, TCase{"Updates=1\nUpdates1=false\n", {true, false}}}) {
    SCOPED_TRACE(c.Lines);
    EXPECT_EQ(ReadUpdateOptions(Ini(c.Lines)), c.Expected);
  }
}

TEST_F(AppStateFile, WritesTheSevenKeys) {
  struct TCase {
    TWindowPlacement Placement;
    TUpdateOptions Options;
    std::vector<std::string> Values;  // Width, Height, Left, Top, State, Updates, Updates1
  };
  // Maximized true is written as "Max" and false as "Nor"; booleans are written as -1 and 0.
  for (const TCase& c : {TCase{{-8, -8, 1936, 1056, true}, {true, false}, {"1936", "1056", "-8", "-8", "Max", "-1", "0"}},
                         TCase{{12, 34, 800, 600, false}, {false, true}, {"800", "600", "12", "34", "Nor", "0", "-1"}}}) {
    TIniFile Out((Folder / "out.ini").string());
    WriteMainFormState(Out, c.Placement, c.Options);
    // UpdateFile puts the keys on disk. The second TIniFile reads them back, so the key order and
    // the values are checked as stored.
    ASSERT_TRUE(Out.UpdateFile());
    TIniFile Back((Folder / "out.ini").string());
    const std::vector<std::string> Keys{"Width", "Height", "Left", "Top", "State", "Updates", "Updates1"};
    EXPECT_EQ(Back.ReadSection("MainForm"), Keys);
    for (size_t i = 0; i < Keys.size(); ++i) EXPECT_EQ(Back.ReadString("MainForm", Keys[i], "?"), c.Values[i]) << Keys[i];
  }
}

TEST(AppStatePaths, FileLiesInKTP8XXR200UnderVirelo) {
  // The given folder already ends in a slash; the subfolder and the file name are appended to it
  // directly.
  EXPECT_EQ(AppStateFilePath("/home/u/.local/share/Virelo/"),
            "/home/u/.local/share/Virelo/KTP8XX-R200/VireloKTP8XX-R200.ini");
}

}  // namespace
