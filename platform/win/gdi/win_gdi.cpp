// GDI of the headless Windows layer: objects, device contexts and drawing
// into the windows' pixel buffers, with a log of every call.
#include "platform/win/win_internal.h"
#include "platform/win/win_test_control.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <map>
#include <utility>

using simwin::detail::Find;
using simwin::detail::FontMetrics;
using simwin::detail::Window;

namespace {

// Decides which DC slot SelectObject fills: Brush, Pen or Font. Bitmaps are never selected.
enum class Kind { Brush, Pen, Font, Bitmap };

// One record per handle, and which fields matter depends on kind. A default-built object is a
// solid black brush.
struct GdiObject {
  Kind kind = Kind::Brush;
  COLORREF colour = 0;
  bool hollow = false;  // null brush or null pen
  // At least 1 for pens made by CreatePen.
  int penWidth = 1;
  LOGFONTW font;
  // Stock objects are never counted as live, and DeleteObject never removes them.
  bool stock = false;
  // The number shown in the log, e.g. "brush#3". Serials are shared with DCs and are not the
  // handle value.
  int serial = 0;
  // Bitmaps: 32-bit pixels, blue, green, red, unused, rows from the top.
  int width = 0;
  int height = 0;
  std::vector<unsigned char> bits;
};

// A bitmap registered by tests under a module and id. Each LoadImageW of it copies the bits into a
// new Bitmap object.
struct BitmapResource {
  HINSTANCE module;
  WORD id;
  int width;
  int height;
  std::vector<unsigned char> bits;
};

// State for one device context. BeginPaint or GetDC creates it, and EndPaint or ReleaseDC erases
// it.
struct Dc {
  // Null for GetDC(nullptr) and after ForgetWindowDcs. Such a DC then has no pixels to draw into.
  HWND window = nullptr;
  RECT clip;  // client coordinates
  HGDIOBJ pen = nullptr;
  HGDIOBJ brush = nullptr;
  HGDIOBJ font = nullptr;
  COLORREF textColour = RGB(0, 0, 0);
  COLORREF bkColour = RGB(255, 255, 255);
  int bkMode = OPAQUE;
  POINT pos;
  int stretchMode = BLACKONWHITE;
  POINT brushOrg;
  int serial = 0;
};

// All GDI state, shared by every call. The mutex is recursive because locked calls nest, e.g.
// DrawTextW calls MetricsOf while holding the lock.
struct Gdi {
  std::recursive_mutex mutex;
  std::map<HGDIOBJ, GdiObject> objects;
  // Stock objects keyed by GetStockObject index, and system colour brushes keyed by colour index.
  // Both are made on first request and reused after that.
  std::map<int, HGDIOBJ> stock;
  std::map<int, HGDIOBJ> sysBrushes;
  std::map<HDC, Dc> dcs;
  // Handles start high and grow by 0x10 each. This keeps them clear of the values 1 to 31, which
  // Describe and BrushColour read as system colour indices.
  std::uintptr_t nextHandle = 0x5000000;
  int nextSerial = 1;
  // Non-stock objects created minus those deleted.
  int liveObjects = 0;
  std::vector<std::string> log;
  std::vector<BitmapResource> bitmapResources;
};

// Built on first use and never destroyed before program exit.
Gdi& G() {
  static Gdi gdi;
  return gdi;
}

constexpr std::size_t kMaxLogLines = 1 << 16;

void Log(const std::string& line) {
  Gdi& g = G();
  // When the log reaches 65536 lines, the oldest 32768 are dropped, so after the push it holds
  // 32769.
  if (g.log.size() >= kMaxLogLines) g.log.erase(g.log.begin(), g.log.begin() + kMaxLogLines / 2);
  g.log.push_back(line);
}

// Formats a colour as "(r,g,b)", e.g. "(240,240,240)" for the 3D face colour.
std::string Colour(COLORREF c) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "(%d,%d,%d)", GetRValue(c), GetGValue(c), GetBValue(c));
  return buf;
}

// Callers hold the mutex. The same counter feeds both object and DC handles.
HGDIOBJ NewHandle() {
  Gdi& g = G();
  g.nextHandle += 0x10;
  return reinterpret_cast<HGDIOBJ>(g.nextHandle);
}

// Numbers the object, counts it as live unless it is stock, and stores a copy under a fresh
// handle.
HGDIOBJ AddObject(GdiObject o) {
  Gdi& g = G();
  o.serial = g.nextSerial++;
  HGDIOBJ h = NewHandle();
  if (!o.stock) ++g.liveObjects;
  g.objects.emplace(h, o);
  return h;
}

GdiObject* Obj(HGDIOBJ h) {
  auto it = G().objects.find(h);
  return it == G().objects.end() ? nullptr : &it->second;
}

Dc* DcOf(HDC h) {
  auto it = G().dcs.find(h);
  return it == G().dcs.end() ? nullptr : &it->second;
}

// Builds log text for a handle: "none" for unknown handles, and "syscolourN" for the small
// integers that mean system colour index + 1, so handle 16 shows as syscolour15.
std::string Describe(HGDIOBJ h) {
  // Brushes given as a system colour index + 1.
  const auto v = reinterpret_cast<ULONG_PTR>(h);
  if (v > 0 && v <= 31) return "syscolour" + std::to_string(v - 1) + Colour(simwin::detail::SystemColour(static_cast<int>(v - 1)));
  const GdiObject* o = Obj(h);
  if (!o) return "none";
  const std::string id = "#" + std::to_string(o->serial);
  switch (o->kind) {
    case Kind::Brush: return o->hollow ? "nullbrush" + id : "brush" + id + Colour(o->colour);
    case Kind::Pen:
      return o->hollow ? "nullpen" + id : "pen" + id + Colour(o->colour) + "w" + std::to_string(o->penWidth);
    case Kind::Font: return "font" + id + "(" + std::to_string(o->font.lfHeight) + "," + std::to_string(o->font.lfWeight) + ")";
    case Kind::Bitmap: return "bitmap" + id + "(" + std::to_string(o->width) + "x" + std::to_string(o->height) + ")";
  }
  // Reached only for a kind value outside the enum.
  return "?";
}

