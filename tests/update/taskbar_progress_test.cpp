// The download progress on the task bar, worked out from the updater's rows: the mean of the
// downloads, an error mark, a finished download's indeterminate then full bar, the start-up check's
// options, and the window closing.

#include "UpdateFixture.h"
#include "update/TaskBarProgress.h"

namespace updatetest {
namespace {

class TRecordingBar : public ITaskBar {
public:
  std::vector<std::pair<TTaskBarState, int>> Set;
  void SetProgress(TTaskBarState State, int Value) override { Set.emplace_back(State, Value); }
  std::pair<TTaskBarState, int> Last() const { return Set.empty() ? std::pair{TTaskBarState::NoProgress, -1} : Set.back(); }
};

using S = TTaskBarState;

class TaskBarProgress : public TUpdateFixture {
protected:
  void SetUp() override {
    TUpdateFixture::SetUp();
    MakeUpdater();
    Progress = std::make_unique<TTaskBarProgress>(*Updater, &Bar);
  }
  void TearDown() override { Progress.reset(); }

  // A row of the window, as a check would have made it.
  TUpdateItemClass& AddRow(bool InstallOnly = false) {
    const int Index = static_cast<int>(Updater->UpdateItems.size());
    Updater->UpdateItems.push_back(std::make_unique<TUpdateItemClass>(*Updater, "Tool", "Tool", "V1.0.0.0",
                                                                      "http://127.0.0.1:1/t.zip", InstallOnly, false,
                                                                      Index, Index));
    return *Updater->UpdateItems.back();
  }
  static void Downloading(TUpdateItemClass& Row, int Percent) {
    Row.FDownloading = true;
    Row.Progress = Percent;
  }

  TRecordingBar Bar;
  std::unique_ptr<TTaskBarProgress> Progress;
};

TEST(TaskBarMean, RoundsHalvesToTheEvenNumber) {
  const struct {
    int Sum, Count, Mean;
  } Cases[] = {{75, 2, 38}, {77, 2, 38}, {5, 2, 2}, {7, 2, 4}, {10, 3, 3}, {200, 3, 67}, {0, 1, 0}, {9, 0, 0}};
  for (const auto& C : Cases) EXPECT_EQ(RoundedMean(C.Sum, C.Count), C.Mean) << C.Sum << "/" << C.Count;
}

TEST_F(TaskBarProgress, DownloadsShowTheirMeanAndAnErrorMarkOnlyCountsBeforeALaterDownload) {
  Downloading(AddRow(), 31);
  Downloading(AddRow(), 44);
  Progress->UpdatesItemsProgess();
  EXPECT_EQ(Bar.Last(), (std::pair{S::Normal, 38}));
  EXPECT_EQ(Progress->TaskBarState, S::Normal);

  AddRow().ItemError = true;  // after the downloads: the error wins
  Progress->UpdatesItemsProgess();
  EXPECT_EQ(Bar.Last(), (std::pair{S::Error, 100}));
  EXPECT_EQ(Progress->TaskBarState, S::Error);

  Downloading(AddRow(), 100);  // a download after the error: progress again, over every download
  Progress->UpdatesItemsProgess();
  EXPECT_EQ(Bar.Last(), (std::pair{S::Normal, 58}));
}

TEST_F(TaskBarProgress, AFinishedDownloadShowsAnIndeterminateBarThenAFullOne) {
  Updater->ManualCheck = true;
  Host.Shown = 1;  // the window is showing
  AddRow(true);
  Progress->UpdatesItemsProgess();
  EXPECT_EQ(Bar.Last(), (std::pair{S::Indeterminate, 0}));
  EXPECT_TRUE(Progress->DownloadCompleteTimer.isActive());
  EXPECT_EQ(Progress->DownloadCompleteTimer.interval(), kDownloadCompleteMs);
  Progress->DownloadCompleteTimerTimer();
  EXPECT_EQ(Bar.Last(), (std::pair{S::Normal, 100}));
  EXPECT_EQ(Progress->TaskBarState, S::Indeterminate) << "the state stays";
  EXPECT_FALSE(Progress->DownloadCompleteTimer.isActive());
}

TEST_F(TaskBarProgress, AStartUpCheckShowsNothingForReadyRowsTheUserDidNotWant) {
  Updater->ManualCheck = false;
  AddRow(true);
  Host.FOptions = {true, false};  // "Don't show updates on startup"
  Progress->UpdatesItemsProgess();
  Host.FOptions = {false, true};  // only the main program, and this row is another's
  Progress->UpdatesItemsProgess();
  EXPECT_TRUE(Bar.Set.empty());
}

TEST_F(TaskBarProgress, IdleRowsPauseTheBarWhileTheWindowShowsAndClearItOtherwise) {
  AddRow();
  Host.Shown = 1;
  Updater->WebGuiUpdate = true;
  Progress->UpdatesItemsProgess();
  EXPECT_EQ(Bar.Last(), (std::pair{S::Paused, 100}));
  Host.Shown = 0;
  Progress->UpdatesItemsProgess();
  EXPECT_EQ(Bar.Last(), (std::pair{S::NoProgress, 0}));
}

TEST_F(TaskBarProgress, AFailedCheckWithoutRowsShowsAnErrorAndClosingTheWindowClearsIt) {
  Updater->Error = true;
  Updater->Changed();  // the rows changing reach the bar
  EXPECT_EQ(Bar.Last(), (std::pair{S::Error, 100}));
  Updater->DialogClosed();
  EXPECT_EQ(Bar.Last(), (std::pair{S::NoProgress, 0}));
  EXPECT_EQ(Progress->TaskBarState, S::NoProgress);
}

// A manual check that cannot reach the list marks the bar while its box is up.
TEST_F(TaskBarProgress, AFailedManualCheckShowsTheError) {
  Server.Set(kListPath, {TRoute::TKind::Answer, 404, "gone"});
  std::pair<TTaskBarState, int> WhileAsked{S::NoProgress, -1};
  Prompt.OnAsk = [&] { WhileAsked = Bar.Last(); };
  Prompt.Answer({TModalResult::mrOk});
  Updater->ManualCheckForUpdates();
  ASSERT_TRUE(WaitUntil([this] { return !Updater->Checking(); }));
  ASSERT_EQ(Prompt.Asked.size(), 1u);
  EXPECT_EQ(Prompt.Asked[0].Text, kCheckFailedText);
  EXPECT_EQ(WhileAsked, (std::pair{S::Error, 100}));
  EXPECT_EQ(Bar.Last(), (std::pair{S::Error, 100}));
}

TEST_F(TaskBarProgress, ClosingTheWindowDuringADownloadKeepsTheBar) {
  Downloading(AddRow(), 50);
  Progress->UpdatesItemsProgess();
  const size_t Before = Bar.Set.size();
  Updater->DialogClosed();
  EXPECT_EQ(Bar.Set.size(), Before);
}

}  // namespace
}  // namespace updatetest
