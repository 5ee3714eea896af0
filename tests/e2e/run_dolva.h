// Runs the built dolva binary on an input data file in a scratch folder and
// collects its two output files and its screen.
#pragma once

#include <string>

namespace dolva::e2e {

struct RunResult {
  int exitStatus = -1;
  std::string longOut;
  std::string condensed;
  std::string screen;
  std::string inputAfter;  // the input data file as the run left it
};

// Copies input to a fresh scratch folder as the given name and runs
// dolva <name> out.lis out.con there with stdin from /dev/null.
// extraArgs replace the three default arguments when not empty.
RunResult RunDolva(const std::string& inputPath, const std::string& caseName,
                   const std::string& extraArgs = "", const std::string& stdinText = "");

std::string ReadFile(const std::string& path);
std::string SourceDir();
std::string SharedDir();

// Compares two texts line by line; on a difference returns a message with
// the first differing line of each, else an empty string.
std::string FirstDifference(const std::string& expected, const std::string& actual);

}  // namespace dolva::e2e
