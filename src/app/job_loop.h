// Program entry and the job loop over passes and stages.
#pragma once

#include <string>
#include <vector>

namespace dolva {

// Runs the program with its command-line arguments (without the program
// name); returns the exit status.
int RunProgram(const std::vector<std::string>& args);

}  // namespace dolva