std::string DcName(HDC h) {
  const Dc* d = DcOf(h);
  return d ? "dc#" + std::to_string(d->serial) : "dc?";
}

std::string Hex(UINT v) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "0x%X", v);
  return buf;
}

std::string Rect(int l, int t, int r, int b) {
  return std::to_string(l) + "," + std::to_string(t) + "," + std::to_string(r) + "," + std::to_string(b);
}

// Each stock object is made once and cached. An unsupported index gives null and caches nothing.
// Brush cases only set colour, because a default GdiObject is already a brush.
HGDIOBJ StockHandle(int index) {
  Gdi& g = G();
  if (auto it = g.stock.find(index); it != g.stock.end()) return it->second;
  GdiObject o;
  o.stock = true;
  switch (index) {
    case WHITE_BRUSH: o.colour = RGB(255, 255, 255); break;
    case LTGRAY_BRUSH: o.colour = RGB(192, 192, 192); break;
    case GRAY_BRUSH: o.colour = RGB(128, 128, 128); break;
    case DKGRAY_BRUSH: o.colour = RGB(64, 64, 64); break;
    case BLACK_BRUSH: o.colour = RGB(0, 0, 0); break;
    case NULL_BRUSH: o.hollow = true; break;
    case WHITE_PEN: o.kind = Kind::Pen; o.colour = RGB(255, 255, 255); break;
    case BLACK_PEN: o.kind = Kind::Pen; o.colour = RGB(0, 0, 0); break;
    case NULL_PEN: o.kind = Kind::Pen; o.hollow = true; break;
    case SYSTEM_FONT:
      o.kind = Kind::Font;
      // A positive height of 16 gives a 16-pixel line in MetricsOf. DEFAULT_GUI_FONT's -11 gives
      // 13.
      o.font.lfHeight = 16;
      o.font.lfWeight = FW_BOLD;
      break;
    case DEFAULT_GUI_FONT:
      o.kind = Kind::Font;
      o.font.lfHeight = -11;
      o.font.lfWeight = FW_NORMAL;
      break;
    default: return nullptr;
  }
  HGDIOBJ h = AddObject(o);
  g.stock.emplace(index, h);
  return h;
}

// The drawing target of a device context: its window's pixels and the clip
// rectangle within them.
struct Target {
  // Points into the window's buffer, so the target is valid only while the lock is held and the
  // window lives.
  std::vector<std::uint32_t>* pixels = nullptr;
  int width = 0;
  RECT clip;
  bool Empty() const { return !pixels || clip.right <= clip.left || clip.bottom <= clip.top; }
  // Pixels outside the clip are dropped. TargetOf has already limited the clip to the buffer, so
  // the index stays in range.
  void Put(int x, int y, std::uint32_t px) const {
    if (x < clip.left || x >= clip.right || y < clip.top || y >= clip.bottom) return;
    (*pixels)[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)] = px;
  }
  // Right and bottom are exclusive. The rectangle is first cut to the clip, and if that leaves it
  // empty the loops do nothing.
  void Fill(int l, int t, int r, int b, std::uint32_t px) const {
    l = std::max(l, static_cast<int>(clip.left));
    t = std::max(t, static_cast<int>(clip.top));
    r = std::min(r, static_cast<int>(clip.right));
    b = std::min(b, static_cast<int>(clip.bottom));
    for (int y = t; y < b; ++y)
      for (int x = l; x < r; ++x)
        (*pixels)[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)] = px;
  }
};

// Intersects the DC clip with the buffer. A clip of (-5,0,500,40) on a 200x30 buffer becomes
// (0,0,200,30). An unknown window leaves pixels null, so Empty() is true.
Target TargetOf(const Dc& d) {
  Target t;
  Window* w = Find(d.window);
  if (!w) return t;
  t.pixels = &w->pixels;
  t.width = w->bufferWidth;
  t.clip = RECT{std::max(0, static_cast<int>(d.clip.left)), std::max(0, static_cast<int>(d.clip.top)),
                std::min(w->bufferWidth, static_cast<int>(d.clip.right)),
                std::min(w->bufferHeight, static_cast<int>(d.clip.bottom))};
  return t;
}

// A brush's colour, or false for a hollow or unknown brush.
bool BrushColour(HGDIOBJ brush, COLORREF& colour) {
  // Like Describe, the values 1 to 31 are system colour index + 1. Pens, fonts and bitmaps passed
  // as brushes give false.
  const auto v = reinterpret_cast<ULONG_PTR>(brush);
  if (v > 0 && v <= 31) {
    colour = simwin::detail::SystemColour(static_cast<int>(v - 1));
    return true;
  }
  const GdiObject* o = Obj(brush);
  if (!o || o->kind != Kind::Brush || o->hollow) return false;
  colour = o->colour;
  return true;
}

// The pen's colour and width, or false for a null pen.
bool PenOf(const Dc& d, COLORREF& colour, int& width) {
  const GdiObject* o = Obj(d.pen);
  if (!o || o->kind != Kind::Pen || o->hollow) return false;
  colour = o->colour;
  width = std::max(1, o->penWidth);
  return true;
}

// Wide pens stamp a square centred on the point. Width 3 at (10,10) fills 9..11 in both
// directions.
void PenDot(const Target& t, int x, int y, int width, std::uint32_t px) {
  if (width <= 1) {
    t.Put(x, y, px);
    return;
  }
  const int o = (width - 1) / 2;
  t.Fill(x - o, y - o, x - o + width, y - o + width, px);
}

// A line without its end pixel.
void Line(const Target& t, int x0, int y0, int x1, int y1, int width, std::uint32_t px) {
  // Integer line stepping whose loop stops before drawing the end point, so consecutive LineTo
  // calls don't draw a shared vertex twice. A zero-length line draws nothing. (0,0) to (3,1) draws
  // (0,0), (1,0) and (2,1).
  int dx = std::abs(x1 - x0);
  int dy = -std::abs(y1 - y0);
  const int sx = x0 < x1 ? 1 : -1;
  const int sy = y0 < y1 ? 1 : -1;
  int err = dx + dy;
  while (x0 != x1 || y0 != y1) {
    PenDot(t, x0, y0, width, px);
    const int e2 = 2 * err;
    if (e2 >= dy) {
      err += dy;
      x0 += sx;
    }
    if (e2 <= dx) {
      err += dx;
      y0 += sy;
    }
  }
}

