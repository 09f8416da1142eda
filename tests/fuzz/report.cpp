// What every engine shares around the calls: standard output into a scratch
// file, the crash report that names the call, and the summary of a run.
#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "fuzz.h"

// Weak, so the program also links without a sanitizer runtime; the address is then null, which
// prepare() tests before calling it.
extern "C" void __sanitizer_set_death_callback(void (*callback)(void)) __attribute__((weak));

namespace vestral_fuzz {
namespace {

// Keeps one failure to one report: a sanitizer that takes over the fault from onFault may end in
// onSanitizerReport for the same call.
bool reported = false;
// Indexed by signal number; prepare() fills the slots of the signals it hooks and onFault
// reinstates them.
struct sigaction previous[NSIG];

void reportCall(const char *what) {
  if (reported) return;
  reported = true;
  const Call *c = currentCall();
  if (c == nullptr) return;
  const std::string line = describe(*c);
  dprintf(STDERR_FILENO, "vestral_fuzz: %s\n  call: %s\n", what, line.c_str());
}

void onSanitizerReport() { reportCall("sanitizer report"); }

// Names the call, then hands the fault to the handler before (a sanitizer's,
// or the default): returning runs the faulting instruction again under it.
void onFault(int signal, siginfo_t *info, void *) {
  char what[64];
  std::snprintf(what, sizeof what, "signal %d at address %p", signal, info->si_addr);
  reportCall(what);
  sigaction(signal, &previous[signal], nullptr);
  // A sent signal has no faulting instruction to run again, so it is raised anew; it stays blocked
  // until this handler returns, then reaches the restored handler.
  if (info->si_code <= 0) raise(signal);  // sent, not raised by a fault
}

}  // namespace

// Ask for crash reports once per process: a second time would save onFault as its own predecessor,
// and a fault would then return to it without end.
void prepare(bool reportCrashes) {
  // Text buffered so far goes to the old standard output, not into the first call's captured text.
  std::fflush(stdout);
  const int sink = memfd_create("vestral_fuzz_stdout", MFD_CLOEXEC);
  // takeOutput() truncates the file but leaves the offset at its old end; without O_APPEND the
  // next write would land there, behind a gap of zero bytes.
  if (sink < 0 || fcntl(sink, F_SETFL, O_APPEND) != 0 || dup2(sink, STDOUT_FILENO) < 0) {
    std::perror("vestral_fuzz: standard output");
    std::exit(2);
  }
  close(sink);
  if (!reportCrashes) return;
  if (__sanitizer_set_death_callback != nullptr) __sanitizer_set_death_callback(onSanitizerReport);
  struct sigaction action = {};
  action.sa_sigaction = onFault;
  action.sa_flags = SA_SIGINFO;
  sigemptyset(&action.sa_mask);
  for (int signal : {SIGSEGV, SIGBUS, SIGFPE, SIGILL}) sigaction(signal, &action, &previous[signal]);
}

void Stats::add(const Stats &o) {
  for (int k = 0; k < kMaxEntries; ++k) calls[k] += o.calls[k];
  refusals += o.refusals;
  outOfMemory += o.outOfMemory;
  injected += o.injected;
  completed += o.completed;
  positive += o.positive;
  finite += o.finite;
  semidefinite += o.semidefinite;
  matched += o.matched;
  // The extremes don't add up: workers with -2e-13 and -5e-12 give -5e-12, the lower one, while
  // for mismatches the larger counts.
  worstEigen = std::min(worstEigen, o.worstEigen);
  worstMismatch = std::max(worstMismatch, o.worstMismatch);
}

std::string summary(const Stats &st, double seconds) {
  std::uint64_t total = 0, coefficients = 0, evaluators = 0;
  std::string each;
  for (int k = 0; k < entryCount(); ++k) {
    total += st.calls[k];
    const std::string name = entryName(k);
    // rfind from position 0 tests for a prefix only; names with neither prefix get a line of their
    // own.
    if (name.rfind("ComputeEG", 0) == 0)
      coefficients += st.calls[k];
    else if (name.rfind("EG", 0) == 0)
      evaluators += st.calls[k];
    else
      each += "  " + name + " " + std::to_string(st.calls[k]) + "\n";
  }
  char head[512];
  // A run of zero length reports a rate of 0 instead of dividing by zero; 500 calls in 2 s give
  // 250.
  std::snprintf(head, sizeof head,
                "%llu calls in %.1f s (%.0f per second)\n  60 coefficient functions %llu\n"
                "  15 evaluators %llu\n",
                static_cast<unsigned long long>(total), seconds, seconds > 0 ? static_cast<double>(total) / seconds : 0.0,
                static_cast<unsigned long long>(coefficients), static_cast<unsigned long long>(evaluators));
  char tail[768];
  std::snprintf(tail, sizeof tail,
                "refusals %llu, out of memory %llu (injected failures hit %llu), completed host and table "
                "calls %llu\nchecked: %llu moments positive, %llu coefficients finite, %llu matrices "
                "positive semi-definite (lowest eigenvalue %.2g of the scale), %llu results matched "
                "another route (worst %.2g of the element scale)\n",
                static_cast<unsigned long long>(st.refusals), static_cast<unsigned long long>(st.outOfMemory),
                static_cast<unsigned long long>(st.injected), static_cast<unsigned long long>(st.completed),
                static_cast<unsigned long long>(st.positive), static_cast<unsigned long long>(st.finite),
                static_cast<unsigned long long>(st.semidefinite), st.worstEigen,
                static_cast<unsigned long long>(st.matched), st.worstMismatch);
  return head + each + tail;
}

}  // namespace vestral_fuzz
