// A warning handler that records what the library shows instead of presenting it.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "talpiren.h"

namespace talpiren::testing {

struct RecordedWarning {
    std::string text;
    std::string caption;
};

// Installs itself for its lifetime and restores the previous handler afterwards.
class WarningRecorder {
public:
    WarningRecorder() : previous_(SET_WARNING_HANDLER(&WarningRecorder::record)) { take(); }
    ~WarningRecorder() {
        SET_WARNING_HANDLER(previous_);
        take();  // nothing recorded here leaks into the next recorder
    }
    WarningRecorder(const WarningRecorder&) = delete;
    WarningRecorder& operator=(const WarningRecorder&) = delete;

    std::vector<RecordedWarning> take() {
        std::lock_guard<std::mutex> lock(mutex());
        std::vector<RecordedWarning> out;
        out.swap(store());
        return out;
    }

private:
    static void TALPIREN_CALL record(const char* text, const char* caption) {
        std::lock_guard<std::mutex> lock(mutex());
        store().push_back({text, caption});
    }
    static std::mutex& mutex() {
        static std::mutex m;
        return m;
    }
    static std::vector<RecordedWarning>& store() {
        static std::vector<RecordedWarning> s;
        return s;
    }
    talpiren_warning_handler previous_;
};

// The texts exactly as the library must hand them over: code page 1252 (0xFC for the
// u-umlaut), the two lines joined by one carriage return.
inline const std::string steuersatz_text =
    "Steuersatz liegt nicht im Bereich 0-100% !!!\rBitte \xFC" "berpr\xFC" "fen Sie die Eingabewerte";
inline const std::string kurs_null_text = "Kurs ist gleich 0 !!!\rBerechnung kann nicht erfolgen !";
inline const std::string rendite_null_text =
    "Rendite ist kleiner oder gleich 0 !!!\rBerechnung kann nicht erfolgen !";

}  // namespace talpiren::testing
