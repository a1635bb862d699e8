#include "frame/warning.hpp"

#include <atomic>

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
std::atomic<talpiren_warning_handler> installed_handler{nullptr};
}  // namespace

void SHOW_WARNING(const char* text) noexcept {
    const talpiren_warning_handler handler = installed_handler.load(std::memory_order_acquire);
    if (handler != nullptr) {
        handler(text, WARNING_CAPTION);
    } else {
        platform_warning(text, WARNING_CAPTION);
    }
}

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
