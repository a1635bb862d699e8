#include "frame/warning.hpp"

#include <atomic>
#include <cstddef>

#include "talpiren.h"

namespace talpiren::frame {

// Non-ASCII letters as byte escapes so that no editor can re-encode them: \xFC is the
// u-umlaut of code page 1252, \r joins the two lines.
const char WARN_STEUERSATZ[] =
    "Steuersatz liegt nicht im Bereich 0-100% !!!\rBitte \xFC" "berpr\xFC" "fen Sie die Eingabewerte";
const char WARN_KURS_NULL[] = "Kurs ist gleich 0 !!!\rBerechnung kann nicht erfolgen !";
const char WARN_RENDITE_NULL[] =
    "Rendite ist kleiner oder gleich 0 !!!\rBerechnung kann nicht erfolgen !";
const char WARNING_CAPTION[] = "Achtung";

namespace {
// The handler shared by every thread.
std::atomic<talpiren_warning_handler> installed_handler{nullptr};

// The calling thread's own handler with its context, and the row of BATCH_CALL it is
// computing. Constant-initialised and trivially destroyed: a thread's entry costs
// nothing to set up and nothing to release when the thread ends.
struct ThreadHandler {
    talpiren_thread_warning_handler handler;
    void* user;
};
thread_local ThreadHandler thread_handler{nullptr, nullptr};
thread_local std::size_t thread_row = TALPIREN_NO_ROW;
}  // namespace

void SHOW_WARNING(const char* text) noexcept {
    // The thread's own handler comes first; the shared one and the platform's
    // presentation serve threads that have none.
    if (const ThreadHandler own = thread_handler; own.handler != nullptr) {
        own.handler(text, WARNING_CAPTION, thread_row, own.user);
        return;
    }
    const talpiren_warning_handler handler = installed_handler.load(std::memory_order_acquire);
    if (handler != nullptr) {
        handler(text, WARNING_CAPTION);
    } else {
        platform_warning(text, WARNING_CAPTION);
    }
}

WarningRows::WarningRows() noexcept : outer_(thread_row) {}
WarningRows::~WarningRows() { thread_row = outer_; }
void WarningRows::at(std::size_t row) noexcept { thread_row = row; }

const char* warning_text(bonds::Notice notice) noexcept {
    switch (notice) {
        case bonds::Notice::steuersatz: return WARN_STEUERSATZ;
        case bonds::Notice::kurs_null: return WARN_KURS_NULL;
        case bonds::Notice::rendite_null: return WARN_RENDITE_NULL;
    }
    return WARN_KURS_NULL;
}

void show_bond_notice(bonds::Notice notice) noexcept { SHOW_WARNING(warning_text(notice)); }

}  // namespace talpiren::frame

extern "C" TALPIREN_API talpiren_warning_handler TALPIREN_CALL
SET_WARNING_HANDLER(talpiren_warning_handler handler) noexcept {
    return talpiren::frame::installed_handler.exchange(handler, std::memory_order_acq_rel);
}

extern "C" TALPIREN_API void TALPIREN_CALL SET_THREAD_WARNING_HANDLER(
    talpiren_thread_warning_handler handler, void* user, talpiren_thread_warning_handler* previous,
    void** previous_user) noexcept {
    using talpiren::frame::thread_handler;
    if (previous != nullptr) {
        *previous = thread_handler.handler;
    }
    if (previous_user != nullptr) {
        *previous_user = thread_handler.user;
    }
    // Without a handler the context means nothing; none is kept.
    thread_handler = {handler, handler != nullptr ? user : nullptr};
}
