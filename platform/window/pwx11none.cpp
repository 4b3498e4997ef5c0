// Built without libX11: every window is headless.
#include "platform/window/pwinternal.h"

bool PwX11Active() {
    return false;
}
bool PwX11EnsureOpen() {
    return false;
}
void PwX11Close() {}
bool PwX11CreateWindow(PwWindowRec *) {
    return false;
}
void PwX11DestroyWindow(PwWindowRec *) {}
void PwX11SetTitle(PwWindowRec *) {}
void PwX11Show(PwWindowRec *, i32) {}
void PwX11Move(PwWindowRec *) {}
void PwX11Present(PwWindowRec *, i32, i32, i32, i32) {}
u32 PwTestSharedPresents() {
    return 0;
}
bool PwTestCanSharePresents() {
    return false;
}
void PwTestAllowSharedPresents(bool) {}
void PwX11SetFocus(PwWindowRec *) {}
void PwX11Capture(PwWindowRec *) {}
void PwX11WarpPointer(i32, i32) {}
// Fails without writing the point, so a caller must test the result before reading it;
// PwX11KeyHeld, PwX11ScreenSize and PwX11SelectionRead leave their output parameters untouched in
// the same way.
bool PwX11QueryPointer(PwPoint *) {
    return false;
}
void PwX11UpdateCursor() {}
void PwX11SetCursorImage(PwCursorRec *) {}
void PwX11SetWindowState(PwWindowRec *) {}
void PwX11SetOwner(PwWindowRec *, PwWindowRec *) {}
// -1 is no valid descriptor, and poll() skips an entry that holds a negative one.
int PwX11Fd() {
    return -1;
}
void PwX11Drain(PwOutbox &) {}
bool PwX11KeyHeld(u32, bool *) {
    return false;
}
bool PwX11ScreenSize(i32 *, i32 *) {
    return false;
}
bool PwX11FindWindow(const char *, const char *, bool) {
    return false;
}
bool PwX11SelectionOwn(const std::string &) {
    return false;
}
bool PwX11SelectionRead(std::string *, i32) {
    return false;
}

bool PwSelectionAvailable() {
    return false;
}
bool PwSelectionOwn(const char *, u32) {
    return false;
}
// The callback is not called, so the false result is the only sign that no text will come.
bool PwSelectionRead(PwSelectionTextProc, void *, i32) {
    return false;
}
// The one bool function here that answers true: with no X server to map windows, each counts as
// mapped.
bool PwX11IsMapped(PwWindowRec *) {
    return true;
}

void PwImeSetSink(const PwImeSink *) {}
bool PwImeActivate(PwWindow, bool) {
    return false;
}
void PwImeReset(PwWindow, bool) {}
u32 PwImeLanguage() {
    return 0;
}