// New DCs select a black pen, a white brush and the system font. The caller holds the mutex.
HDC NewDc(HWND window, const RECT& clip) {
  Gdi& g = G();
  Dc d;
  d.window = window;
  d.clip = clip;
  d.pen = StockHandle(BLACK_PEN);
  d.brush = StockHandle(WHITE_BRUSH);
  d.font = StockHandle(SYSTEM_FONT);
  d.serial = g.nextSerial++;
  HDC h = reinterpret_cast<HDC>(NewHandle());
  g.dcs.emplace(h, d);
  return h;
}

// True only if the handle was a live DC, so a second release fails.
bool ReleaseDcHandle(HDC dc) { return G().dcs.erase(dc) > 0; }

// Removes mnemonic markers: "&&" gives "&", "&F" gives "F", and a trailing lone "&" is dropped.
std::wstring StripPrefixes(const std::wstring& s) {
  std::wstring out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == L'&' && i + 1 < s.size()) ++i;
    else if (s[i] == L'&') continue;
    out.push_back(s[i]);
  }
  return out;
}

// CR, LF and CRLF each end a line. In single-line mode breaks are removed without adding a space.
// There is always at least one line, so "" gives one empty line and "a\n" gives "a" and "".
std::vector<std::wstring> SplitLines(const std::wstring& s, bool single) {
  std::vector<std::wstring> lines(1);
  for (std::size_t i = 0; i < s.size(); ++i) {
    const wchar_t c = s[i];
    if (c == L'\r' || c == L'\n') {
      if (single) continue;
      if (c == L'\r' && i + 1 < s.size() && s[i + 1] == L'\n') ++i;
      lines.emplace_back();
    } else {
      lines.back().push_back(c);
    }
  }
  return lines;
}

// Greedy wrapping on single spaces. A word joins the current line unless the joined text is wider
// than width. A word wider than width alone stays unbroken on its own line, and empty input lines
// stay as empty output lines.
std::vector<std::wstring> WrapWords(const std::vector<std::wstring>& lines, int width, const FontMetrics& f) {
  std::vector<std::wstring> out;
  for (const std::wstring& line : lines) {
    std::wstring cur;
    std::size_t i = 0;
    if (line.empty()) out.emplace_back();
    while (i < line.size()) {
      std::size_t j = line.find(L' ', i);
      if (j == std::wstring::npos) j = line.size();
      const std::wstring word = line.substr(i, j - i);
      const std::wstring joined = cur.empty() ? word : cur + L' ' + word;
      if (!cur.empty() && simwin::detail::TextWidth(joined, f) > width) {
        out.push_back(cur);
        cur = word;
      } else {
        cur = joined;
      }
      i = j + 1;
      if (j == line.size()) break;
    }
    if (!line.empty()) out.push_back(cur);
  }
  return out;
}

}  // namespace

namespace simwin::detail {

// Any index not listed here answers black.
COLORREF SystemColour(int index) {
  switch (index) {
    case COLOR_WINDOW: return RGB(255, 255, 255);
    case COLOR_WINDOWTEXT: return RGB(0, 0, 0);
    case COLOR_HIGHLIGHT: return RGB(0, 120, 215);
    case COLOR_HIGHLIGHTTEXT: return RGB(255, 255, 255);
    case COLOR_3DFACE: return RGB(240, 240, 240);
    case COLOR_3DSHADOW: return RGB(160, 160, 160);
    case COLOR_GRAYTEXT: return RGB(109, 109, 109);
    case COLOR_BTNTEXT: return RGB(0, 0, 0);
    case COLOR_3DHILIGHT: return RGB(255, 255, 255);
    case COLOR_3DDKSHADOW: return RGB(105, 105, 105);
    default: return RGB(0, 0, 0);
  }
}

// An unknown handle or a non-font falls back to the system font. Height -11 gives lineHeight 13,
// scale 1 and advance 6. The bold system font of height 16 gives 16, scale 1 and advance 7. Height
// 0 gives 13, and height 24 gives scale 2 and advance 12.
FontMetrics MetricsOf(HFONT font) {
  std::lock_guard lock(G().mutex);
  const GdiObject* o = Obj(font);
  if (!o || o->kind != Kind::Font) o = Obj(StockHandle(SYSTEM_FONT));
  FontMetrics m;
  const LONG h = o->font.lfHeight;
  // A negative height is the characters' own, to which the leading adds 2.
  m.lineHeight = h < 0 ? -h + 2 : (h > 0 ? h : 13);
  m.scale = std::max(1, m.lineHeight / 10);
  m.bold = o->font.lfWeight >= 600;
  m.advance = 6 * m.scale + (m.bold ? 1 : 0);
  return m;
}

// Detaches the window's DCs, so later drawing through them finds no window pixels.
void ForgetWindowDcs(HWND window) {
  std::lock_guard lock(G().mutex);
  // A DC the window's code never released still counts as live.
  for (auto& [h, d] : G().dcs)
    if (d.window == window) d.window = nullptr;
}

// Objects, stock caches and the live counter are kept, so handles made earlier stay usable. Only
// DCs, the log and the registered bitmaps are cleared.
void ResetGdi() {
  std::lock_guard lock(G().mutex);
  G().dcs.clear();
  G().log.clear();
  G().bitmapResources.clear();
}

}  // namespace simwin::detail

