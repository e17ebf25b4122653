// SPDX-License-Identifier: MIT
#include "cli/cleanup.h"

#include <signal.h>
#include <unistd.h>

#include <array>
#include <cstring>

#include "common/file_replace.h"

namespace tovarel::cli {

namespace {

constexpr std::size_t kSlotSize = 4096;

// Read by the signal handler: a slot is in use when its first byte is not 0. Changes are made
// with the handled signals blocked, so the handler never sees half a path.
std::array<std::array<char, kSlotSize>, kMaxCleanupPaths> g_paths{};
volatile sig_atomic_t g_child = 0;

constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};

// Only async-signal-safe calls: kill, unlink, signal, raise.
extern "C" void OnSignal(int sig) {
  const pid_t child = static_cast<pid_t>(g_child);
  if (child > 0) kill(child, SIGTERM);
  for (const auto& slot : g_paths) {
    if (slot[0] != '\0') unlink(slot.data());
  }
  signal(sig, SIG_DFL);
  raise(sig);
}

}  // namespace

SignalsBlocked::SignalsBlocked() {
  sigset_t set;
  sigemptyset(&set);
  for (int s : kSignals) sigaddset(&set, s);
  sigprocmask(SIG_BLOCK, &set, &old_);
}

SignalsBlocked::~SignalsBlocked() { sigprocmask(SIG_SETMASK, &old_, nullptr); }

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
  const SignalsBlocked blocked;
  for (auto& slot : g_paths) {
    if (slot[0] == '\0') {
      std::memcpy(slot.data(), path.c_str(), path.size() + 1);
      return true;
    }
  }
  return false;
}

void UnregisterCleanupPath(const std::string& path) {
  const SignalsBlocked blocked;
  for (auto& slot : g_paths) {
    if (slot[0] != '\0' && path == slot.data()) {
      slot[0] = '\0';
      return;
    }
  }
}

void RegisterChild(pid_t pid) {
  const SignalsBlocked blocked;
  g_child = static_cast<sig_atomic_t>(pid);
}

}  // namespace tovarel::cli
