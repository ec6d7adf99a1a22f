// A program for the desktop to start: a shell script that writes the arguments it was started
// with, its own path first, one per line into a log, so a test sees what the desktop ran.
#pragma once

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

#include "support/MainLoopWait.h"

namespace orlith::testing {

inline std::filesystem::path makeRecordingProgram(const std::filesystem::path& program,
                                                  const std::filesystem::path& log) {
  std::filesystem::create_directories(program.parent_path());
  std::string quotedLog = "'";
  for (char c : log.string())
    quotedLog += c == '\'' ? std::string("'\\''") : std::string(1, c);
  quotedLog += "'";
  std::ofstream(program) << "#!/bin/sh\nprintf '%s\\n' \"$0\" \"$@\" > " << quotedLog << ".part\n"
                         << "mv " << quotedLog << ".part " << quotedLog << "\n";
  std::filesystem::permissions(program, std::filesystem::perms::owner_all);
  return program;
}

// The log once the program has run, waiting at most `timeout`.
inline std::optional<std::string> waitForRecord(const std::filesystem::path& log,
                                                std::chrono::milliseconds timeout) {
  std::optional<std::string> record;
  // The program moves the whole log in place, so a log that is there is complete.
  spinUntil(
      [&] {
        std::ifstream in{log};
        if (!in)
          return false;
        std::ostringstream text;
        text << in.rdbuf();
        record = text.str();
        return true;
      },
      timeout);
  return record;
}

}  // namespace orlith::testing
