// Pictures of windows as the screen would show them: frames, client pixels
// and visible children composited.
#include "platform/win/win_internal.h"
#include "platform/win/win_test_control.h"

#include <algorithm>

using simwin::detail::Find;
using simwin::detail::Window;

namespace {

constexpr COLORREF kFrameColour = RGB(100, 100, 100);
constexpr COLORREF kCaptionColour = RGB(45, 45, 48);
constexpr COLORREF kCaptionText = RGB(230, 230, 230);

// The picture under construction: width by height pixels stored row after row from the top, each
// in the 32-bit form PixelOf makes (WindowPicture reads it back as alpha, red, green and blue from
// the high byte down). Fill clamps the rectangle to the canvas, so a rectangle that lies partly or
// wholly outside it, or is empty or inverted, writes nothing out of range.
struct Canvas {
  int width = 0;
  int height = 0;
  std::vector<std::uint32_t> pixels;
  void Fill(const RECT& r, std::uint32_t px) {
    for (LONG y = std::max<LONG>(0, r.top); y < std::min<LONG>(height, r.bottom); ++y)
      for (LONG x = std::max<LONG>(0, r.left); x < std::min<LONG>(width, r.right); ++x)
        pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)] = px;
  }
};

// Rectangles that do not overlap give an inverted result (right <= left or bottom <= top); every
// loop here runs with <, so such a rectangle draws nothing.
RECT Intersect(const RECT& a, const RECT& b) {
  return RECT{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right), std::min(a.bottom, b.bottom)};
}

// Draws the window with its top-left window corner at (ox, oy) of the
// canvas, clipped to clip.
void Compose(Canvas& c, const Window& w, int ox, int oy, RECT clip) {
  const int ww = w.rect.right - w.rect.left;
  const int wh = w.rect.bottom - w.rect.top;
  // Narrowing the clip to the window's own extent on the canvas keeps the window and all of its
  // descendants inside both the window and whatever clip the parent passed in.
  clip = Intersect(clip, RECT{ox, oy, ox + ww, oy + wh});
  // An empty clip returns before the children are reached; they would be clipped to the same empty
  // area anyway.
  if (clip.right <= clip.left || clip.bottom <= clip.top) return;
  const RECT in = simwin::detail::NonClientInsets(w.style, w.exStyle);
  // The client area's size comes from the pixel buffer, not from the window rect minus the insets.
  // For example, a window at (0, 0) with left inset 8 and top inset 31 has its client origin at
  // (8, 31).
  const RECT client{ox + in.left, oy + in.top, ox + in.left + w.bufferWidth, oy + in.top + w.bufferHeight};
  // The frame, plain; a caption bar with its title.
  if (in.left || in.top || in.right || in.bottom) {
    const std::uint32_t px = simwin::detail::PixelOf(kFrameColour);
    // There are four bands around the client area: the top and bottom bands span the full width,
    // and the left and right bands fill the height between them.
    for (const RECT& r : {RECT{ox, oy, ox + ww, client.top}, RECT{ox, client.bottom, ox + ww, oy + wh},
                          RECT{ox, client.top, client.left, client.bottom},
                          RECT{client.right, client.top, ox + ww, client.bottom}})
      c.Fill(Intersect(r, clip), px);
    // The caption bar is drawn only when every bit of WS_CAPTION is set, not just some of them.
    if ((w.style & WS_CAPTION) == WS_CAPTION) {
      // The bar begins one left-inset below the window top, so a strip as thick as the side frame
      // stays frame-coloured above it. It spans the client width and ends at the client top.
      const RECT bar{client.left, oy + in.left, client.right, client.top};
      c.Fill(Intersect(bar, clip), simwin::detail::PixelOf(kCaptionColour));
      simwin::detail::FontMetrics f;
      // The title starts 4 pixels in and is centred vertically. For example, a 23-pixel bar with a
      // 15-pixel line height places the text 4 pixels below the bar top.
      simwin::detail::RasterText(c.pixels, c.width, Intersect(bar, clip), bar.left + 4,
                                 bar.top + (bar.bottom - bar.top - f.lineHeight) / 2, w.text, f, kCaptionText);
    }
  }
  // Client pixels are copied only where visible, indexed from the client origin in the window's
  // own buffer.
  const RECT cc = Intersect(client, clip);
  for (LONG y = cc.top; y < cc.bottom; ++y)
    for (LONG x = cc.left; x < cc.right; ++x)
      c.pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(c.width) + static_cast<std::size_t>(x)] =
          w.pixels[static_cast<std::size_t>(y - client.top) * static_cast<std::size_t>(w.bufferWidth) +
                   static_cast<std::size_t>(x - client.left)];
  // Children are drawn after the parent, so later children cover earlier ones. A child's rect is
  // relative to the parent's client origin, and it is clipped to the parent's visible client area,
  // so it never covers the frame. Unknown or hidden children are skipped together with their
  // descendants.
  for (HWND h : w.children) {
    const Window* child = Find(h);
    if (!child || !(child->style & WS_VISIBLE)) continue;
    Compose(c, *child, client.left + child->rect.left, client.top + child->rect.top, cc);
  }
}

}  // namespace

namespace simwin::testcontrol {

// Each pixel takes four bytes in the order red, green, blue, alpha; alpha is dropped from the
// answer.
COLORREF Picture::At(int x, int y) const {
  if (x < 0 || y < 0 || x >= width || y >= height) return CLR_INVALID;
  const std::size_t i = (static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)) * 4;
  return RGB(rgba[i], rgba[i + 1], rgba[i + 2]);
}

// An unknown window gives an empty Picture. Pixels that no drawing covers stay opaque black
// (0xFF000000).
Picture WindowPicture(HWND window) {
  Picture p;
  const Window* w = Find(window);
  if (!w) return p;
  Canvas c;
  c.width = w->rect.right - w->rect.left;
  c.height = w->rect.bottom - w->rect.top;
  c.pixels.assign(static_cast<std::size_t>(c.width) * static_cast<std::size_t>(c.height), 0xFF000000u);
  Compose(c, *w, 0, 0, RECT{0, 0, c.width, c.height});
  p.width = c.width;
  p.height = c.height;
  p.rgba.resize(c.pixels.size() * 4);
  for (std::size_t i = 0; i < c.pixels.size(); ++i) {
    const std::uint32_t px = c.pixels[i];
    p.rgba[i * 4 + 0] = static_cast<std::uint8_t>(px >> 16);
    p.rgba[i * 4 + 1] = static_cast<std::uint8_t>(px >> 8);
    p.rgba[i * 4 + 2] = static_cast<std::uint8_t>(px);
    p.rgba[i * 4 + 3] = static_cast<std::uint8_t>(px >> 24);
  }
  return p;
}

// Coordinates are client-relative and checked against the buffer size, then shifted by the insets.
// Every call composes the whole window, children included, so the answer is what shows on top at
// that point.
COLORREF ClientPixel(HWND window, int x, int y) {
  const Window* w = Find(window);
  if (!w) return CLR_INVALID;
  const RECT in = detail::NonClientInsets(w->style, w->exStyle);
  if (x < 0 || y < 0 || x >= w->bufferWidth || y >= w->bufferHeight) return CLR_INVALID;
  return WindowPicture(window).At(x + in.left, y + in.top);
}

}  // namespace simwin::testcontrol
