/*
 * Runs one piece of work on a POSIX thread and wraps a mutex and condition variable for handing
 * work over. Start passes the TThread itself to the new thread, so the object must stay in place
 * until Join. TCondition builds its state inside its own byte array, with no allocation.
 */
#include <pthread.h>

#include <new>

#include "platform/Thread.h"

namespace ostrel {

struct TThreadEntry {
    static void* Run(void* self) {
        TThread::Run(static_cast<TThread*>(self));
        return nullptr;
    }
};

namespace {

struct TState {
    pthread_mutex_t Lock;
    pthread_cond_t Changed;
};

}  // namespace

bool TThread::Start(void (*work)(void*), void* context) {
    // Ends any earlier run first, since its thread still reads FWork and FContext.
    Join();
    FWork = work;
    FContext = context;
    pthread_t thread;
    if (pthread_create(&thread, nullptr, TThreadEntry::Run, this) != 0) return false;
    FHandle = static_cast<uintptr_t>(thread);
    return true;
}

void TThread::Join() {
    if (!FHandle) return;
    pthread_join(static_cast<pthread_t>(FHandle), nullptr);
    FHandle = 0;
}

static_assert(sizeof(TState) <= 128, "TCondition's room holds the system's lock and condition");
static_assert(sizeof(pthread_t) <= sizeof(uintptr_t), "a thread's id fits the handle's room");

TCondition::TCondition() {
    auto* s = new (FState) TState;
    pthread_mutex_init(&s->Lock, nullptr);
    pthread_cond_init(&s->Changed, nullptr);
}

TCondition::~TCondition() {
    auto* s = reinterpret_cast<TState*>(FState);
    pthread_cond_destroy(&s->Changed);
    pthread_mutex_destroy(&s->Lock);
}

void TCondition::Lock() {
    pthread_mutex_lock(&reinterpret_cast<TState*>(FState)->Lock);
}

void TCondition::Unlock() {
    pthread_mutex_unlock(&reinterpret_cast<TState*>(FState)->Lock);
}

void TCondition::Wait() {
    auto* s = reinterpret_cast<TState*>(FState);
    // Can return without a WakeAll, so callers test their condition again in a loop.
    pthread_cond_wait(&s->Changed, &s->Lock);
}

void TCondition::WakeAll() {
    pthread_cond_broadcast(&reinterpret_cast<TState*>(FState)->Changed);
}

}  // namespace ostrel
