/*
 * Runs one piece of work on a Windows thread and pairs a critical section with a condition
 * variable for handing work over. The new thread works from the TThread it was started with, so
 * that object must stay put until Join has returned.
 */
#include <windows.h>

#include <new>

#include "platform/Thread.h"

namespace ostrel {

struct TThreadEntry {
    static DWORD WINAPI Run(void* self) {
        TThread::Run(static_cast<TThread*>(self));
        return 0;
    }
};

namespace {

struct TState {
    CRITICAL_SECTION Lock;
    CONDITION_VARIABLE Changed;
};

}  // namespace

bool TThread::Start(void (*work)(void*), void* context) {
    Join();
    FWork = work;
    FContext = context;
    HANDLE h = CreateThread(nullptr, 0, TThreadEntry::Run, this, 0, nullptr);
    if (!h) return false;
    FHandle = reinterpret_cast<uintptr_t>(h);
    return true;
}

void TThread::Join() {
    if (!FHandle) return;
    WaitForSingleObject(reinterpret_cast<HANDLE>(FHandle), INFINITE);
    // Waiting does not free the handle; each started thread needs this one close.
    CloseHandle(reinterpret_cast<HANDLE>(FHandle));
    FHandle = 0;
}

static_assert(sizeof(TState) <= 128, "TCondition's room holds the system's lock and condition");

TCondition::TCondition() {
    auto* s = new (FState) TState;
    InitializeCriticalSection(&s->Lock);
    InitializeConditionVariable(&s->Changed);
}

TCondition::~TCondition() {
    // A Windows condition variable holds nothing to release, so only the lock is deleted.
    DeleteCriticalSection(&reinterpret_cast<TState*>(FState)->Lock);
}

void TCondition::Lock() {
    EnterCriticalSection(&reinterpret_cast<TState*>(FState)->Lock);
}

void TCondition::Unlock() {
    LeaveCriticalSection(&reinterpret_cast<TState*>(FState)->Lock);
}

void TCondition::Wait() {
    auto* s = reinterpret_cast<TState*>(FState);
    // May wake without cause: callers check their condition again.
    SleepConditionVariableCS(&s->Changed, &s->Lock, INFINITE);
}

void TCondition::WakeAll() {
    WakeAllConditionVariable(&reinterpret_cast<TState*>(FState)->Changed);
}

}  // namespace ostrel
