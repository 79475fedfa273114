// Redline lock files: exclusive creation raced by real processes, stale
// locks taken over, other hosts' and old two-line locks left alone, user
// names with blanks, release of our own lock only, and what another user
// may do with a lock.
#include "app/rl_lock.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "app/ap_records.h"
#include "app/ap_window.h"
#include "foundation/wsys.h"
#include "model/ob_app.h"
#include "model/ob_window.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

// The child side of the race: this test program started again with these
// variables. Each round it waits for its start byte (both children are
// released by one write of two bytes), takes the lock, reports "W" (won)
// or "L", and waits for its own go-ahead before the next round, so that it
// never takes the other child's start byte. The start pipe's end ends it.
struct RaceChild {
  RaceChild() {
    const char* start = std::getenv("PW_LOCK_RACE_FD");
    const char* result = std::getenv("PW_LOCK_RACE_RESULT");
    const char* next = std::getenv("PW_LOCK_RACE_NEXT");
    const char* path = std::getenv("PW_LOCK_RACE_PATH");
    if (!start || !result || !next || !path) return;
    char byte = 0;
    while (read(std::atoi(start), &byte, 1) == 1) {
      const char answer = AP_CreateLockFile(nullptr, path) ? 'W' : 'L';
      if (write(std::atoi(result), &answer, 1) != 1) _exit(4);
      if (read(std::atoi(next), &byte, 1) != 1) _exit(5);
    }
    _exit(0);
  }
} g_raceChild;

std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

void WriteText(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

std::string Host() {
  char name[256] = "";
  gethostname(name, sizeof name - 1);
  return name;
}

// A process id that no longer runs.
pid_t DeadPid() {
  pid_t pid = 0;
  char arg0[] = "/bin/true";
  char* argv[] = {arg0, nullptr};
  if (posix_spawn(&pid, "/bin/true", nullptr, nullptr, argv, environ) != 0) return 0;
  waitpid(pid, nullptr, 0);
  return pid;
}

constexpr const char* kHeader = "Pictora Author redlining lock file\n";

class LockTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/pw-lock-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    drawing_ = dir_ + "/plan.cgm";
    lock_ = dir_ + "/plan.LCK";
  }
  void TearDown() override {
    chmod(dir_.c_str(), 0700);
    fs::remove_all(dir_);
  }
  std::string dir_, drawing_, lock_;
};