// Paints only the invalid rectangle if one is pending, and otherwise the whole buffer. The invalid
// and erase flags are cleared before painting, so invalidations made while painting survive for
// the next paint.
HDC BeginPaint(HWND window, PAINTSTRUCT* ps) {
  Window* w = Find(window);
  if (!w || !ps) return nullptr;
  const RECT clip = w->invalid ? w->invalidRect : RECT{0, 0, w->bufferWidth, w->bufferHeight};
  const bool erase = w->eraseNeeded;
  w->invalid = false;
  w->eraseNeeded = false;
  HDC dc;
  {
    std::lock_guard lock(G().mutex);
    dc = NewDc(window, clip);
    Log("BeginPaint(" + DcName(dc) + ", " + Rect(clip.left, clip.top, clip.right, clip.bottom) + ")");
  }
  *ps = PAINTSTRUCT{};
  ps->hdc = dc;
  ps->rcPaint = clip;
  // WM_ERASEBKGND is sent outside the lock. A nonzero answer means the window erased itself, so
  // fErase is FALSE. Without a pending erase, fErase stays FALSE.
  if (erase) ps->fErase = SendMessageW(window, WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc), 0) ? FALSE : TRUE;
  return dc;
}

BOOL EndPaint(HWND, const PAINTSTRUCT* ps) {
  if (!ps) return FALSE;
  std::lock_guard lock(G().mutex);
  Log("EndPaint(" + DcName(ps->hdc) + ")");
  // FALSE when this DC was already released.
  return ReleaseDcHandle(ps->hdc) ? TRUE : FALSE;
}

HDC GetDC(HWND window) {
  Window* w = Find(window);
  // A non-null window that is not found gives no DC. A null window gives a DC with an empty clip.
  if (window && !w) return nullptr;
  std::lock_guard lock(G().mutex);
  HDC dc = NewDc(window, w ? RECT{0, 0, w->bufferWidth, w->bufferHeight} : RECT{});
  Log("GetDC(" + DcName(dc) + ")");
  return dc;
}

int ReleaseDC(HWND, HDC dc) {
  std::lock_guard lock(G().mutex);
  Log("ReleaseDC(" + DcName(dc) + ")");
  return ReleaseDcHandle(dc) ? 1 : 0;
}

HBRUSH CreateSolidBrush(COLORREF colour) {
  std::lock_guard lock(G().mutex);
  GdiObject o;
  o.colour = colour;
  // Counts as live until DeleteObject removes it.
  HGDIOBJ h = AddObject(o);
  Log("CreateSolidBrush" + Colour(colour) + " = " + Describe(h));
  return h;
}

HPEN CreatePen(int style, int width, COLORREF colour) {
  std::lock_guard lock(G().mutex);
  GdiObject o;
  o.kind = Kind::Pen;
  o.colour = colour;
  o.hollow = style == PS_NULL;
  // A width of zero or less becomes 1. The log still shows the requested width.
  o.penWidth = std::max(1, width);
  HGDIOBJ h = AddObject(o);
  Log("CreatePen(" + std::to_string(style) + ", " + std::to_string(width) + ", " + Colour(colour) + ") = " + Describe(h));
  return h;
}

HFONT CreateFontIndirectW(const LOGFONTW* font) {
  if (!font) return nullptr;
  std::lock_guard lock(G().mutex);
  GdiObject o;
  o.kind = Kind::Font;
  o.font = *font;
  // Forces a terminator even if the caller's face name filled the array.
  o.font.lfFaceName[LF_FACESIZE - 1] = L'\0';
  HGDIOBJ h = AddObject(o);
  Log("CreateFont = " + Describe(h));
  return h;
}

HFONT CreateFontW(int height, int width, int escapement, int orientation, int weight, DWORD italic, DWORD underline,
                  DWORD strikeOut, DWORD charSet, DWORD outPrecision, DWORD clipPrecision, DWORD quality,
                  DWORD pitchAndFamily, LPCWSTR face) {
  LOGFONTW lf;
  lf.lfHeight = height;
  lf.lfWidth = width;
  lf.lfEscapement = escapement;
  lf.lfOrientation = orientation;
  lf.lfWeight = weight;
  lf.lfItalic = static_cast<BYTE>(italic);
  lf.lfUnderline = static_cast<BYTE>(underline);
  lf.lfStrikeOut = static_cast<BYTE>(strikeOut);
  lf.lfCharSet = static_cast<BYTE>(charSet);
  lf.lfOutPrecision = static_cast<BYTE>(outPrecision);
  lf.lfClipPrecision = static_cast<BYTE>(clipPrecision);
  lf.lfQuality = static_cast<BYTE>(quality);
  lf.lfPitchAndFamily = static_cast<BYTE>(pitchAndFamily);
  // At most LF_FACESIZE - 1 characters are copied, and CreateFontIndirectW forces the terminator.
  if (face) std::wcsncpy(lf.lfFaceName, face, LF_FACESIZE - 1);
  return CreateFontIndirectW(&lf);
}

HGDIOBJ GetStockObject(int index) {
  std::lock_guard lock(G().mutex);
  HGDIOBJ h = StockHandle(index);
  Log("GetStockObject(" + std::to_string(index) + ") = " + Describe(h));
  return h;
}

HBRUSH GetSysColorBrush(int index) {
  std::lock_guard lock(G().mutex);
  Gdi& g = G();
  // Each index maps to one stock brush, made on first use. It is a real object handle, not the
  // index + 1 form.
  if (auto it = g.sysBrushes.find(index); it != g.sysBrushes.end()) {
    Log("GetSysColorBrush(" + std::to_string(index) + ") = " + Describe(it->second));
    return it->second;
  }
  GdiObject o;
  o.stock = true;
  o.colour = simwin::detail::SystemColour(index);
  HGDIOBJ h = AddObject(o);
  g.sysBrushes.emplace(index, h);
  Log("GetSysColorBrush(" + std::to_string(index) + ") = " + Describe(h));
  return h;
}

DWORD GetSysColor(int index) {
  std::lock_guard lock(G().mutex);
  const COLORREF c = simwin::detail::SystemColour(index);
  Log("GetSysColor(" + std::to_string(index) + ") = " + Colour(c));
  return c;
}

