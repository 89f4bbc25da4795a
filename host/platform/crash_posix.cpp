#include <pthread.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <ucontext.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>

#include "platform/crash.h"
#include "platform/signal_safe.h"

namespace velix::platform {

uint32_t crash_code_for_signal(int signo, int si_code, bool in_stack_guard) {
  switch (signo) {
    case SIGSEGV:
#ifdef SEGV_BNDERR
      if (si_code == SEGV_BNDERR) return kArrayBoundsExceeded;
#endif
      return in_stack_guard ? kStackOverflow : kAccessViolation;
    case SIGFPE:
      return si_code == FPE_INTDIV ? kIntDivideByZero : 0;
    case SIGILL:
      return si_code == ILL_PRVOPC ? kPrivInstruction : kIllegalInstruction;
    case SIGBUS:
      return si_code == BUS_ADRALN ? kDatatypeMisalignment : 0;
    default:
      return 0;
  }
}

namespace {

constexpr std::array<int, 4> kSignals = {SIGSEGV, SIGBUS, SIGFPE, SIGILL};
constexpr size_t kAltStackSize = size_t{64} * 1024;

CrashSinks g_sinks;
std::array<struct sigaction, 4> g_previous{};

// Filled when the thread installs its alternate stack; read by the handler on
// the same thread, so no synchronisation is needed.
struct StackBounds {
  uintptr_t low = 0;
  uintptr_t high = 0;
  size_t guard = 0;
};
thread_local StackBounds t_stack;

// The alternate stack this code gave the thread, released when the thread ends
// (command threads come and go).
struct AltStack {
  void* memory = nullptr;
  AltStack() = default;
  AltStack(const AltStack&) = delete;
  AltStack& operator=(const AltStack&) = delete;
  ~AltStack() {
    if (memory == nullptr) return;
    stack_t off{};
    off.ss_flags = SS_DISABLE;
    sigaltstack(&off, nullptr);
    munmap(memory, kAltStackSize);
  }
};
thread_local AltStack t_alt_stack;

bool in_stack_guard(uintptr_t address) {
  if (t_stack.low == 0 || address == 0) return false;
  // The guard pages lie just below the lowest address; the main thread's stack
  // is followed by a gap of its own, so allow at least a megabyte.
  const uintptr_t reach = std::max<size_t>(t_stack.guard, size_t{1} << 20);
  const auto page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
  const uintptr_t floor = t_stack.low > reach ? t_stack.low - reach : 0;
  return address >= floor && address < t_stack.low + page;
}

int slot_of(int signo) {
  for (size_t i = 0; i < kSignals.size(); ++i) {
    if (kSignals[i] == signo) return static_cast<int>(i);
  }
  return -1;
}

void on_crash_signal(int signo, siginfo_t* info, void* context) {
  const int saved_errno = errno;
  // Sent by kill() or raise(): there is no fault, so no fault address.
  const bool user_sent = info->si_code <= 0;
  const auto fault = user_sent ? uintptr_t{0} : reinterpret_cast<uintptr_t>(info->si_addr);
  const uint32_t code =
      crash_code_for_signal(signo, info->si_code, signo == SIGSEGV && in_stack_guard(fault));

  if (code != 0) {
    CrashFacts facts;
    facts.code = code;
    facts.thread_id = static_cast<uint64_t>(syscall(SYS_gettid));
    facts.accessed_address = fault;
#if defined(__x86_64__)
    const auto* uc = static_cast<const ucontext_t*>(context);
    facts.address = static_cast<uint64_t>(uc->uc_mcontext.gregs[REG_RIP]);
    const auto err = static_cast<uint64_t>(uc->uc_mcontext.gregs[REG_ERR]);
    if (!user_sent && signo == SIGSEGV) {
      // Page-fault error code: bit 4 instruction fetch, bit 1 write.
      facts.access = (err & 0x10) != 0  ? AccessKind::Execute
                     : (err & 0x2) != 0 ? AccessKind::Write
                                        : AccessKind::Read;
    }
#elif defined(__aarch64__)
    facts.address = static_cast<const ucontext_t*>(context)->uc_mcontext.pc;
#endif
    std::array<char, 512> record{};
    size_t length = format_crash_record(facts, record.data(), record.size());
    if (g_sinks.replace_crash_log != nullptr) g_sinks.replace_crash_log(record.data(), length);
    write_all(STDERR_FILENO, record.data(), length);
    write_all(STDERR_FILENO, "\n", 1);
    if (g_sinks.trace != nullptr) g_sinks.trace(record.data(), length);
  }

  // Let the fault take its usual course: an earlier handler runs as if it had
  // been called directly; otherwise the earlier disposition comes back and the
  // fault repeats (or the sent signal is raised again) under it.
  const int slot = slot_of(signo);
  const struct sigaction& previous = g_previous[static_cast<size_t>(slot)];
  errno = saved_errno;
  if ((previous.sa_flags & SA_SIGINFO) != 0 && previous.sa_sigaction != nullptr) {
    previous.sa_sigaction(signo, info, context);
    return;
  }
  if ((previous.sa_flags & SA_SIGINFO) == 0 && previous.sa_handler != SIG_DFL &&
      previous.sa_handler != SIG_IGN) {
    previous.sa_handler(signo);
    return;
  }
  struct sigaction fallback {};
  fallback.sa_handler = SIG_DFL;
  sigemptyset(&fallback.sa_mask);
  sigaction(signo, &fallback, nullptr);
  if (user_sent) raise(signo);
}

}  // namespace

void install_crash_stack_for_thread() {
  stack_t current{};
  // A thread that already has one (the GTK or WebKit runtime may set its own)
  // keeps it.
  if (t_alt_stack.memory == nullptr &&
      (sigaltstack(nullptr, &current) != 0 || (current.ss_flags & SS_DISABLE) != 0)) {
    void* memory =
        mmap(nullptr, kAltStackSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (memory != MAP_FAILED) {
      stack_t alt{};
      alt.ss_sp = memory;
      alt.ss_size = kAltStackSize;
      if (sigaltstack(&alt, nullptr) == 0) {
        t_alt_stack.memory = memory;
      } else {
        munmap(memory, kAltStackSize);
      }
    }
  }
  pthread_attr_t attr;
  if (pthread_getattr_np(pthread_self(), &attr) == 0) {
    void* base = nullptr;
    size_t size = 0;
    size_t guard = 0;
    if (pthread_attr_getstack(&attr, &base, &size) == 0) {
      t_stack.low = reinterpret_cast<uintptr_t>(base);
      t_stack.high = t_stack.low + size;
    }
    if (pthread_attr_getguardsize(&attr, &guard) == 0) t_stack.guard = guard;
    pthread_attr_destroy(&attr);
  }
}

void install_crash_handler(const CrashSinks& sinks) {
  g_sinks = sinks;
  install_crash_stack_for_thread();
  for (size_t i = 0; i < kSignals.size(); ++i) {
    struct sigaction action {};
    action.sa_sigaction = on_crash_signal;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    struct sigaction previous {};
    if (sigaction(kSignals[i], &action, &previous) != 0) continue;
    // Installing twice must not make the handler its own predecessor.
    if ((previous.sa_flags & SA_SIGINFO) == 0 || previous.sa_sigaction != on_crash_signal) {
      g_previous[i] = previous;
    }
  }
}

}  // namespace velix::platform
