// A second thread, and a lock with one condition through which two threads
// hand work to each other: what the solid payload's decoder needs to decode
// ahead while the restore writes. The work of the second thread calls the
// system and plain C code only, with no allocation and no C++ exception:
// the setup program's C++ runtime is trimmed for one thread of C++ code
// (runtime/Runtime.cpp), as the watchdog's thread already respects.
#pragma once

#include <cstdint>

namespace ostrel {

class TThread {
public:
    TThread() = default;
    ~TThread() { Join(); }
    TThread(const TThread&) = delete;
    TThread& operator=(const TThread&) = delete;

    // Runs work(context) on a thread of its own; false when there is none
    // to be had (the caller then does the work itself).
    bool Start(void (*work)(void*), void* context);
    // Waits for the work to end; nothing when none was started.
    void Join();
    bool Running() const { return FHandle != 0; }

private:
    static void Run(TThread* self) { self->FWork(self->FContext); }
    friend struct TThreadEntry;
    uintptr_t FHandle = 0;
    void (*FWork)(void*) = nullptr;
    void* FContext = nullptr;
};

class TCondition {
public:
    TCondition();
    ~TCondition();
    TCondition(const TCondition&) = delete;
    TCondition& operator=(const TCondition&) = delete;

    void Lock();
    void Unlock();
    // With the lock held: lets it go until WakeAll, then holds it again.
    void Wait();
    void WakeAll();

private:
    alignas(16) unsigned char FState[128];
};

}  // namespace ostrel