HGDIOBJ SelectObject(HDC dc, HGDIOBJ object) {
  std::lock_guard lock(G().mutex);
  Dc* d = DcOf(dc);
  GdiObject* o = Obj(object);
  Log("SelectObject(" + DcName(dc) + ", " + Describe(object) + ")");
  // The call is logged before any checks. Bitmaps and unknown handles or DCs return null and
  // change nothing.
  if (!d || !o || o->kind == Kind::Bitmap) return nullptr;  // no memory device contexts here
  // The object's kind picks the slot to replace, and the previous selection is returned.
  HGDIOBJ* slot = o->kind == Kind::Brush ? &d->brush : o->kind == Kind::Pen ? &d->pen : &d->font;
  HGDIOBJ old = *slot;
  *slot = object;
  return old;
}

BOOL DeleteObject(HGDIOBJ object) {
  std::lock_guard lock(G().mutex);
  Gdi& g = G();
  GdiObject* o = Obj(object);
  Log("DeleteObject(" + Describe(object) + ")");
  if (!o) return FALSE;
  // Stock objects report success but stay.
  if (o->stock) return TRUE;
  for (const auto& [h, d] : g.dcs)
    if (d.pen == object || d.brush == object || d.font == object) return FALSE;
  g.objects.erase(object);
  --g.liveObjects;
  return TRUE;
}

namespace {

// The DC setters: log the call, swap one field, answer the old value (fail
// when the DC is unknown or refuses the value).
template <class T>
T SwapDcField(HDC dc, const char* name, const std::string& shown, T Dc::*field, T value, T fail, bool valid = true) {
  std::lock_guard lock(G().mutex);
  Dc* d = DcOf(dc);
  Log(std::string(name) + "(" + DcName(dc) + ", " + shown + ")");
  // A refused value is still logged but leaves the field unchanged.
  if (!d || !valid) return fail;
  return std::exchange(d->*field, value);
}

}  // namespace

COLORREF SetTextColor(HDC dc, COLORREF colour) {
  return SwapDcField(dc, "SetTextColor", Colour(colour), &Dc::textColour, colour, CLR_INVALID);
}

COLORREF SetBkColor(HDC dc, COLORREF colour) {
  return SwapDcField(dc, "SetBkColor", Colour(colour), &Dc::bkColour, colour, CLR_INVALID);
}

int SetBkMode(HDC dc, int mode) {
  // Only TRANSPARENT and OPAQUE are accepted. Anything else answers 0.
  return SwapDcField(dc, "SetBkMode", std::to_string(mode), &Dc::bkMode, mode, 0, mode == TRANSPARENT || mode == OPAQUE);
}

int SetStretchBltMode(HDC dc, int mode) {
  return SwapDcField(dc, "SetStretchBltMode", std::to_string(mode), &Dc::stretchMode, mode, 0);
}

BOOL SetBrushOrgEx(HDC dc, int x, int y, POINT* old) {
  std::lock_guard lock(G().mutex);
  Dc* d = DcOf(dc);
  Log("SetBrushOrgEx(" + DcName(dc) + ", " + std::to_string(x) + "," + std::to_string(y) + ")");
  if (!d) return FALSE;
  if (old) *old = d->brushOrg;
  d->brushOrg = POINT{x, y};
  return TRUE;
}

int FillRect(HDC dc, const RECT* rect, HBRUSH brush) {
  std::lock_guard lock(G().mutex);
  Dc* d = DcOf(dc);
  // A null rectangle returns 0 without logging.
  if (!rect) return 0;
  Log("FillRect(" + DcName(dc) + ", " + Rect(rect->left, rect->top, rect->right, rect->bottom) + ", " + Describe(brush) + ")");
  COLORREF c;
  // A hollow or unknown brush draws nothing but still reports success for a known DC.
  if (!d || !BrushColour(brush, c)) return d ? 1 : 0;
  TargetOf(*d).Fill(rect->left, rect->top, rect->right, rect->bottom, simwin::detail::PixelOf(c));
  return 1;
}

int FrameRect(HDC dc, const RECT* rect, HBRUSH brush) {
  std::lock_guard lock(G().mutex);
  Dc* d = DcOf(dc);
  if (!rect) return 0;
  Log("FrameRect(" + DcName(dc) + ", " + Rect(rect->left, rect->top, rect->right, rect->bottom) + ", " + Describe(brush) + ")");
  COLORREF c;
  if (!d || !BrushColour(brush, c)) return d ? 1 : 0;
  const Target t = TargetOf(*d);
  const std::uint32_t px = simwin::detail::PixelOf(c);
  const RECT& r = *rect;
  // An empty or inverted rectangle gets no frame. Otherwise each edge is one pixel thick, inside
  // the rectangle.
  if (r.right <= r.left || r.bottom <= r.top) return 1;
  t.Fill(r.left, r.top, r.right, r.top + 1, px);
  t.Fill(r.left, r.bottom - 1, r.right, r.bottom, px);
  t.Fill(r.left, r.top, r.left + 1, r.bottom, px);
  t.Fill(r.right - 1, r.top, r.right, r.bottom, px);
  return 1;
}

BOOL Rectangle(HDC dc, int left, int top, int right, int bottom) {
  std::lock_guard lock(G().mutex);
  Dc* d = DcOf(dc);
  if (!d) return FALSE;
  Log("Rectangle(" + DcName(dc) + ", " + Rect(left, top, right, bottom) + ", " + Describe(d->pen) + ", " +
      Describe(d->brush) + ")");
  // Corners given in any order are normalised first.
  if (right < left) std::swap(left, right);
  if (bottom < top) std::swap(top, bottom);
  const Target t = TargetOf(*d);
  COLORREF pen;
  int pw;
  COLORREF fill;
  const bool hasFill = BrushColour(d->brush, fill);
  if (!PenOf(*d, pen, pw)) {
    // Without a pen, the fill stops one pixel short on the right and bottom. (0,0,10,10) fills
    // 0..8 in both directions.
    if (hasFill) t.Fill(left, top, right - 1, bottom - 1, simwin::detail::PixelOf(fill));
    return TRUE;
  }
  // With pen width pw, the border covers pw pixels inside the rectangle and the fill goes within
  // it. For (0,0,10,10) with pw 1, the border is rows and columns 0 and 9, and the fill is 1..8.
  if (hasFill) t.Fill(left + pw, top + pw, right - pw, bottom - pw, simwin::detail::PixelOf(fill));
  const std::uint32_t px = simwin::detail::PixelOf(pen);
  t.Fill(left, top, right, std::min(bottom, top + pw), px);
  t.Fill(left, std::max(top, bottom - pw), right, bottom, px);
  t.Fill(left, top, std::min(right, left + pw), bottom, px);
  t.Fill(std::max(left, right - pw), top, right, bottom, px);
  return TRUE;
}

