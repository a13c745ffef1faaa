// The rich-edit box: RICHEDIT50W of Msftedit.dll, or RichEdit20W of RichEd20.dll on
// systems that predate Msftedit.dll (before Windows XP SP1).

#include "platform/gui/controls.h"
#include "platform/gui/registry.h"

#include <richedit.h>

#include "platform/win/win.h"

namespace gui {

using namespace detail;

namespace {

const ControlKind kRichEdit{
    .escape_closes_parent = true, .get_value = GetText, .set_value = SetText};

const wchar_t* RichEditClass() {
  Registry& r = registry();
  if (!r.rich_edit_library) {
    r.rich_edit_library.reset(LoadLibraryW(L"Msftedit.dll"));
    r.rich_edit_class = L"RICHEDIT50W";
    if (!r.rich_edit_library) {
      r.rich_edit_library.reset(LoadLibraryW(L"RichEd20.dll"));
      r.rich_edit_class = L"RichEdit20W";
    }
    if (!r.rich_edit_library)
      throw error::RuntimeError("Neither Msftedit.dll nor RichEd20.dll loads");
  }
  return r.rich_edit_class;
}

}  // namespace

void DEFINERICHEDITBOX(const RichEditArgs& a) {
  Window& w = OpenDefinition("DEFINERICHEDITBOX");
  DWORD style = WS_VISIBLE | ES_MULTILINE | ES_WANTRETURN | ES_NOHIDESEL | WS_VSCROLL | WS_HSCROLL |
                (a.read_only ? ES_READONLY : 0) | (a.tab_stop ? WS_TABSTOP : 0);
  Control& c = AddControl(w, {.name = a.name,
                              .kind = &kRichEdit,
                              .window_class = RichEditClass(),
                              .style = style,
                              .ex_style = WS_EX_CLIENTEDGE,
                              .left = a.left,
                              .top = a.top,
                              .width = a.width,
                              .height = a.height});
  // The text mode can only be changed while the box is empty and its undo buffer too,
  // which the creation's own empty text has already filled.
  SendMessageW(c.hwnd, EM_EMPTYUNDOBUFFER, 0, 0);
  if (LRESULT refusal = SendMessageW(c.hwnd, EM_SETTEXTMODE, TM_PLAINTEXT, 0)) {
    // The message answers with a bare nonzero value, not an error code of the system.
    throw error::RuntimeError(
        error::DescribeFailure("EM_SETTEXTMODE", a.name, "", std::to_string(refusal)));
  }
  SendMessageW(c.hwnd, EM_EXLIMITTEXT, 0, a.max_length);

  int size = a.font_size > 0 ? a.font_size : registry().font_size;
  c.own_font = MakeFont(a.font_face, size);
  SendMessageW(c.hwnd, WM_SETFONT, reinterpret_cast<WPARAM>(c.own_font.get()), FALSE);
  CHARFORMAT2W format{};
  format.cbSize = sizeof format;
  format.dwMask = CFM_COLOR | CFM_BOLD | CFM_ITALIC | CFM_UNDERLINE | CFM_STRIKEOUT | CFM_SIZE;
  format.dwEffects = 0;
  format.crTextColor = RGB(0, 0, 0);
  format.yHeight = size * 20;  // twips
  SendMessageW(c.hwnd, EM_SETCHARFORMAT, SCF_ALL, reinterpret_cast<LPARAM>(&format));

  SetWindowTextW(c.hwnd, win::Wide(a.text).c_str());
}

}  // namespace gui
