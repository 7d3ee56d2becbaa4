// Whole runs of the built sceneexport program and the independent FBX readers on what it wrote.
#pragma once

#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "sceneexport/fbxmeshes.h"

namespace scenetest {

struct RunResult {
  int status = -1;     // exit status, -1 when the command did not exit normally
  std::string output;  // standard output
};

inline std::string Quote(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

inline RunResult Run(const std::string& command) {
  RunResult r;
  FILE* p = ::popen(command.c_str(), "r");
  if (!p) return r;
  std::array<char, 65536> buf;
  size_t n;
  while ((n = std::fread(buf.data(), 1, buf.size(), p)) > 0) r.output.append(buf.data(), n);
  const int st = ::pclose(p);
  r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  return r;
}

inline std::string Fixture(const std::string& name) { return std::string(VARNOX_FIXTURES) + "/sceneexport/" + name; }

// Runs sceneexport with the arguments; log empty: SCENEEXPORT_CONVERT_LOG unset. Standard error goes to errPath.
inline RunResult RunSceneExport(const std::vector<std::string>& args, const std::string& log,
                                const std::string& errPath = "/dev/null") {
  std::string command =
      log.empty() ? "env -u SCENEEXPORT_CONVERT_LOG " : "env SCENEEXPORT_CONVERT_LOG=" + Quote(log) + " ";
  command += Quote(std::string(VARNOX_BIN_DIR) + "/sceneexport");
  for (const std::string& a : args) command += " " + Quote(a);
  return Run(command + " 2>" + Quote(errPath));
}

inline std::string Tool(const std::string& name) {
  return "python3 " + Quote(std::string(VARNOX_TOOLS) + "/fbx-check/" + name);
}

// Runs one fbx-check tool on every file, eight at a time; tool's output of file f goes to f + suffix.
inline void ForEachFile(const std::string& toolAndOptions, const std::vector<std::string>& files,
                        const std::string& suffix) {
  std::string list;
  for (const std::string& f : files) list += f + "\n";
  Run("printf '%s' " + Quote(list) + " | xargs -d '\\n' -P 8 -n 1 sh -c " +
      Quote(toolAndOptions + " \"$1\" > \"$1" + suffix + "\" 2>&1") + " _");
}

inline nlohmann::json ParseJson(const std::string& text) {
  nlohmann::json j = nlohmann::json::parse(text, nullptr, false);
  return j.is_discarded() ? nlohmann::json() : j;
}

inline nlohmann::json Summary(const std::string& fbx) {
  return ParseJson(Run(Tool("fbx-summary") + " --json " + Quote(fbx)).output);
}

// The summaries of several files, made side by side.
inline std::vector<nlohmann::json> Summaries(const std::vector<std::string>& files);

// The numbers of the first array named key in fbxdump's full tree (for example "Vertices").
inline std::vector<double> FirstArray(const std::string& dump, const std::string& key) {
  const size_t at = dump.find(key + ": ");
  std::vector<double> values;
  if (at == std::string::npos) return values;
  const size_t open = dump.find('[', at), close = dump.find(']', at);
  std::string list = dump.substr(open + 1, close - open - 1);
  for (char& c : list) c = c == ',' ? ' ' : c;
  std::istringstream in(list);
  for (double v; in >> v;) values.push_back(v);
  return values;
}

inline std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

inline std::vector<nlohmann::json> Summaries(const std::vector<std::string>& files) {
  ForEachFile(Tool("fbx-summary") + " --json", files, ".json");
  std::vector<nlohmann::json> result;
  for (const std::string& f : files) result.push_back(ParseJson(ReadText(f + ".json")));
  return result;
}

inline std::vector<std::string> ModelNames(const nlohmann::json& summary) {
  std::vector<std::string> names;
  for (const auto& m : summary["models"]) names.push_back(m["name"].get<std::string>());
  return names;
}

// The shape check of every node of the FBX file (fbxdump's full tree), its kinds told by the
// element tags of the primitive XML files of `folder` (a file: that file alone). One line per node
// with a fault; empty when every node passes.
inline std::string ShapeFaultsOfRun(const std::string& fbx, const std::string& folder) {
  std::map<std::string, std::string> tags;
  std::vector<std::filesystem::path> files;
  if (std::filesystem::is_directory(folder)) {
    for (const auto& entry : std::filesystem::directory_iterator(folder))
      if (entry.path().extension() == ".xml") files.push_back(entry.path());
  } else {
    files.push_back(folder);
  }
  for (const auto& file : files)
    for (const auto& [name, tag] : ElementTags(ReadText(file.string()))) tags[name] = tag;
  const std::string dump = Run(Tool("fbxdump.py") + " --full " + Quote(fbx)).output;
  const std::map<std::string, FileMesh> meshes = MeshesOfDump(dump);
  if (meshes.empty()) return dump.find("Model: ") == std::string::npos ? "" : "no mesh read from the file\n";
  return ShapeFaultsOfNodes(meshes, tags);
}

}  // namespace scenetest