BOOL Polygon(HDC dc, const POINT* points, int count) {
  std::lock_guard lock(G().mutex);
  Dc* d = DcOf(dc);
  if (!d || !points || count < 2) return FALSE;
  std::string pts;
  for (int i = 0; i < count; ++i) pts += (i ? " " : "") + std::to_string(points[i].x) + "," + std::to_string(points[i].y);
  Log("Polygon(" + DcName(dc) + ", " + pts + ", " + Describe(d->pen) + ", " + Describe(d->brush) + ")");
  const Target t = TargetOf(*d);
  COLORREF fill;
  if (BrushColour(d->brush, fill) && !t.Empty()) {
    // Alternate fill, a pixel in when its centre is.
    const std::uint32_t px = simwin::detail::PixelOf(fill);
    LONG minY = points[0].y;
    LONG maxY = points[0].y;
    for (int i = 1; i < count; ++i) {
      minY = std::min(minY, points[i].y);
      maxY = std::max(maxY, points[i].y);
    }
    std::vector<double> xs;
    // Each row is sampled at its centre y + 0.5. Sorted edge crossings are filled in pairs, which
    // gives the even-odd rule. Horizontal edges never cross.
    for (LONG y = minY; y < maxY; ++y) {
      const double yc = y + 0.5;
      xs.clear();
      for (int i = 0; i < count; ++i) {
        const POINT a = points[i];
        const POINT b = points[(i + 1) % count];
        if ((a.y <= yc) == (b.y <= yc)) continue;
        // For the square (0,0),(4,0),(4,4),(0,4), row 0 crosses at x 4 and x 0, which rounds to
        // the span 0..3.
        xs.push_back(a.x + (yc - a.y) * (b.x - a.x) / static_cast<double>(b.y - a.y));
      }
      std::sort(xs.begin(), xs.end());
      for (std::size_t k = 0; k + 1 < xs.size(); k += 2) {
        // ceil(x - 0.5) gives the first pixel whose centre lies at or right of the crossing.
        const int x0 = static_cast<int>(std::ceil(xs[k] - 0.5));
        const int x1 = static_cast<int>(std::ceil(xs[k + 1] - 0.5));
        t.Fill(x0, y, x1, y + 1, px);
      }
    }
  }
  COLORREF pen;
  int pw;
  if (PenOf(*d, pen, pw))
    for (int i = 0; i < count; ++i) {
      const POINT a = points[i];
      const POINT b = points[(i + 1) % count];
      // The last edge joins the final point back to the first, so the outline is always closed.
      Line(t, a.x, a.y, b.x, b.y, pw, simwin::detail::PixelOf(pen));
    }
  return TRUE;
}

BOOL MoveToEx(HDC dc, int x, int y, POINT* old) {
  std::lock_guard lock(G().mutex);
  Dc* d = DcOf(dc);
  Log("MoveToEx(" + DcName(dc) + ", " + std::to_string(x) + "," + std::to_string(y) + ")");
  if (!d) return FALSE;
  if (old) *old = d->pos;
  d->pos = POINT{x, y};
  return TRUE;
}

BOOL LineTo(HDC dc, int x, int y) {
  std::lock_guard lock(G().mutex);
  Dc* d = DcOf(dc);
  if (!d) return FALSE;
  Log("LineTo(" + DcName(dc) + ", " + std::to_string(x) + "," + std::to_string(y) + ", " + Describe(d->pen) + ")");
  COLORREF pen;
  int pw;
  if (PenOf(*d, pen, pw)) Line(TargetOf(*d), d->pos.x, d->pos.y, x, y, pw, simwin::detail::PixelOf(pen));
  // The position moves even when the pen is null.
  d->pos = POINT{x, y};
  return TRUE;
}

COLORREF SetPixel(HDC dc, int x, int y, COLORREF colour) {
  std::lock_guard lock(G().mutex);
  Dc* d = DcOf(dc);
  Log("SetPixel(" + DcName(dc) + ", " + std::to_string(x) + "," + std::to_string(y) + ", " + Colour(colour) + ")");
  if (!d) return CLR_INVALID;
  TargetOf(*d).Put(x, y, simwin::detail::PixelOf(colour));
  // Answers the requested colour even when the pixel fell outside the clip and was not drawn.
  return colour;
}

COLORREF GetPixel(HDC dc, int x, int y) {
  std::lock_guard lock(G().mutex);
  Dc* d = DcOf(dc);
  Log("GetPixel(" + DcName(dc) + ", " + std::to_string(x) + "," + std::to_string(y) + ")");
  if (!d) return CLR_INVALID;
  const Target t = TargetOf(*d);
  if (t.Empty() || x < t.clip.left || x >= t.clip.right || y < t.clip.top || y >= t.clip.bottom) return CLR_INVALID;
  const std::uint32_t px = (*t.pixels)[static_cast<std::size_t>(y) * static_cast<std::size_t>(t.width) + static_cast<std::size_t>(x)];
  // Red is read from bits 16..23 of the buffer pixel, green from 8..15 and blue from 0..7.
  return RGB(static_cast<BYTE>(px >> 16), static_cast<BYTE>(px >> 8), static_cast<BYTE>(px));
}

