// The warning notice: texts, the host's handler and the platform's presentation.
#pragma once

#include <cstddef>

#include "bonds/bond_work.hpp"

namespace talpiren::frame {

// Warning texts in code page 1252: first line, one carriage return, second line.
extern const char WARN_STEUERSATZ[];
extern const char WARN_KURS_NULL[];
extern const char WARN_RENDITE_NULL[];
extern const char WARNING_CAPTION[];

// Shows text with the caption "Achtung" through the calling thread's own handler, else
// the handler the host installed for all threads, else the platform's own presentation,
// and returns once the user has acknowledged it (at once where nobody can).
void SHOW_WARNING(const char* text) noexcept;

// While it lives, the warnings this thread raises are those of the row of BATCH_CALL
// named last with at(), which the thread's own handler receives; before the first at()
// and after its end, the row in place when it began (TALPIREN_NO_ROW outside a batch),
// so that a batch run from inside a handler leaves the outer row as it found it.
class WarningRows {
public:
    WarningRows() noexcept;
    ~WarningRows();
    WarningRows(const WarningRows&) = delete;
    WarningRows& operator=(const WarningRows&) = delete;
    void at(std::size_t row) noexcept;

private:
    std::size_t outer_;
};

// The platform's own presentation: a message box on Windows, the controlling terminal
// or standard error elsewhere.
void platform_warning(const char* text, const char* caption) noexcept;

// The text of a bond notice, and a notice sink that shows it.
const char* warning_text(bonds::Notice notice) noexcept;
void show_bond_notice(bonds::Notice notice) noexcept;

}  // namespace talpiren::frame
