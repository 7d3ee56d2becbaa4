#pragma once
// Whole runs of the built bimexport program and what the tests read back from them: the exit
// code, the files it left, its IFC file as instances (one per line, since the writer never
// wraps), and the reports of the independent checker (ifc-check) and web-ifc dump (ifc-dump).
//
// Every run starts from a clean environment for the program: no CVN_IFC_* variable, and a
// user configuration folder of its own (XDG_CONFIG_HOME) that holds no Varnox.ini.

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "fixtures/scopedenv.h"

extern char** environ;

namespace bimexporttest {

namespace fs = std::filesystem;
using EnvList = std::vector<std::pair<std::string, std::string>>;

struct ProgramRun {
  int exitCode = -1;
  std::string output;  // standard output and error
};

inline std::string ReadText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

inline std::vector<std::string> ReadLines(const fs::path& path) {
  std::vector<std::string> lines;
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Runs the program with the arguments in the folder, with the environment described above
// plus env; collects standard output and error.
inline ProgramRun RunProgram(const std::vector<std::string>& args, const fs::path& folder, const EnvList& env = {},
                             const fs::path& configHome = {}) {
  std::vector<std::string> environment;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string entry = *e;
    if (entry.rfind("CVN_IFC_", 0) == 0 || entry.rfind("XDG_CONFIG_HOME=", 0) == 0) continue;
    environment.push_back(entry);
  }
  environment.push_back("XDG_CONFIG_HOME=" + (configHome.empty() ? (folder / ".config") : configHome).string());
  for (const auto& [name, value] : env) environment.push_back(name + "=" + value);

  std::vector<char*> argv, envp;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  for (const std::string& e : environment) envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);

  ProgramRun run;
  int fds[2];
  if (pipe(fds) != 0) return run;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
  posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, fds[1], STDERR_FILENO);
  posix_spawn_file_actions_addclose(&actions, fds[0]);
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  close(fds[1]);
  if (spawned == 0) {
    char buffer[65536];
    ssize_t n;
    while ((n = read(fds[0], buffer, sizeof buffer)) > 0) run.output.append(buffer, static_cast<size_t>(n));
    int status = 0;
    if (waitpid(pid, &status, 0) == pid && WIFEXITED(status)) run.exitCode = WEXITSTATUS(status);
  }
  close(fds[0]);
  return run;
}

inline std::string Program() { return std::string(VARNOX_BIN_DIR) + "/bimexport"; }

// The model library variables naming the files shipped in config/, so that a run does not
// depend on where the build folder is (the default path is relative to the program).
inline EnvList ShippedModelLibrary() {
  const std::string config = std::string(VARNOX_SOURCE_ROOT) + "/config/";
  return {{"CVN_IFC_PIPE_MODEL_LIBRARY", config + "PipeModelLibrary.ini"},
          {"CVN_IFC_DUCT_MODEL_LIBRARY", config + "DuctModelLibrary.ini"}};
}
inline std::string Fixture(const std::string& name) { return std::string(VARNOX_FIXTURES) + "/bimexport/" + name; }

// Runs bimexport on a fixture of tests/fixtures/bimexport with an output in the folder.
inline ProgramRun Convert(const std::string& fixture, const fs::path& folder, const std::string& output,
                          const EnvList& env = {}) {
  return RunProgram({Program(), Fixture(fixture), output}, folder, env);
}

// ifc-check's JSON report; exit code 0 means no finding.
inline ProgramRun Check(const fs::path& file) {
  return RunProgram({std::string(VARNOX_TOOLS) + "/ifc-check/ifc-check", "--json", file.string()}, file.parent_path());
}

// ifc-dump's JSON report: schema, entity counts and per product its name, triangles and box.
// The report goes through a file beside the IFC file: node cuts a long report through a pipe
// short at its exit (names of 10,000 characters).
inline nlohmann::json Dump(const fs::path& file) {
  const fs::path report = file.string() + ".dump.json";
  const ProgramRun run = RunProgram({"/bin/sh", "-c", "exec \"$0\" \"$1\" --json > \"$2\"",
                                     std::string(VARNOX_TOOLS) + "/ifc-check/ifc-dump", file.string(), report.string()},
                                    file.parent_path());
  if (run.exitCode != 0) return nlohmann::json();
  return nlohmann::json::parse(ReadText(report), nullptr, false);
}

// One instance of the data section: its entity name and its top-level attribute texts.
struct Instance {
  std::string entity;
  std::vector<std::string> args;
};

// Splits "a,'b,c',(d,e),F(g)" at its top-level commas; quotes and brackets kept in the parts.
inline std::vector<std::string> SplitArguments(const std::string& text) {
  std::vector<std::string> parts(1);
  int depth = 0;
  bool quoted = false;
  for (char c : text) {
    if (quoted) {
      quoted = c != '\'';  // a doubled quote closes and reopens: the text stays whole
    } else if (c == '\'') {
      quoted = true;
    } else if (c == '(') {
      ++depth;
    } else if (c == ')') {
      --depth;
    } else if (c == ',' && depth == 0) {
      parts.emplace_back();
      continue;
    }
    parts.back() += c;
  }
  return parts;
}

// The instance numbers that an attribute text names ("#12" or "(#1,#2)").
inline std::vector<int> References(const std::string& text) {
  std::vector<int> ids;
  for (size_t i = text.find('#'); i != std::string::npos; i = text.find('#', i + 1)) {
    ids.push_back(std::atoi(text.c_str() + i + 1));
  }
  return ids;
}

// The instances of an IFC file written one per line.
class IfcFile {
public:
  explicit IfcFile(const fs::path& path) {
    for (const std::string& line : ReadLines(path)) {
      if (line.size() < 4 || line[0] != '#') continue;
      const size_t eq = line.find('=');
      const size_t open = line.find('(', eq);
      if (eq == std::string::npos || open == std::string::npos || line.size() < open + 3) continue;
      Instance instance;
      instance.entity = line.substr(eq + 1, open - eq - 1);
      instance.args = SplitArguments(line.substr(open + 1, line.size() - open - 3));  // drop ");"
      const int id = std::atoi(line.c_str() + 1);
      m_order.push_back(id);
      m_instances[id] = std::move(instance);
    }
  }
  const Instance& At(int id) const { return m_instances.at(id); }
  bool Has(int id) const { return m_instances.count(id) != 0; }
  // Ids of the instances of an entity (upper case, "IFCBEAM"), in file order.
  std::vector<int> Of(const std::string& entity) const {
    std::vector<int> ids;
    for (int id : m_order) {
      if (m_instances.at(id).entity == entity) ids.push_back(id);
    }
    return ids;
  }
  size_t Count(const std::string& entity) const { return Of(entity).size(); }
  // Attribute i of the instance as a string value without quotes.
  std::string Text(int id, size_t i) const {
    const std::string& a = At(id).args.at(i);
    return a.size() >= 2 && a.front() == '\'' ? a.substr(1, a.size() - 2) : a;
  }
  // The instance whose entity is given and whose attribute i is the text 'value'.
  int FindByText(const std::string& entity, size_t i, const std::string& value) const {
    for (int id : Of(entity)) {
      if (Text(id, i) == value) return id;
    }
    return 0;
  }
  const std::vector<int>& Order() const { return m_order; }

private:
  std::map<int, Instance> m_instances;
  std::vector<int> m_order;
};

}  // namespace bimexporttest