int DrawTextW(HDC dc, LPCWSTR text, int count, RECT* rect, UINT format) {
  if (!text || !rect) return 0;
  std::lock_guard lock(G().mutex);
  Dc* d = DcOf(dc);
  if (!d) return 0;
  std::wstring s(text, count < 0 ? std::wcslen(text) : static_cast<std::size_t>(count));
  {
    std::string narrow;
    // The log shows printable ASCII only, and every other character becomes '?'.
    for (wchar_t c : s) narrow.push_back(c >= 0x20 && c < 0x7F ? static_cast<char>(c) : '?');
    Log("DrawTextW(" + DcName(dc) + ", \"" + narrow + "\", " + Rect(rect->left, rect->top, rect->right, rect->bottom) +
        ", " + Hex(format) + ", " + Describe(d->font) + ")");
  }
  // The text is prepared in order: strip prefixes, split into lines, wrap if asked, then measure
  // every line.
  if (!(format & DT_NOPREFIX)) s = StripPrefixes(s);
  const FontMetrics f = simwin::detail::MetricsOf(d->font);
  const bool single = (format & DT_SINGLELINE) != 0;
  std::vector<std::wstring> lines = SplitLines(s, single);
  if (!single && (format & DT_WORDBREAK)) lines = WrapWords(lines, rect->right - rect->left, f);
  const int height = static_cast<int>(lines.size()) * f.lineHeight;
  int widest = 0;
  for (const std::wstring& l : lines) widest = std::max(widest, simwin::detail::TextWidth(l, f));
  // DT_CALCRECT only sets the right and bottom to the text's size and draws nothing.
  if (format & DT_CALCRECT) {
    rect->right = rect->left + widest;
    rect->bottom = rect->top + height;
    return height;
  }
  int y = rect->top;
  // Vertical placement applies to single-line text only. A 20-pixel-high rectangle with 16-pixel
  // lines starts at top + 2. DT_BOTTOM, tested later, wins over DT_VCENTER.
  if (single && (format & DT_VCENTER)) y = rect->top + (rect->bottom - rect->top - f.lineHeight) / 2;
  if (single && (format & DT_BOTTOM)) y = rect->bottom - f.lineHeight;
  Target t = TargetOf(*d);
  if (t.Empty()) return height;
  // Unless DT_NOCLIP, drawing is limited to the rectangle as well as the DC clip. The height is
  // returned even when nothing is visible.
  if (!(format & DT_NOCLIP)) {
    t.clip.left = std::max(t.clip.left, rect->left);
    t.clip.top = std::max(t.clip.top, rect->top);
    t.clip.right = std::min(t.clip.right, rect->right);
    t.clip.bottom = std::min(t.clip.bottom, rect->bottom);
    if (t.Empty()) return height;
  }
  for (const std::wstring& l : lines) {
    const int w = simwin::detail::TextWidth(l, f);
    int x = rect->left;
    // Centering a 40-pixel line in a 100-pixel rectangle starts it at left + 30. Right alignment
    // can start before left for text wider than the rectangle.
    if (format & DT_CENTER) x = rect->left + (rect->right - rect->left - w) / 2;
    else if (format & DT_RIGHT) x = rect->right - w;
    // OPAQUE mode paints the background behind each line's text box only.
    if (d->bkMode == OPAQUE) t.Fill(x, y, x + w, y + f.lineHeight, simwin::detail::PixelOf(d->bkColour));
    simwin::detail::RasterText(*t.pixels, t.width, t.clip, x, y, l, f, d->textColour);
    y += f.lineHeight;
  }
  return height;
}

BOOL TextOutW(HDC dc, int x, int y, LPCWSTR text, int count) {
  // Unlike DrawTextW, the count must be given. Prefixes and line breaks are drawn as they are.
  if (!text || count < 0) return FALSE;
  std::lock_guard lock(G().mutex);
  Dc* d = DcOf(dc);
  if (!d) return FALSE;
  const std::wstring s(text, static_cast<std::size_t>(count));
  Log("TextOutW(" + DcName(dc) + ", " + std::to_string(x) + "," + std::to_string(y) + ", " + std::to_string(count) + " chars)");
  const FontMetrics f = simwin::detail::MetricsOf(d->font);
  const Target t = TargetOf(*d);
  if (t.Empty()) return TRUE;
  if (d->bkMode == OPAQUE)
    t.Fill(x, y, x + simwin::detail::TextWidth(s, f), y + f.lineHeight, simwin::detail::PixelOf(d->bkColour));
  simwin::detail::RasterText(*t.pixels, t.width, t.clip, x, y, s, f, d->textColour);
  return TRUE;
}

BOOL GetTextExtentPoint32W(HDC dc, LPCWSTR text, int count, SIZE* size) {
  if (!text || !size || count < 0) return FALSE;
  std::lock_guard lock(G().mutex);
  Dc* d = DcOf(dc);
  Log("GetTextExtentPoint32W(" + DcName(dc) + ", " + std::to_string(count) + " chars)");
  if (!d) return FALSE;
  const FontMetrics f = simwin::detail::MetricsOf(d->font);
  size->cx = simwin::detail::TextWidth(std::wstring(text, static_cast<std::size_t>(count)), f);
  // The height is one line whatever the text holds.
  size->cy = f.lineHeight;
  return TRUE;
}

