/*
 * Checks the record's text and the choice of code by calling the functions directly; no signal is
 * raised and no handler installed. Most text checks go through the string form, and the buffer
 * form is called only to see it run out of room.
 */
#include "platform/crash.h"

#include <gtest/gtest.h>

#include <csignal>

namespace velix::platform {
namespace {

TEST(CrashRecord, AccessViolationCarriesTheAccessDetail) {
  CrashFacts facts;
  facts.code = kAccessViolation;
  facts.address = 0x7F12AB;
  facts.thread_id = 4242;
  // The whole text is compared, which pins the layout and the zero padding to 16 digits. Access
  // kind and accessed address are left at their defaults, hence "read" and zero.
  EXPECT_EQ(crash_record(facts),
            "VELIX NATIVE CRASH (SEH Exception)\n"
            "Exception: ACCESS_VIOLATION (code 0xC0000005)\n"
            "Address:   0x00000000007F12AB\n"
            "Thread ID: 4242 (read address 0x0000000000000000)\n"
            "=================\n");

  facts.access = AccessKind::Write;
  facts.accessed_address = 0xDEADBEEF0;
  EXPECT_NE(crash_record(facts).find("Thread ID: 4242 (write address 0x0000000DEADBEEF0)\n"),
            std::string::npos);
  facts.access = AccessKind::Execute;
  EXPECT_NE(crash_record(facts).find("(execute address"), std::string::npos);
}

TEST(CrashRecord, OtherCodesHaveNoDetailAndUnknownCodesNoRecord) {
  CrashFacts facts;
  facts.address = 0xFFFFFFFFFFFFFFFF;
  facts.thread_id = 7;
  // Not zero, so that a detail printed by mistake would show; the check below wants the line to
  // end right after the thread ID.
  facts.accessed_address = 0x10;
  for (uint32_t code : {kStackOverflow, kArrayBoundsExceeded, kDatatypeMisalignment,
                        kIllegalInstruction, kIntDivideByZero, kPrivInstruction}) {
    facts.code = code;
    std::string record = crash_record(facts);
    EXPECT_NE(record.find(std::string("Exception: ") + crash_code_name(code) + " (code 0x"),
              std::string::npos);
    EXPECT_NE(record.find("Address:   0xFFFFFFFFFFFFFFFF\nThread ID: 7\n=================\n"),
              std::string::npos)
        << record;
  }
  facts.code = 0x80000003;  // a breakpoint
  EXPECT_EQ(crash_record(facts), "");

  // Too small even for the first line, so the result must be 0, not the length of a cut-off
  // record.
  char tiny[16];
  facts.code = kIntDivideByZero;
  EXPECT_EQ(format_crash_record(facts, tiny, sizeof tiny), 0u);
}

TEST(CrashRecord, SignalsMapToTheSevenCodes) {
  struct Case {
    int signo;
    int si_code;
    bool guard;
    uint32_t code;
  };
  // SI_USER still gives an access violation for SIGSEGV, whose si_code does not have to name a
  // fault, but 0 for SIGFPE, where only an integer division counts.
  const Case cases[] = {
      {SIGSEGV, SEGV_MAPERR, false, kAccessViolation},
      {SIGSEGV, SEGV_ACCERR, false, kAccessViolation},
      {SIGSEGV, SI_USER, false, kAccessViolation},
      {SIGSEGV, SEGV_MAPERR, true, kStackOverflow},
      {SIGFPE, FPE_INTDIV, false, kIntDivideByZero},
      {SIGFPE, FPE_FLTDIV, false, 0},
      {SIGFPE, SI_USER, false, 0},
      {SIGILL, ILL_PRVOPC, false, kPrivInstruction},
      {SIGILL, ILL_ILLOPC, false, kIllegalInstruction},
      {SIGBUS, BUS_ADRALN, false, kDatatypeMisalignment},
      {SIGBUS, BUS_ADRERR, false, 0},
      {SIGTRAP, TRAP_BRKPT, false, 0},
      {SIGABRT, SI_USER, false, 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(crash_code_for_signal(c.signo, c.si_code, c.guard), c.code)
        << c.signo << "/" << c.si_code;
  }
}

}  // namespace
}  // namespace velix::platform
