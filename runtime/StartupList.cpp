/*
 * Runs lists of routines in order through a callback that knows how to reach them. Start-up and
 * exit records are picked by repeated scans and marked as run in place, so a list works once;
 * constructor and destructor lists are walked once and left unmarked.
 */
#include "runtime/StartupList.h"

namespace runtime {

namespace {

// Marks the chosen entry run before calling it, so a routine that re-enters the
// runner cannot run twice.
void runChosen(StartupEntry* chosen, StartupCaller call) {
    // Saved first because the mark overwrites it, and the callback needs it to tell near from far.
    uint8_t kind = chosen->kind;
    chosen->kind = kAlreadyRun;
    call(*chosen, kind);
}

}  // namespace

void runStartupList(StartupEntry* begin, StartupEntry* end, StartupCaller call) {
    for (;;) {
        StartupEntry* chosen = nullptr;
        // Above any uint8_t, so priority 255 can still be chosen.
        uint16_t best = 256;
        for (StartupEntry* e = begin; e < end; ++e) {
            if (e->kind != kAlreadyRun && e->priority < best) {
                best = e->priority;
                chosen = e;
            }
        }
        if (chosen == nullptr) return;
        runChosen(chosen, call);
    }
}

void runExitList(StartupEntry* begin, StartupEntry* end, StartupCaller call) {
    for (;;) {
        StartupEntry* chosen = nullptr;
        uint16_t best = 0;
        for (StartupEntry* e = begin; e < end; ++e) {
            // With >=, priority 0 is eligible and later ties win: priorities 2, 1, 1 run first,
            // third, second, the reverse of start-up.
            if (e->kind != kAlreadyRun && e->priority >= best) {
                best = e->priority;
                chosen = e;
            }
        }
        if (chosen == nullptr) return;
        runChosen(chosen, call);
    }
}

void runConstructorList(const uint32_t* begin, const uint32_t* end, ListCaller call) {
    for (const uint32_t* p = end; p > begin;) {
        --p;
        if (*p != 0) call(*p);
    }
}

void runDestructorList(const uint32_t* begin, const uint32_t* end, ListCaller call) {
    for (const uint32_t* p = begin; p < end; ++p) {
        if (*p != 0) call(*p);
    }
}

}  // namespace runtime
