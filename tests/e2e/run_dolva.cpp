#include "e2e/run_dolva.h"

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace dolva::e2e {

namespace fs = std::filesystem;

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

std::string SourceDir() { return DOLVA_SOURCE_DIR; }

std::string SharedDir() { return (fs::path(DOLVA_SOURCE_DIR) / ".." / "shared").string(); }

RunResult RunDolva(const std::string& inputPath, const std::string& caseName,
                   const std::string& extraArgs, const std::string& stdinText) {
  fs::path dir = fs::temp_directory_path() / ("dolva_e2e_" + std::to_string(::getpid())) / caseName;
  fs::remove_all(dir);
  fs::create_directories(dir);
  if (!inputPath.empty()) fs::copy_file(inputPath, dir / "input.dat");
  std::string stdinFile = "/dev/null";
  if (!stdinText.empty()) {
    std::ofstream(dir / "stdin.txt") << stdinText;
    stdinFile = (dir / "stdin.txt").string();
  }
  std::string args = extraArgs.empty() ? "input.dat out.lis out.con" : extraArgs;
  std::string cmd = "cd '" + dir.string() + "' && timeout 300 '" + std::string(DOLVA_BINARY) +
                    "' " + args + " < '" + stdinFile + "' > screen.txt 2>&1";
  int raw = std::system(cmd.c_str());
  RunResult r;
  r.exitStatus = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  r.longOut = ReadFile((dir / "out.lis").string());
  r.condensed = ReadFile((dir / "out.con").string());
  r.screen = ReadFile((dir / "screen.txt").string());
  r.inputAfter = ReadFile((dir / "input.dat").string());
  std::error_code ignored;
  fs::remove_all(dir, ignored);
  fs::remove(dir.parent_path(), ignored);  // only when no other case is left in it
  return r;
}

std::string FirstDifference(const std::string& expected, const std::string& actual) {
  std::istringstream e(expected), a(actual);
  std::string le, la;
  int n = 0;
  while (true) {
    ++n;
    bool ge = static_cast<bool>(std::getline(e, le));
    bool ga = static_cast<bool>(std::getline(a, la));
    if (!ge && !ga) return "";
    if (!ge) le = "<end of file>";
    if (!ga) la = "<end of file>";
    if (le != la || !ge || !ga)
      return "line " + std::to_string(n) + "\n  expected: [" + le + "]\n  actual:   [" + la + "]";
  }
}

}  // namespace dolva::e2e
