// Rollup pages, as the command panel and the render setup hold them: dialogs made
// from the templates a module registered (win_dialog_template.h) under its
// instance and the page's dialog id, each recorded with its title, category and
// whether it starts rolled up. A page whose template was never registered is an
// empty dialog.
#pragma once

#include "platform/host/core/strings.h"
#include "platform/win/win_dialog.h"

#include <vector>

// AddRollupPage flags and the standard category.
inline constexpr DWORD APPENDROLL_CLOSED = 0x1;
inline constexpr int ROLLUP_CAT_STANDARD = 4000;

struct RollupPage {
  HWND hwnd = nullptr;
  int dialogId = 0;
  MSTR title;
  int category = ROLLUP_CAT_STANDARD;
  bool rolledUp = false;
};

namespace simhost {

class RollupPages {
public:
  RollupPages() = default;
  RollupPages(const RollupPages&) = delete;
  RollupPages& operator=(const RollupPages&) = delete;
  ~RollupPages() { DestroyAll(); }

  // The page's procedure hears WM_INITDIALOG with param before this returns; a
  // page that destroys itself there is not kept. Null when no page was made.
  HWND Add(HINSTANCE module, int dialogId, DLGPROC proc, const MCHAR* title, LPARAM param, DWORD flags,
           int category, HWND parent);
  // Destroys the page; a window that is no page of this list is left alone.
  void Delete(HWND page);
  void DestroyAll();
  const std::vector<RollupPage>& Pages() const { return pages_; }

private:
  std::vector<RollupPage> pages_;
};

}  // namespace simhost