int StretchDIBits(HDC dc, int xDest, int yDest, int destWidth, int destHeight, int xSrc, int ySrc, int srcWidth,
                  int srcHeight, const void* bits, const BITMAPINFO* info, UINT usage, DWORD rop) {
  std::lock_guard lock(G().mutex);
  Dc* d = DcOf(dc);
  Log("StretchDIBits(" + DcName(dc) + ", " + Rect(xDest, yDest, destWidth, destHeight) + ", " +
      Rect(xSrc, ySrc, srcWidth, srcHeight) + ")");
  // Only 32-bit BI_RGB source data, DIB_RGB_COLORS and SRCCOPY are supported. Anything else
  // answers 0.
  if (!d || !bits || !info || usage != DIB_RGB_COLORS || rop != SRCCOPY) return 0;
  const BITMAPINFOHEADER& h = info->bmiHeader;
  if (h.biBitCount != 32 || h.biCompression != BI_RGB || h.biWidth <= 0 || h.biHeight == 0) return 0;
  if (destWidth <= 0 || destHeight <= 0 || srcWidth <= 0 || srcHeight <= 0) return 0;
  const int imgW = h.biWidth;
  const int imgH = std::abs(h.biHeight);
  const bool topDown = h.biHeight < 0;
  const auto* src = static_cast<const unsigned char*>(bits);
  const Target t = TargetOf(*d);
  if (t.Empty()) return srcHeight;
  // Nearest source pixel for every destination pixel, in every stretch mode.
  for (int dy = 0; dy < destHeight; ++dy) {
    // Nearest-neighbour sampling at pixel centres. Stretching 2 source rows to 4 maps destination
    // rows 0 to 3 onto source rows 0, 0, 1 and 1.
    const int sy = ySrc + static_cast<int>((static_cast<long long>(2 * dy + 1) * srcHeight) / (2LL * destHeight));
    if (sy < 0 || sy >= imgH) continue;
    // Positive biHeight rows are stored bottom-up, so they are flipped.
    const int row = topDown ? sy : imgH - 1 - sy;
    for (int dx = 0; dx < destWidth; ++dx) {
      const int sx = xSrc + static_cast<int>((static_cast<long long>(2 * dx + 1) * srcWidth) / (2LL * destWidth));
      if (sx < 0 || sx >= imgW) continue;
      const unsigned char* p = src + (static_cast<std::size_t>(row) * static_cast<std::size_t>(imgW) + static_cast<std::size_t>(sx)) * 4;
      // Source bytes are in blue, green, red order.
      t.Put(xDest + dx, yDest + dy, simwin::detail::PixelOf(RGB(p[2], p[1], p[0])));
    }
  }
  // Answers srcHeight whenever drawing goes ahead, however much was clipped.
  return srcHeight;
}

HANDLE LoadImageW(HINSTANCE instance, LPCWSTR name, UINT type, int, int, UINT) {
  std::lock_guard lock(G().mutex);
  const auto v = reinterpret_cast<ULONG_PTR>(name);
  Log("LoadImageW(" + (IS_INTRESOURCE(v) ? std::to_string(v) : std::string("name")) + ", " + std::to_string(type) + ")");
  // Only bitmaps named by an integer id are found. Size and flags are ignored.
  if (type == IMAGE_BITMAP && IS_INTRESOURCE(v)) {
    for (const BitmapResource& r : G().bitmapResources)
      if (r.module == instance && r.id == v) {
        GdiObject o;
        o.kind = Kind::Bitmap;
        o.width = r.width;
        o.height = r.height;
        o.bits = r.bits;
        // Each load makes a new, live, non-stock object with its own copy of the bits.
        return AddObject(std::move(o));
      }
  }
  // Every miss sets the last error and returns null.
  SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
  return nullptr;
}

int GetObjectW(HANDLE object, int size, LPVOID out) {
  std::lock_guard lock(G().mutex);
  GdiObject* o = Obj(static_cast<HGDIOBJ>(object));
  if (!o || !out || size <= 0) return 0;
  // Fonts copy their LOGFONTW, which needs a buffer at least that large.
  if (o->kind == Kind::Font) {
    if (size < static_cast<int>(sizeof(LOGFONTW))) return 0;
    *static_cast<LOGFONTW*>(out) = o->font;
    return sizeof(LOGFONTW);
  }
  if (o->kind != Kind::Bitmap || size < static_cast<int>(sizeof(BITMAP))) return 0;
  BITMAP bm;
  bm.bmWidth = o->width;
  bm.bmHeight = o->height;
  bm.bmWidthBytes = o->width * 4;
  bm.bmBitsPixel = 32;
  bm.bmBits = o->bits.data();
  // The buffer size picks the answer: room for a DIBSECTION gets one, otherwise a bare BITMAP is
  // returned.
  if (size < static_cast<int>(sizeof(DIBSECTION))) {
    *static_cast<BITMAP*>(out) = bm;
    return sizeof(BITMAP);
  }
  DIBSECTION ds;
  ds.dsBm = bm;
  ds.dsBmih.biWidth = o->width;
  // A negative height marks the rows as stored top-down.
  ds.dsBmih.biHeight = -o->height;
  ds.dsBmih.biBitCount = 32;
  ds.dsBmih.biCompression = BI_RGB;
  ds.dsBmih.biSizeImage = static_cast<DWORD>(o->bits.size());
  *static_cast<DIBSECTION*>(out) = ds;
  return sizeof(DIBSECTION);
}

namespace simwin::testcontrol {

void RegisterBitmapResource(HINSTANCE module, WORD id, int width, int height, const std::vector<COLORREF>& pixels) {
  // The pixels are row-major from the top and must number exactly width times height. Anything
  // else is ignored.
  if (width <= 0 || height <= 0 || pixels.size() != static_cast<std::size_t>(width) * static_cast<std::size_t>(height))
    return;
  std::vector<unsigned char> bits;
  bits.reserve(pixels.size() * 4);
  // Stored as blue, green, red, zero, the byte order GdiObject bitmaps use.
  for (COLORREF c : pixels) bits.insert(bits.end(), {GetBValue(c), GetGValue(c), GetRValue(c), 0});
  std::lock_guard lock(G().mutex);
  auto& resources = G().bitmapResources;
  // Registering the same module and id again replaces the earlier bitmap.
  std::erase_if(resources, [&](const BitmapResource& r) { return r.module == module && r.id == id; });
  resources.push_back({module, id, width, height, std::move(bits)});
}

// The log itself, which later GDI calls keep adding to and trimming.
const std::vector<std::string>& GdiLog() { return G().log; }

void ClearGdiLog() {
  std::lock_guard lock(G().mutex);
  G().log.clear();
}

// Counts objects made by the create calls and LoadImageW that have not been deleted. Stock and
// system colour brushes are left out.
int LiveGdiObjectCount() {
  std::lock_guard lock(G().mutex);
  return G().liveObjects;
}

// Includes DCs never released, even after their window's DCs were detached.
int LiveDcCount() {
  std::lock_guard lock(G().mutex);
  return static_cast<int>(G().dcs.size());
}

}  // namespace simwin::testcontrol
