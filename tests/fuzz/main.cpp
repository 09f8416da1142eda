// The seeded driver: the seed file's calls, then random calls for a time or a
// count, in one process or several.
//
//   vestral_fuzz [--seeds FILE] [--seconds S | --calls N] [--seed X] [--jobs J]
//   vestral_fuzz --seed X --call I      replay call I of seed X alone
//   vestral_fuzz --replay 'LINE'        run the call a failure printed
//   vestral_fuzz --decode FILE          the call a libFuzzer input stands for
//
// Call i of seed X is drawn from a generator of its own, so a failure names
// seed and call and nothing before it is needed to see it again.
#include <signal.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "fuzz.h"

namespace {

using vestral_fuzz::Call;
using vestral_fuzz::Stats;

struct Options {
  const char *seeds = nullptr;
  double seconds = 0;
  std::uint64_t calls = 0;
  std::uint64_t seed = 0;
  bool seedGiven = false;
  int jobs = 1;
  long long call = -1;
  const char *replay = nullptr;
  const char *decode = nullptr;
  int hang = 60;
};

[[noreturn]] void usage() {
  std::fprintf(stderr,
               "usage: vestral_fuzz [--seeds FILE] [--seconds S | --calls N] [--seed X] [--jobs J]\n"
               "                    [--hang S] | --seed X --call I | --replay LINE | --decode FILE\n");
  std::exit(2);
}

Options parseOptions(int argc, char **argv) {
  Options o;
  for (int k = 1; k < argc; ++k) {
    const std::string a = argv[k];
    if (k + 1 >= argc) usage();
    const char *v = argv[++k];
    char *end = nullptr;
    if (a == "--seeds") o.seeds = v;
    else if (a == "--seconds") o.seconds = std::strtod(v, &end);
    else if (a == "--calls") o.calls = std::strtoull(v, &end, 0);
    else if (a == "--seed") { o.seed = std::strtoull(v, &end, 0); o.seedGiven = true; }
    else if (a == "--jobs") o.jobs = static_cast<int>(std::strtol(v, &end, 0));
    else if (a == "--call") o.call = std::strtoll(v, &end, 0);
    else if (a == "--hang") o.hang = static_cast<int>(std::strtol(v, &end, 0));
    else if (a == "--replay") o.replay = v;
    else if (a == "--decode") o.decode = v;
    else usage();
    if (end != nullptr && *end != '\0') usage();
  }
  if (o.jobs < 1 || o.hang < 1) usage();
  return o;
}

// A call that has not finished after `hang` seconds is reported as a hang.
std::uint64_t lastSeen = ~std::uint64_t(0);
void onAlarm(int) {
  const std::uint64_t now = vestral_fuzz::callsStarted();
  if (now == lastSeen && vestral_fuzz::currentCall() != nullptr) {
    const std::string line = vestral_fuzz::describe(*vestral_fuzz::currentCall());
    dprintf(STDERR_FILENO, "vestral_fuzz: a call has not returned within the hang limit\n  call: %s\n",
            line.c_str());
    std::abort();
  }
  lastSeen = now;
}

void watchForHangs(int seconds) {
  signal(SIGALRM, onAlarm);
  itimerval timer = {};
  timer.it_interval.tv_sec = seconds;
  timer.it_value.tv_sec = seconds;
  setitimer(ITIMER_REAL, &timer, nullptr);
}

double since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Worker `w` of `jobs` runs calls w, w + jobs, w + 2*jobs, ...
Stats work(const Options &o, int w, std::chrono::steady_clock::time_point start) {
  vestral_fuzz::prepare(true);
  watchForHangs(o.hang);
  Stats st;
  if (w == 0 && o.seeds != nullptr && !vestral_fuzz::replaySeeds(o.seeds, st)) std::exit(2);
  for (std::uint64_t i = static_cast<std::uint64_t>(w);; i += static_cast<std::uint64_t>(o.jobs)) {
    if (o.calls != 0 && i >= o.calls) break;
    if (o.seconds > 0 && since(start) >= o.seconds) break;
    if (o.calls == 0 && o.seconds <= 0) break;
    vestral_fuzz::RandomSource source(o.seed, i);
    const Call call = vestral_fuzz::draw(source);
    vestral_fuzz::run(call, st);
  }
  return st;
}

int runOne(const Call &call) {
  std::fprintf(stderr, "%s\n", vestral_fuzz::describe(call).c_str());
  vestral_fuzz::prepare(true);
  Stats st;
  vestral_fuzz::run(call, st);
  std::fprintf(stderr, "passed\n");
  return 0;
}

}  // namespace

