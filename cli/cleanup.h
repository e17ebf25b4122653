// SPDX-License-Identifier: MIT
// What tovarel-convert leaves behind when SIGINT, SIGTERM or SIGHUP ends it: nothing. Temporary
// files and the running dump program are registered here while they exist; the signal handler
// removes the files, ends the dump program and then ends this process with the same signal.
#pragma once

#include <signal.h>
#include <sys/types.h>

#include <cstddef>
#include <shared_mutex>
#include <string>

namespace tovarel::cli {

// Installs the handlers (the program's main does this once; tests need not).
void InstallSignalCleanup();

// A path to remove should a signal end the program. At most kMaxCleanupPaths at once;
// paths longer than the slot are not registered (and returned false).
inline constexpr std::size_t kMaxCleanupPaths = 160;
bool RegisterCleanupPath(const std::string& path);
void UnregisterCleanupPath(const std::string& path);

// A running dump program, ended with SIGTERM by the handler, until it is unregistered. At most
// kMaxCleanupChildren at once (one per song converted side by side).
inline constexpr std::size_t kMaxCleanupChildren = 64;
void RegisterChild(pid_t pid);
void UnregisterChild(pid_t pid);

// Held, shared, while a dump program is started and registered; EndBySignal takes it alone,
// so that it never misses a program that has started but is not registered yet.
std::shared_mutex& SpawnLock();
// For a thread that takes the signals itself (sigtimedwait) while others start dump programs:
// does what the handler does (ends the registered programs, removes the registered files),
// then ends this process by `sig`. Nothing where `sig` is ignored.
void EndBySignal(int sig);
// The signals that end the program: SIGINT, SIGTERM and SIGHUP.
sigset_t EndingSignals();

// Holds SIGINT, SIGTERM and SIGHUP back while it lives, so that starting or reaping the dump
// program and registering it happen as one step for the handler.
class SignalsBlocked {
 public:
  SignalsBlocked();
  ~SignalsBlocked();
  SignalsBlocked(const SignalsBlocked&) = delete;
  SignalsBlocked& operator=(const SignalsBlocked&) = delete;

 private:
  sigset_t old_;
};

}  // namespace tovarel::cli
