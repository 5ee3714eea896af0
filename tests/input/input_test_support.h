// Destinations that collect the text in memory, and a job read from text.
#pragma once

#include <string>
#include <vector>

#include "input/input_file.h"
#include "input/input_phase.h"
#include "input/job_state.h"
#include "report/destinations.h"

namespace dolva::testing_support {

// The lines a sink holds, without their line ends.
inline std::vector<std::string> LinesOf(const StringSink& sink) {
  std::vector<std::string> lines;
  std::string current;
  for (char c : sink.Text()) {
    if (c == '\n') {
      lines.push_back(current);
      current.clear();
    } else {
      current.push_back(c);
    }
  }
  if (!current.empty()) lines.push_back(current);
  return lines;
}

inline bool Contains(const StringSink& sink, const std::string& text) {
  return sink.Text().find(text) != std::string::npos;
}

struct CollectingDestinations {
  StringSink longOut;
  StringSink condensed;
  StringSink screen{true};
  NoKeyboard keyboard;
  Destinations out{longOut, condensed, screen, keyboard};
};

// A job state and three collecting destinations; Run reads a job from text.
struct PhaseFixture {
  CollectingDestinations sinks;
  Destinations& out = sinks.out;
  InputFile in;
  JobState job;

  InputOutcome RunJob(const std::string& text) {
    in.OpenText(text);
    return RunInputPhase(job, out, in);
  }
  // Another pass over the same (rewound) file.
  InputOutcome RunAgain() { return RunInputPhase(job, out, in); }
};

// Twelve sin^2(theta) values without higher orders among them.
inline const char* const kTwelveLines =
    "0.02110\n0.03050\n0.04520\n0.05730\n0.06180\n0.07390\n"
    "0.08840\n0.09960\n0.10570\n0.12020\n0.13550\n0.14210\n";

inline std::string Job(const std::string& card, const std::string& lines = kTwelveLines) {
  return " Test pattern\n" + lines + "\n" + card + "\n";
}

}  // namespace dolva::testing_support
