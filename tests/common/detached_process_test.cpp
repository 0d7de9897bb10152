// A program started detached: its arguments reach it unchanged, its end is seen, and one that
// cannot be started is refused.

#include "common/DetachedProcess.h"

#include <unistd.h>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

namespace {

bool EndsWithin(const TDetachedProcess& Process, std::chrono::seconds Limit) {
  const auto Deadline = std::chrono::steady_clock::now() + Limit;
  while (Process.Running() && std::chrono::steady_clock::now() < Deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  return !Process.Running();
}

TEST(DetachedProcess, RunsUntilTheProgramEnds) {
  TDetachedProcess Process;
  EXPECT_FALSE(Process.Running()) << "nothing started yet";
  // The program waits until its argument, a file name, no longer exists.
  const std::string Gate = testing::TempDir() + "detached-process-gate-" + std::to_string(::getpid());
  std::ofstream(Gate).put('\n');
  ASSERT_TRUE(std::filesystem::exists(Gate));
  ASSERT_TRUE(Process.Start("/bin/sh", {"-c", "while [ -e \"$1\" ]; do sleep 0.02; done", "sh", Gate}));
  EXPECT_GT(Process.Pid(), 0);
  // The program cannot end while the gate is there, so it runs however long this pause takes; the
  // pause only gives a watch that wrongly sees an end the time to do so.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_TRUE(Process.Running());
  std::filesystem::remove(Gate);
  EXPECT_TRUE(EndsWithin(Process, std::chrono::seconds(30)));
}

TEST(DetachedProcess, AProgramThatEndsAtOnceIsSeenEnded) {
  TDetachedProcess Process;
  ASSERT_TRUE(Process.Start("/bin/true", {}));
  EXPECT_TRUE(EndsWithin(Process, std::chrono::seconds(30)));
}

TEST(DetachedProcess, AMissingProgramIsNotStarted) {
  TDetachedProcess Process;
  EXPECT_FALSE(Process.Start("/nonexistent/program", {"x"}));
  EXPECT_FALSE(Process.Running());
  EXPECT_EQ(Process.Pid(), 0);
}

TEST(DetachedProcess, AMovedWatchKeepsWatching) {
  TDetachedProcess First;
  ASSERT_TRUE(First.Start("/bin/sleep", {"0.3"}));
  TDetachedProcess Second = std::move(First);
  EXPECT_FALSE(First.Running());  // NOLINT(bugprone-use-after-move): a moved-from watch watches nothing
  EXPECT_EQ(Second.Pid() > 0, true);
  EXPECT_TRUE(EndsWithin(Second, std::chrono::seconds(30)));
}

}  // namespace