int main(int argc, char **argv) {
  Options o = parseOptions(argc, argv);
  if (!o.seedGiven) o.seed = static_cast<std::uint64_t>(std::chrono::system_clock::now().time_since_epoch().count());

  if (o.replay != nullptr) {
    Call call;
    std::string error;
    if (!vestral_fuzz::parse(o.replay, &call, &error)) {
      std::fprintf(stderr, "vestral_fuzz: %s\n", error.c_str());
      return 2;
    }
    return runOne(call);
  }
  if (o.decode != nullptr) {
    std::ifstream file(o.decode, std::ios::binary);
    const std::vector<char> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    vestral_fuzz::ByteSource source(reinterpret_cast<const std::uint8_t *>(bytes.data()), bytes.size());
    return runOne(vestral_fuzz::draw(source));
  }
  if (o.call >= 0) {
    vestral_fuzz::RandomSource source(o.seed, static_cast<std::uint64_t>(o.call));
    return runOne(vestral_fuzz::draw(source));
  }

  std::fprintf(stderr, "vestral_fuzz: seed %llu, %d job(s)\n", static_cast<unsigned long long>(o.seed), o.jobs);
  const auto start = std::chrono::steady_clock::now();
  if (o.jobs == 1) {
    const Stats st = work(o, 0, start);
    std::fprintf(stderr, "%s", vestral_fuzz::summary(st, since(start)).c_str());
    return 0;
  }

  // Each worker sends its figures back through a pipe of its own.
  std::vector<pid_t> workers;
  std::vector<int> pipes;
  for (int w = 0; w < o.jobs; ++w) {
    int fds[2];
    if (pipe(fds) != 0) {
      std::perror("vestral_fuzz: pipe");
      return 2;
    }
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
      close(fds[0]);
      const Stats st = work(o, w, start);
      const ssize_t written = write(fds[1], &st, sizeof st);
      std::exit(written == static_cast<ssize_t>(sizeof st) ? 0 : 2);  // exit, not _exit: LeakSanitizer runs at exit
    }
    close(fds[1]);
    workers.push_back(pid);
    pipes.push_back(fds[0]);
  }
  Stats total;
  bool failed = false;
  for (int done = 0; done < o.jobs; ++done) {
    int status = 0;
    const pid_t pid = wait(&status);
    int w = 0;
    while (w < o.jobs && workers[w] != pid) ++w;
    if (w == o.jobs) continue;
    Stats st;
    const bool got = read(pipes[w], &st, sizeof st) == static_cast<ssize_t>(sizeof st);
    close(pipes[w]);
    workers[w] = -1;
    if (failed) continue;  // stopped after another worker's failure
    if (!got || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      std::fprintf(stderr, "vestral_fuzz: worker %d failed (seed %llu, calls %d mod %d)\n", w,
                   static_cast<unsigned long long>(o.seed), w, o.jobs);
      failed = true;
      for (pid_t other : workers)
        if (other > 0) kill(other, SIGTERM);
      continue;
    }
    total.add(st);
  }
  if (failed) return 1;
  std::fprintf(stderr, "%s", vestral_fuzz::summary(total, since(start)).c_str());
  return 0;
}
