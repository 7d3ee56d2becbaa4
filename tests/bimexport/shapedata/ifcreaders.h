#pragma once
// Runs the independent IFC readers (ifc-check, ifc-dump --json) on a file and hands back their
// JSON reports. The programs are started without a shell, their output read through a pipe.

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

extern char** environ;

namespace ifcreaders {

struct ToolRun {
  int exitCode = -1;
  std::string out;
};

inline ToolRun Run(const std::vector<std::string>& args) {
  ToolRun run;
  int fds[2];
  if (pipe(fds) != 0) return run;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, fds[0]);
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(fds[1]);
  if (spawned == 0) {
    char buffer[65536];
    ssize_t n;
    while ((n = read(fds[0], buffer, sizeof buffer)) > 0) run.out.append(buffer, static_cast<size_t>(n));
    int status = 0;
    if (waitpid(pid, &status, 0) == pid && WIFEXITED(status)) run.exitCode = WEXITSTATUS(status);
  }
  close(fds[0]);
  return run;
}

// ifc-check's JSON report of the file; exit code 0 means no finding.
inline ToolRun Check(const std::string& file) {
  return Run({std::string(VARNOX_TOOLS) + "/ifc-check/ifc-check", "--json", file});
}

// ifc-dump's JSON report: schema, entity counts and per product its triangles and box.
inline ToolRun Dump(const std::string& file) {
  return Run({std::string(VARNOX_TOOLS) + "/ifc-check/ifc-dump", file, "--json"});
}

}  // namespace ifcreaders
