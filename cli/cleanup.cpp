// SPDX-License-Identifier: MIT
#include "cli/cleanup.h"

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cstring>
#include <mutex>
#include <shared_mutex>

#include "common/file_replace.h"

namespace tovarel::cli {

namespace {

constexpr std::size_t kSlotSize = 4096;

// Read by the signal handler, written by any thread. A path slot counts only while its flag is
// set: the path is copied in before the flag is set and the flag cleared before the slot is
// used again, so the handler never reads half a path. Writers take turns through the mutex;
// the handler takes no lock.
std::array<std::array<char, kSlotSize>, kMaxCleanupPaths> g_paths{};
std::array<std::atomic<bool>, kMaxCleanupPaths> g_pathUsed{};
std::array<std::atomic<pid_t>, kMaxCleanupChildren> g_children{};
std::mutex g_slots;
static_assert(std::atomic<bool>::is_always_lock_free && std::atomic<pid_t>::is_always_lock_free,
              "the signal handler reads these without a lock");

constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};

sigset_t HandledSignals() {
  sigset_t set;
  sigemptyset(&set);
  for (int s : kSignals) sigaddset(&set, s);
  return set;
}

// Ends the registered dump programs and removes the registered files. Only async-signal-safe
// calls: kill, unlink, and lock-free atomics.
void EndChildrenRemoveFiles() {
  for (const auto& child : g_children) {
    const pid_t pid = child.load();
    if (pid > 0) kill(pid, SIGTERM);
  }
  for (std::size_t i = 0; i < kMaxCleanupPaths; ++i) {
    if (g_pathUsed[i].load()) unlink(g_paths[i].data());
  }
}

extern "C" void OnSignal(int sig) {
  EndChildrenRemoveFiles();
  signal(sig, SIG_DFL);
  raise(sig);
}

}  // namespace

SignalsBlocked::SignalsBlocked() {
  const sigset_t set = HandledSignals();
  pthread_sigmask(SIG_BLOCK, &set, &old_);
}

SignalsBlocked::~SignalsBlocked() { pthread_sigmask(SIG_SETMASK, &old_, nullptr); }

std::shared_mutex& SpawnLock() {
  static std::shared_mutex lock;
  return lock;
}

sigset_t EndingSignals() { return HandledSignals(); }

void EndBySignal(int sig) {
  struct sigaction now {};
  sigaction(sig, nullptr, &now);
  if (now.sa_handler == SIG_IGN) return;
  {
    const std::unique_lock noneStarting(SpawnLock());
    EndChildrenRemoveFiles();
  }
  signal(sig, SIG_DFL);
  sigset_t one;
  sigemptyset(&one);
  sigaddset(&one, sig);
  pthread_sigmask(SIG_UNBLOCK, &one, nullptr);
  raise(sig);
  _exit(128 + sig);
}

void InstallSignalCleanup() {
  // The scratch files of outputs being written are removed as temporary files are.
  ScratchFile::SetHook([](const std::string& scratch, bool exists) {
    if (exists) {
      RegisterCleanupPath(scratch);
    } else {
      UnregisterCleanupPath(scratch);
    }
  });
  for (int s : kSignals) {
    struct sigaction action {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    for (int other : kSignals) sigaddset(&action.sa_mask, other);
    // An ignored SIGINT or SIGHUP (a background job, nohup) stays ignored.
    struct sigaction old {};
    sigaction(s, nullptr, &old);
    if (old.sa_handler == SIG_IGN) continue;
    sigaction(s, &action, nullptr);
  }
}

bool RegisterCleanupPath(const std::string& path) {
  if (path.empty() || path.size() >= kSlotSize) return false;
  const std::lock_guard lock(g_slots);
  for (std::size_t i = 0; i < kMaxCleanupPaths; ++i) {
    if (!g_pathUsed[i].load()) {
      std::memcpy(g_paths[i].data(), path.c_str(), path.size() + 1);
      g_pathUsed[i].store(true);
      return true;
    }
  }
  return false;
}

void UnregisterCleanupPath(const std::string& path) {
  const std::lock_guard lock(g_slots);
  for (std::size_t i = 0; i < kMaxCleanupPaths; ++i) {
    if (g_pathUsed[i].load() && path == g_paths[i].data()) {
      g_pathUsed[i].store(false);
      return;
    }
  }
}

void RegisterChild(pid_t pid) {
  const std::lock_guard lock(g_slots);
  for (auto& child : g_children) {
    pid_t none = 0;
    if (child.compare_exchange_strong(none, pid)) return;
  }
}

void UnregisterChild(pid_t pid) {
  const std::lock_guard lock(g_slots);
  for (auto& child : g_children) {
    pid_t mine = pid;
    if (child.compare_exchange_strong(mine, 0)) return;
  }
}

}  // namespace tovarel::cli
