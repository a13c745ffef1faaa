// Input as a user makes it: mouse clicks and key strokes through SendInput.
#pragma once

#include <windows.h>

#include <string>

namespace driver {

// Input is queued behind everything the target has not handled yet; waits until it is idle
// again so that the next question sees the effect.
void Settle(HWND top);
void BringForward(HWND top);

POINT CentreOf(HWND hwnd);
void ClickAt(POINT screen);
// A point of the title bar's close box, as the window itself reports it; false without one.
bool CloseBoxPoint(HWND top, POINT& point);

// A key chord as the tests name it ("Tab", "Shift+Tab", "Alt+F4"), one key at a time.
void PressChord(const std::wstring& spec);
// Types the text into whatever has the keyboard focus, as Unicode key strokes.
void TypeUnicode(const std::wstring& text);

}  // namespace driver
