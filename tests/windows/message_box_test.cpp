// The warning box for real: a host with a window of its own calls functions that warn,
// and a watcher thread in the same program observes each box while somebody outside
// (a person, or xdotool in the test driver) presses OK.
//
// For each box the watcher checks the caption "Achtung", the text with both lines as
// written (ü included), one OK button and no icon, that the box is owned by the host's
// active window, and that the call has not returned while the box is open. The calls
// must answer what they answer with a host-installed handler, where no box is shown.
//
// usage: talpiren_message_box_test   (prints PASS and exits 0 when all holds)
#ifndef WIN32_LEAN_AND_MEAN
#  define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "talpiren.h"

namespace {

// How long a box may stay open before the watcher gives up waiting for OK, presses it
// itself and fails the test, so a run without anybody to press OK still ends.
constexpr DWORD box_patience_ms = 90000;

const wchar_t steuersatz_text[] =
    L"Steuersatz liegt nicht im Bereich 0-100% !!!\r\nBitte \u00FC" L"berpr\u00FC"
    L"fen Sie die Eingabewerte";
const wchar_t kurs_null_text[] = L"Kurs ist gleich 0 !!!\r\nBerechnung kann nicht erfolgen !";
const wchar_t rendite_null_text[] =
    L"Rendite ist kleiner oder gleich 0 !!!\r\nBerechnung kann nicht erfolgen !";

struct Box {
    std::wstring caption;
    std::wstring text;
    bool owner_is_host = false;
    bool call_returned_while_open = false;
    bool ok_button_only = false;
    bool closed_by_watcher = false;
};

// Shared between the calling thread and the watcher.
volatile LONG call_in_progress = 0;
volatile LONG call_returned_while_box_open = 0;
volatile LONG watcher_stop = 0;
HWND host_window = nullptr;
DWORD calling_thread = 0;
CRITICAL_SECTION boxes_lock;
std::vector<Box> boxes;

int failures = 0;
void fail(const char* what) {
    std::printf("FAIL %s\n", what);
    ++failures;
}

std::string utf8(const std::wstring& w) {
    char out[1024];
    const int n = ::WideCharToMultiByte(CP_UTF8, 0, w.c_str(), -1, out, sizeof out, nullptr,
                                        nullptr);
    return n > 0 ? std::string(out) : std::string("?");
}

std::wstring window_text(HWND w) {
    wchar_t buffer[512] = {};
    ::GetWindowTextW(w, buffer, 512);
    return buffer;
}

struct Children {
    int buttons = 0;
    bool ok = false;
    bool icon = false;
    HWND text = nullptr;
};

BOOL CALLBACK collect_child(HWND child, LPARAM state) {
    auto* c = reinterpret_cast<Children*>(state);
    wchar_t cls[64] = {};
    ::GetClassNameW(child, cls, 64);
    const LONG_PTR style = ::GetWindowLongPtrW(child, GWL_STYLE);
    if (::lstrcmpiW(cls, L"Button") == 0 && ::IsWindowVisible(child)) {
        ++c->buttons;
        if (::GetDlgCtrlID(child) == IDOK) c->ok = true;
    } else if (::lstrcmpiW(cls, L"Static") == 0) {
        if ((style & SS_TYPEMASK) == SS_ICON) {
            // A message box keeps an icon control; it shows a picture only for an icon style.
            if (::IsWindowVisible(child) && ::SendMessageW(child, STM_GETICON, 0, 0) != 0) {
                c->icon = true;
            }
        } else if (::GetDlgCtrlID(child) == 0xFFFF) {
            c->text = child;  // the message text of a message box
        }
    }
    return TRUE;
}

// Finds the calling thread's visible dialog box titled Achtung.
struct Search {
    HWND found = nullptr;
};
BOOL CALLBACK find_box(HWND w, LPARAM state) {
    wchar_t cls[16] = {};
    ::GetClassNameW(w, cls, 16);
    if (::lstrcmpW(cls, L"#32770") == 0 && ::IsWindowVisible(w)) {
        reinterpret_cast<Search*>(state)->found = w;
        return FALSE;
    }
    return TRUE;
}

DWORD WINAPI watch(LPVOID) {
    HWND last = nullptr;
    while (watcher_stop == 0) {
        Search search;
        ::EnumThreadWindows(calling_thread, find_box, reinterpret_cast<LPARAM>(&search));
        const HWND box = search.found;
        if (box == nullptr || box == last) {
            ::Sleep(20);
            continue;
        }
        last = box;
        Box seen;
        seen.caption = window_text(box);
        Children children;
        ::EnumChildWindows(box, collect_child, reinterpret_cast<LPARAM>(&children));
        if (children.text != nullptr) seen.text = window_text(children.text);
        seen.ok_button_only = children.buttons == 1 && children.ok && !children.icon;
        seen.owner_is_host = ::GetWindow(box, GW_OWNER) == host_window;
        if (call_in_progress == 0) seen.call_returned_while_open = true;
        // Stay with the box until it is gone; the call must still be running all that time.
        const DWORD opened = ::GetTickCount();
        while (::IsWindow(box) && ::IsWindowVisible(box)) {
            if (call_in_progress == 0) seen.call_returned_while_open = true;
            if (::GetTickCount() - opened > box_patience_ms && !seen.closed_by_watcher) {
                seen.closed_by_watcher = true;
                ::PostMessageW(box, WM_COMMAND, IDOK, 0);
            }
            ::Sleep(10);
        }
        if (seen.call_returned_while_open) ::InterlockedExchange(&call_returned_while_box_open, 1);
        std::printf("box %zu: \"%s\" / \"%s\"\n", boxes.size() + 1, utf8(seen.caption).c_str(),
                    utf8(seen.text).c_str());
        std::fflush(stdout);
        ::EnterCriticalSection(&boxes_lock);
        boxes.push_back(seen);
        ::LeaveCriticalSection(&boxes_lock);
    }
    return 0;
}

LRESULT CALLBACK host_procedure(HWND w, UINT message, WPARAM wp, LPARAM lp) {
    return ::DefWindowProcW(w, message, wp, lp);
}

void pump_messages() {
    MSG msg;
    while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        ::TranslateMessage(&msg);
        ::DispatchMessageW(&msg);
    }
}