TEST_F(LockTest, NamesAndReadingATable) {
  char* name = nullptr;
  ASSERT_EQ(AP_LockFileName("/plans/a.cgm", &name), 1);
  EXPECT_STREQ(name, "/plans/a.LCK");
  std::free(name);
  ASSERT_EQ(AP_LockFileName("/plans/a", &name), 1);
  EXPECT_STREQ(name, "/plans/a.LCK");
  std::free(name);
  ASSERT_EQ(AP_LockFileName("/plans/a.LCK", &name), 1);
  EXPECT_STREQ(name, "/plans/a.LCK");
  std::free(name);

  struct Case {
    const char* text;
    int result;
    const char* user;  // null: no info
    const char* date;
    int pid;
    bool host;
  };
  const Case cases[] = {
      {"", 0, nullptr, nullptr, 0, false},
      {kHeader, 0, nullptr, nullptr, 0, false},  // header only
      {"Some other file\nsmith 3/4/26 09:05:03 12\n", 0, nullptr, nullptr, 0, false},
      {"Pictora Author redlining lock file\nsmith 3/4/26 09:05:03\n", 0, nullptr, nullptr, 0, false},
      {"Pictora Author redlining lock file\nsmith 3/4/26 09:05:03 12\n", 1, "smith", "3/4/26", 12,
       false},
      // A blank in the user name: date, time and pid are the last three.
      {"Pictora Author redlining lock file\nJohn Smith 3/4/26 09:05:03 4711\nbox 99\n", 1,
       "John Smith", "3/4/26", 4711, true},
      {"Pictora Author redlining lock file\r\nsmith 3/4/26 09:05:03 12\r\n", 1, "smith", "3/4/26",
       12, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    WriteText(lock_, c.text);
    RedlineLockInfo* info = nullptr;
    EXPECT_EQ(AP_ReadLockFile(drawing_.c_str(), &info), c.result);
    ASSERT_EQ(info != nullptr, c.user != nullptr);
    if (info) {
      EXPECT_STREQ(info->user, c.user);
      EXPECT_STREQ(info->date, c.date);
      EXPECT_EQ(info->processId, c.pid);
      EXPECT_EQ(info->host != nullptr, c.host);
      EXPECT_EQ(info->lockPath, lock_);
    }
    AP_FreeLockInfo(&info);
  }
  // No lock: free. A link in the lock's place is not followed: invalid.
  std::remove(lock_.c_str());
  RedlineLockInfo* info = nullptr;
  EXPECT_EQ(AP_ReadLockFile(drawing_.c_str(), &info), 1);
  EXPECT_EQ(info, nullptr);
  WriteText(dir_ + "/elsewhere", std::string(kHeader) + "smith 3/4/26 09:05:03 12\n");
  ASSERT_EQ(symlink((dir_ + "/elsewhere").c_str(), lock_.c_str()), 0);
  EXPECT_EQ(AP_ReadLockFile(drawing_.c_str(), &info), 0);
  EXPECT_EQ(AP_CreateLockFile(nullptr, drawing_.c_str()), 0);
  EXPECT_EQ(ReadText(dir_ + "/elsewhere"), std::string(kHeader) + "smith 3/4/26 09:05:03 12\n");
}

// Two processes released by one write race for the lock, 300 times; every
// other round a stale lock lies there first. Exactly one wins each time,
// and while both still run the lock file is the winner's.
TEST_F(LockTest, OneOfTwoProcessesWinsAndKeepsItsLock) {
  char exe[4096];
  const ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
  ASSERT_GT(n, 0);
  exe[n] = '\0';
  const pid_t dead = DeadPid();
  ASSERT_GT(dead, 0);
  int start[2], result[2], next[2][2];
  ASSERT_EQ(pipe(start), 0);
  ASSERT_EQ(pipe(result), 0);
  ASSERT_EQ(pipe(next[0]), 0);
  ASSERT_EQ(pipe(next[1]), 0);
  pid_t children[2] = {0, 0};
  for (int c = 0; c < 2; ++c) {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) env.emplace_back(*e);
    env.push_back("PW_LOCK_RACE_FD=" + std::to_string(start[0]));
    env.push_back("PW_LOCK_RACE_RESULT=" + std::to_string(result[1]));
    env.push_back("PW_LOCK_RACE_NEXT=" + std::to_string(next[c][0]));
    env.push_back("PW_LOCK_RACE_PATH=" + drawing_);
    std::vector<char*> envp;
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    char* argv[] = {exe, nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    for (int fd : {start[1], result[0], next[0][1], next[1][1], next[1 - c][0]})
      posix_spawn_file_actions_addclose(&actions, fd);
    ASSERT_EQ(posix_spawn(&children[c], exe, &actions, nullptr, argv, envp.data()), 0);
    posix_spawn_file_actions_destroy(&actions);
  }
  for (int fd : {start[0], result[1], next[0][0], next[1][0]}) close(fd);
  int rounds = 0;
  for (int round = 0; round < 300; ++round) {
    SCOPED_TRACE(round);
    std::remove(lock_.c_str());
    if (round % 2) {
      WriteText(lock_, std::string(kHeader) + "ghost 1/1/26 00:00:01 " + std::to_string(dead) +
                           "\n" + Host() + " 1\n");
    }
    // One write releases both.
    ASSERT_EQ(write(start[1], "go", 2), 2);
    std::string answers;
    char buffer[2];
    ssize_t got;
    while (answers.size() < 2 && (got = read(result[0], buffer, sizeof buffer)) > 0)
      answers.append(buffer, static_cast<size_t>(got));
    ASSERT_EQ(answers.size(), 2u);
    EXPECT_EQ(std::count(answers.begin(), answers.end(), 'W'), 1) << answers;
    RedlineLockInfo* info = nullptr;
    EXPECT_EQ(AP_ReadLockFile(drawing_.c_str(), &info), 1);
    const pid_t holder = info ? info->processId : 0;
    AP_FreeLockInfo(&info);
    EXPECT_TRUE(holder == children[0] || holder == children[1]) << holder;
    ASSERT_EQ(write(next[0][1], "n", 1), 1);
    ASSERT_EQ(write(next[1][1], "n", 1), 1);
    ++rounds;
  }
  for (int fd : {start[1], result[0], next[0][1], next[1][1]}) close(fd);
  for (pid_t child : children) {
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  EXPECT_EQ(rounds, 300);
}

// Locks of other hosts, locks of two lines and live locks are never taken
// over, even when their process id is not running here.
TEST_F(LockTest, OnlyStaleLocksOfThisHostAreTakenOver) {
  const std::string dead = std::to_string(DeadPid());
  const std::string live = std::to_string(getppid());
  const std::string kept[] = {
      std::string(kHeader) + "far 1/1/26 00:00:01 " + dead + "\nother-host.example 1\n",
      std::string(kHeader) + "old 1/1/26 00:00:01 " + dead + "\n",
      std::string(kHeader) + "live 1/1/26 00:00:01 " + live + "\n" + Host() + " " +
          [] {
            // The parent's own start time makes its lock live.
            std::string stat = ReadText("/proc/" + std::to_string(getppid()) + "/stat");
            std::istringstream in(stat.substr(stat.rfind(')') + 2));
            std::string field;
            for (int i = 0; i < 20; ++i) in >> field;
            return field;
          }() + "\n",
  };
  for (const std::string& text : kept) {
    SCOPED_TRACE(text);
    WriteText(lock_, text);
    RedlineLockInfo* info = nullptr;
    ASSERT_EQ(AP_ReadLockFile(drawing_.c_str(), &info), 1);
    EXPECT_EQ(AP_IsStaleLock(info), 0);
    EXPECT_EQ(AP_IsOwnLock(info), 0);
    AP_FreeLockInfo(&info);
    EXPECT_EQ(AP_CreateLockFile(nullptr, drawing_.c_str()), 0);
    EXPECT_EQ(ReadText(lock_), text);
    // Nor does a release remove what is not ours.
    AP_ReleaseLockFile(nullptr, drawing_.c_str());
    EXPECT_EQ(ReadText(lock_), text);
  }
  // A stale lock of this host is replaced by ours.
  WriteText(lock_, std::string(kHeader) + "ghost 1/1/26 00:00:01 " + dead + "\n" + Host() + " 1\n");
  EXPECT_EQ(AP_CreateLockFile(nullptr, drawing_.c_str()), 1);
  RedlineLockInfo* info = nullptr;
  ASSERT_EQ(AP_ReadLockFile(drawing_.c_str(), &info), 1);
  EXPECT_EQ(AP_IsOwnLock(info), 1);
  AP_FreeLockInfo(&info);
}

// The window's lock: created readable by all whatever the umask, a second
// lock releases the first, and release removes only our own lock but
// forgets any.
TEST_F(LockTest, WindowsHoldAndReleaseTheirOwnLocks) {
  ASSERT_EQ(OB_CreateApplication(15), 0);
  WSYS_GetHookTable()->InitWindowData = [](AP_WindowData*, void*) { return 1; };
  OB_Window* window = nullptr;
  ASSERT_EQ(OB_CreateWindow(&window), 0);
  ASSERT_EQ(AP_CreateWindowData(window, nullptr), 1);
  AP_WindowData* data = AP_GetWindowData(window);
  const mode_t mask = umask(077);
  EXPECT_EQ(AP_CreateLockFile(window, drawing_.c_str()), 1);
  umask(mask);
  EXPECT_EQ(data->LockPath, lock_);
  struct stat st {};
  ASSERT_EQ(stat(lock_.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0644u);
  const std::string text = ReadText(lock_);
  EXPECT_EQ(text.rfind(kHeader, 0), 0u);
  EXPECT_NE(text.find(" " + std::to_string(getpid()) + "\n" + Host() + " "), std::string::npos);
  // Taken again, even by its own window: refused, the lock unchanged.
  EXPECT_EQ(AP_CreateLockFile(window, drawing_.c_str()), 0);
  EXPECT_EQ(ReadText(lock_), text);
  // A second drawing's lock releases the first.
  const std::string second = dir_ + "/b";
  EXPECT_EQ(AP_CreateLockFile(window, second.c_str()), 1);
  EXPECT_FALSE(fs::exists(lock_));
  EXPECT_EQ(data->LockPath, dir_ + "/b.LCK");
  AP_ReleaseLockFile(window, data->LockPath);
  EXPECT_FALSE(fs::exists(dir_ + "/b.LCK"));
  EXPECT_STREQ(data->LockPath, "");
  // Our pid on another host is not ours: it stays, the window forgets it.
  const std::string foreign = std::string(kHeader) + "smith 1/1/26 00:00:01 " +
                              std::to_string(getpid()) + "\nother-host.example 1\n";
  WriteText(lock_, foreign);
  std::snprintf(data->LockPath, sizeof data->LockPath, "%s", lock_.c_str());
  AP_ReleaseLockFile(window, drawing_.c_str());
  EXPECT_EQ(ReadText(lock_), foreign);
  EXPECT_STREQ(data->LockPath, "");
  AP_DestroyWindowData(window);
  WSYS_ClearHookTable();
  OB_DestroyApplication();
}

// Another user (the tests run as root in CI, so the child drops to
// nobody): sees who holds our lock, cannot create one in a folder it may
// not write (and leaves nothing there), and cannot release ours.
TEST_F(LockTest, AnotherUserReadsButNeitherTakesNorRemoves) {
  ASSERT_EQ(AP_CreateLockFile(nullptr, drawing_.c_str()), 1);
  const std::string text = ReadText(lock_);
  // Root drops to nobody below; any other user meets a folder it may not
  // write.
  ASSERT_EQ(chmod(dir_.c_str(), geteuid() == 0 ? 0755 : 0555), 0);
  const std::string other = dir_ + "/other.cgm";
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(10);
    int failures = 0;
    RedlineLockInfo* info = nullptr;
    if (AP_ReadLockFile(drawing_.c_str(), &info) != 1 || !info) failures |= 1;
    AP_FreeLockInfo(&info);
    if (AP_CreateLockFile(nullptr, other.c_str()) != 0) failures |= 2;
    if (access((dir_ + "/other.LCK").c_str(), F_OK) == 0) failures |= 4;
    AP_ReleaseLockFile(nullptr, drawing_.c_str());
    if (access(lock_.c_str(), F_OK) != 0) failures |= 8;
    _exit(failures);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(ReadText(lock_), text);
  AP_ReleaseLockFile(nullptr, drawing_.c_str());
  EXPECT_FALSE(fs::exists(lock_));
}

}  // namespace
