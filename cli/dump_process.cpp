#include "cli/dump_process.h"

#if defined(_WIN32)

namespace tovarel::cli {
// Starting the dump program from the command-line tool is not built for Windows yet.
DumpProcessResult RunDumpProcess(const std::string&, const std::vector<std::string>&,
                                 const std::string&, const std::string&) {
  return {};
}
}  // namespace tovarel::cli

#else

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>

extern char** environ;

namespace tovarel::cli {

DumpProcessResult RunDumpProcess(const std::string& program, const std::vector<std::string>& args,
                                 const std::string& stdoutPath, const std::string& stderrPath) {
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  if (posix_spawn_file_actions_init(&actions) != 0) return {};
  DumpProcessResult result;
  if (posix_spawn_file_actions_addopen(&actions, 1, stdoutPath.c_str(),
                                       O_WRONLY | O_CREAT | O_TRUNC, 0644) == 0 &&
      posix_spawn_file_actions_addopen(&actions, 2, stderrPath.c_str(),
                                       O_WRONLY | O_CREAT | O_TRUNC, 0644) == 0) {
    pid_t pid = 0;
    if (posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ) == 0) {
      result.started = true;
      int status = 0;
      pid_t waited;
      do {
        waited = waitpid(pid, &status, 0);
      } while (waited == -1 && errno == EINTR);
      if (waited == pid && WIFEXITED(status)) result.exitStatus = WEXITSTATUS(status);
    }
  }
  posix_spawn_file_actions_destroy(&actions);
  return result;
}

}  // namespace tovarel::cli

#endif