// A handler that only counts, for the answers without a box.
int counted = 0;
void TALPIREN_CALL count_warning(const char*, const char*) { ++counted; }

template <class F>
F as(FARPROC f) {
    return reinterpret_cast<F>(reinterpret_cast<void (*)()>(f));
}
using F4 = double*(TALPIREN_CALL*)(double, double, double, double);
using F5 = double*(TALPIREN_CALL*)(double, double, double, double, double);
using SetHandler = talpiren_warning_handler(TALPIREN_CALL*)(talpiren_warning_handler);

struct Call {
    const char* what;
    bool five;  // AIBD_VOR_STEUERN (five arguments) or DURATION (four)
    double a[5];
    std::vector<const wchar_t*> texts;  // the boxes it must show, in order
};

}  // namespace

int main() {
    ::InitializeCriticalSection(&boxes_lock);
    calling_thread = ::GetCurrentThreadId();

    // The host's own window, active, as a spreadsheet's would be when a macro runs.
    WNDCLASSW wc = {};
    wc.lpfnWndProc = host_procedure;
    wc.hInstance = ::GetModuleHandleW(nullptr);
    wc.lpszClassName = L"TalpirenTestHost";
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
    ::RegisterClassW(&wc);
    host_window = ::CreateWindowW(L"TalpirenTestHost", L"TALPIREN host",
                                  WS_OVERLAPPEDWINDOW | WS_VISIBLE, 40, 40, 640, 400, nullptr,
                                  nullptr, wc.hInstance, nullptr);
    ::SetForegroundWindow(host_window);
    ::SetActiveWindow(host_window);
    pump_messages();
    if (::GetActiveWindow() != host_window) fail("the host window did not become active");

    // The watcher is on the lookout before the library is loaded: loading shows nothing,
    // so every box it sees belongs to one of the calls below.
    const HANDLE watcher = ::CreateThread(nullptr, 0, watch, nullptr, 0, nullptr);
    const HMODULE library = ::LoadLibraryW(L"talpiren.dll");
    if (library == nullptr) {
        std::printf("FAIL LoadLibrary(\"talpiren.dll\"): error %lu\n", ::GetLastError());
        return 1;
    }
    const auto vor_steuern = as<F5>(::GetProcAddress(library, "AIBD_VOR_STEUERN"));
    const auto duration = as<F4>(::GetProcAddress(library, "DURATION"));
    const auto set_handler = as<SetHandler>(::GetProcAddress(library, "SET_WARNING_HANDLER"));
    if (vor_steuern == nullptr || duration == nullptr || set_handler == nullptr) {
        std::printf("FAIL exports missing\n");
        return 1;
    }

    const Call calls[] = {
        {"AIBD_VOR_STEUERN(98.5, 7, 3.25, 100, 120): tax rate out of range, still computed",
         true, {98.5, 7, 3.25, 100, 120}, {steuersatz_text}},
        {"AIBD_VOR_STEUERN(0, 7, 3.25, 100, 120): both warnings in order, then 0",
         true, {0, 7, 3.25, 100, 120}, {steuersatz_text, kurs_null_text}},
        {"DURATION(6, 0, 5, 100): yield not positive, then 0",
         false, {6, 0, 5, 100, 0}, {rendite_null_text}},
    };

    std::size_t expected_boxes = 0;
    for (const Call& c : calls) {
        std::printf("%s\n", c.what);
        std::fflush(stdout);
        // The answer without a box, through a handler that only counts.
        counted = 0;
        set_handler(&count_warning);
        const double quiet = c.five ? *vor_steuern(c.a[0], c.a[1], c.a[2], c.a[3], c.a[4])
                                    : *duration(c.a[0], c.a[1], c.a[2], c.a[3]);
        set_handler(nullptr);
        if (static_cast<std::size_t>(counted) != c.texts.size()) fail("warning count differs");

        // The same call with the built-in presentation: the message box.
        ::InterlockedExchange(&call_in_progress, 1);
        const double shown = c.five ? *vor_steuern(c.a[0], c.a[1], c.a[2], c.a[3], c.a[4])
                                    : *duration(c.a[0], c.a[1], c.a[2], c.a[3]);
        ::InterlockedExchange(&call_in_progress, 0);
        expected_boxes += c.texts.size();
        // The watcher records a box once it has closed; give it a moment to catch up.
        for (int i = 0; i < 200; ++i) {
            ::EnterCriticalSection(&boxes_lock);
            const std::size_t n = boxes.size();
            ::LeaveCriticalSection(&boxes_lock);
            if (n >= expected_boxes) break;
            ::Sleep(10);
        }
        std::printf("  answered %.17g (without a box %.17g)\n", shown, quiet);
        if (std::memcmp(&shown, &quiet, sizeof shown) != 0) {
            fail("the answer after the box differs from the answer without it");
        }
        if (c.a[0] == 0 || !c.five) {
            if (shown != 0) fail("a rejected call must answer 0");
        } else if (!(shown > 0)) {
            fail("a warned call must still compute its yield");
        }
    }
    ::InterlockedExchange(&watcher_stop, 1);
    ::WaitForSingleObject(watcher, 5000);

    std::size_t index = 0;
    for (const Call& c : calls) {
        for (const wchar_t* text : c.texts) {
            if (index >= boxes.size()) {
                fail("a box did not appear");
                break;
            }
            const Box& b = boxes[index++];
            if (b.caption != L"Achtung") fail("caption is not Achtung");
            if (b.text != text) fail("text differs from the warning");
            if (!b.ok_button_only) fail("not a box with only an OK button and no icon");
            if (!b.owner_is_host) fail("box not owned by the host's active window");
            if (b.call_returned_while_open) fail("the call returned while its box was open");
            if (b.closed_by_watcher) fail("nobody pressed OK; the watcher closed the box");
        }
    }
    if (boxes.size() != expected_boxes) fail("number of boxes");
    std::printf("%zu boxes seen, %zu expected\n", boxes.size(), expected_boxes);
    ::DestroyWindow(host_window);
    ::FreeLibrary(library);
    std::printf(failures == 0 ? "PASS\n" : "%d failure(s)\n", failures);
    return failures == 0 ? 0 : 1;
}
