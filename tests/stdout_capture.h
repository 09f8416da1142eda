// Captures what a call writes to file descriptor 1, through stdio or not.
// stdout is flushed before the descriptor is redirected and again before it
// is restored, so buffered text lands on the side it was written on.
#pragma once

#include <unistd.h>

#include <cstdio>
#include <string>

namespace vestral_test {

template <class Fn>
std::string captureStdout(Fn &&fn) {
  std::fflush(stdout);
  std::FILE *sink = std::tmpfile();
  if (sink == nullptr) return "<tmpfile failed>";
  const int saved = dup(1);
  dup2(fileno(sink), 1);
  fn();
  std::fflush(stdout);
  dup2(saved, 1);
  close(saved);
  std::string text;
  std::rewind(sink);
  char chunk[4096];
  std::size_t got;
  while ((got = std::fread(chunk, 1, sizeof chunk, sink)) > 0) text.append(chunk, got);
  std::fclose(sink);
  return text;
}

}  // namespace vestral_test
