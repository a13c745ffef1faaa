#include "tests/driver/icons.h"

#include <cstdlib>
#include <vector>

#include "tests/driver/wait.h"

namespace driver {
namespace {

// The pixels of a rectangle of a device context, as 32-bit BGRX values, row by row.
std::vector<DWORD> Grab(HDC source, int x, int y, int w, int h) {
  BITMAPINFO bi{};
  bi.bmiHeader.biSize = sizeof bi.bmiHeader;
  bi.bmiHeader.biWidth = w;
  bi.bmiHeader.biHeight = -h;
  bi.bmiHeader.biPlanes = 1;
  bi.bmiHeader.biBitCount = 32;
  void* bits = nullptr;
  HDC mem = CreateCompatibleDC(source);
  HBITMAP bmp = CreateDIBSection(mem, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
  HGDIOBJ old = SelectObject(mem, bmp);
  BitBlt(mem, 0, 0, w, h, source, x, y, SRCCOPY);
  GdiFlush();
  std::vector<DWORD> pixels(static_cast<const DWORD*>(bits),
                            static_cast<const DWORD*>(bits) + w * h);
  SelectObject(mem, old);
  DeleteObject(bmp);
  DeleteDC(mem);
  return pixels;
}

long long Difference(const std::vector<DWORD>& a, const std::vector<DWORD>& b) {
  long long sum = 0;
  for (size_t i = 0; i < a.size() && i < b.size(); ++i) {
    for (int shift = 0; shift < 24; shift += 8) {
      sum += std::abs(static_cast<int>((a[i] >> shift) & 0xFF) -
                      static_cast<int>((b[i] >> shift) & 0xFF));
    }
  }
  return sum;
}

// A system icon drawn on a plain background, as the pixels Grab gives.
std::vector<DWORD> Drawn(LPCWSTR icon, COLORREF background, int w, int h) {
  HDC screen = GetDC(nullptr);
  HDC mem = CreateCompatibleDC(screen);
  HBITMAP bmp = CreateCompatibleBitmap(screen, w, h);
  HGDIOBJ old = SelectObject(mem, bmp);
  HBRUSH brush = CreateSolidBrush(background);
  RECT all{0, 0, w, h};
  FillRect(mem, &all, brush);
  DeleteObject(brush);
  DrawIconEx(mem, 0, 0, LoadIconW(nullptr, icon), w, h, 0, nullptr, DI_NORMAL);
  std::vector<DWORD> drawn = Grab(mem, 0, 0, w, h);
  SelectObject(mem, old);
  DeleteObject(bmp);
  DeleteDC(mem);
  ReleaseDC(nullptr, screen);
  return drawn;
}

// What the icon control shows on the screen, once it is drawn: the box paints after it
// answers its first message, and the screen may lag behind its painting, so the image is
// taken when it is no longer one plain colour and two grabs in a row agree (within 5 s).
std::vector<DWORD> Shown(HWND icon_static) {
  int w = GetSystemMetrics(SM_CXICON), h = GetSystemMetrics(SM_CYICON);
  std::vector<DWORD> now, previous;
  WaitUntil(
      [&] {
        previous = std::move(now);
        RECT r{};
        GetWindowRect(icon_static, &r);
        HDC screen = GetDC(nullptr);
        now = Grab(screen, r.left, r.top, w, h);
        ReleaseDC(nullptr, screen);
        bool drawn = false;
        for (DWORD p : now) drawn = drawn || (p & 0xFFFFFF) != (now[0] & 0xFFFFFF);
        return drawn && now == previous;
      },
      5000);
  return now;
}

}  // namespace

// Icon handles belong to the process that loaded them, so a box's icon is told by its
// pixels: the shown image is compared with each system icon drawn on the same background.
std::string IconName(HWND icon_static) {
  int w = GetSystemMetrics(SM_CXICON), h = GetSystemMetrics(SM_CYICON);
  std::vector<DWORD> shown = Shown(icon_static);
  if (shown.empty()) return "";
  COLORREF background = RGB((shown[0] >> 16) & 0xFF, (shown[0] >> 8) & 0xFF, shown[0] & 0xFF);
  struct Candidate {
    const char* name;
    LPCWSTR id;
  };
  const Candidate candidates[] = {{"stop", IDI_HAND},
                                  {"exclamation", IDI_EXCLAMATION},
                                  {"information", IDI_ASTERISK},
                                  {"question", IDI_QUESTION}};
  std::string best;
  long long best_difference = -1;
  for (const auto& c : candidates) {
    long long d = Difference(shown, Drawn(c.id, background, w, h));
    if (best_difference < 0 || d < best_difference) {
      best_difference = d;
      best = c.name;
    }
  }
  return best;
}

}  // namespace driver
