// SPDX-License-Identifier: MIT
#include "cli/dump_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <shared_mutex>

#include "cli/cleanup.h"
#include "dump/dump_program.h"

extern char** environ;

namespace tovarel::cli {

namespace {

constexpr std::size_t kMaxErrorBytes = kDumpErrorBytes;

class Pipe {
 public:
  Pipe() {
    if (::pipe2(fds_, O_CLOEXEC) != 0) fds_[0] = fds_[1] = -1;
  }
  ~Pipe() {
    CloseRead();
    CloseWrite();
  }
  Pipe(const Pipe&) = delete;
  Pipe& operator=(const Pipe&) = delete;
  bool ok() const { return fds_[0] >= 0; }
  int read() const { return fds_[0]; }
  int write() const { return fds_[1]; }
  void CloseRead() { Close(fds_[0]); }
  void CloseWrite() { Close(fds_[1]); }

 private:
  static void Close(int& fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
  }
  int fds_[2];
};

class SpawnActions {
 public:
  SpawnActions() { ok_ = posix_spawn_file_actions_init(&actions_) == 0; }
  ~SpawnActions() {
    if (ok_) posix_spawn_file_actions_destroy(&actions_);
  }
  SpawnActions(const SpawnActions&) = delete;
  SpawnActions& operator=(const SpawnActions&) = delete;
  bool Add(const Pipe& out, const Pipe& err) {
    return ok_ && posix_spawn_file_actions_addopen(&actions_, 0, "/dev/null", O_RDONLY, 0) == 0 &&
           posix_spawn_file_actions_adddup2(&actions_, out.write(), 1) == 0 &&
           posix_spawn_file_actions_adddup2(&actions_, err.write(), 2) == 0;
  }
  const posix_spawn_file_actions_t* get() const { return &actions_; }

 private:
  posix_spawn_file_actions_t actions_;
  bool ok_ = false;
};

}  // namespace

DumpProcessResult RunDumpProcess(const std::string& program, const std::vector<std::string>& args,
                                 std::chrono::milliseconds timeLimit,
                                 const std::function<void(std::string_view)>& onOutput) {
  DumpProcessResult result;
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);

  Pipe out;
  Pipe err;
  SpawnActions actions;
  if (!out.ok() || !err.ok() || !actions.Add(out, err)) {
    result.startError = errno;
    return result;
  }
  // The program starts with no signal held back, whatever this process holds at the moment.
  posix_spawnattr_t attributes;
  if (posix_spawnattr_init(&attributes) != 0) {
    result.startError = errno;
    return result;
  }
  sigset_t none;
  sigemptyset(&none);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK);
  pid_t pid = 0;
  int spawned = 0;
  {
    // A signal now finds the program registered, or not started: this thread's handler waits,
    // and a thread that takes the signals itself waits for the lock.
    const std::shared_lock starting(SpawnLock());
    const SignalsBlocked blocked;
    spawned = posix_spawn(&pid, program.c_str(), actions.get(), &attributes, argv.data(), environ);
    if (spawned == 0) RegisterChild(pid);
  }
  posix_spawnattr_destroy(&attributes);
  if (spawned != 0) {
    result.startError = spawned;
    return result;
  }
  out.CloseWrite();
  err.CloseWrite();

  const auto deadline = std::chrono::steady_clock::now() + timeLimit;
  bool timedOut = false;
  char buffer[64 * 1024];
  pollfd fds[2] = {{out.read(), POLLIN, 0}, {err.read(), POLLIN, 0}};
  while (fds[0].fd >= 0 || fds[1].fd >= 0) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      timedOut = true;
      break;
    }
    const int ready = ::poll(fds, 2, static_cast<int>(std::min<long long>(left.count(), 1000)));
    if (ready < 0 && errno != EINTR) break;
    for (pollfd& p : fds) {
      if (p.fd < 0 || p.revents == 0) continue;
      const ssize_t got = ::read(p.fd, buffer, sizeof buffer);
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) {
        p.fd = -1;  // end of the stream (or a read error: nothing more comes)
        continue;
      }
      const std::string_view piece(buffer, static_cast<std::size_t>(got));
      if (&p == &fds[0]) {
        onOutput(piece);
      } else if (result.errors.size() < kMaxErrorBytes) {
        result.errors.append(piece.substr(0, kMaxErrorBytes - result.errors.size()));
      }
    }
  }
  // A program that closed its output may still run: it gets the rest of the time limit.
  int status = 0;
  pid_t waited = 0;
  // A program that has closed its output is nearly always ending: look again soon, then less
  // and less often.
  useconds_t pause = 50;
  while (!timedOut) {
    {
      // Unregistered before it is reaped: the handler, which may run in another thread,
      // never signals a process id that the system has given to another process.
      siginfo_t info{};
      const int looked =
          ::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT);
      if (looked == 0 && info.si_pid == pid) {
        UnregisterChild(pid);
        waited = ::waitpid(pid, &status, 0);
      } else {
        waited = looked == 0 ? 0 : -1;
      }
    }
    if (waited != 0 && !(waited == -1 && errno == EINTR)) break;
    if (std::chrono::steady_clock::now() >= deadline) {
      timedOut = true;
      break;
    }
    ::usleep(pause);
    pause = std::min<useconds_t>(pause * 2, 10000);
  }
  if (timedOut) {
    ::kill(pid, SIGKILL);
    siginfo_t info{};
    while (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT) == -1 &&
           errno == EINTR) {
    }
    UnregisterChild(pid);
    do {
      waited = ::waitpid(pid, &status, 0);
    } while (waited == -1 && errno == EINTR);
  }
  UnregisterChild(pid);  // also when waiting failed: the process is not ours to signal any more
  if (timedOut) {
    result.end = DumpEnd::kTimedOut;
  } else if (waited == pid && WIFEXITED(status)) {
    result.end = DumpEnd::kExited;
    result.exitStatus = WEXITSTATUS(status);
  } else if (waited == pid && WIFSIGNALED(status)) {
    result.end = DumpEnd::kSignalled;
    result.signal = WTERMSIG(status);
  } else {
    result.end = DumpEnd::kExited;
  }
  return result;
}

}  // namespace tovarel::cli
