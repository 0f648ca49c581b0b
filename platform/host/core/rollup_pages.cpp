/*
 * Records pages in creation order. Add creates a dialog and keeps it only if the window survived
 * initialisation; Delete unlists a page before destroying it.
 */
#include "platform/host/core/rollup_pages.h"

#include "platform/win/win_dialog_template.h"

#include <algorithm>

namespace simhost {

HWND RollupPages::Add(HINSTANCE module, int dialogId, DLGPROC proc, const MCHAR* title, LPARAM param, DWORD flags,
                      int category, HWND parent) {
  simwin::DialogTemplate tmpl;
  // An unregistered id still yields a page: an empty dialog carrying that id.
  if (!simwin::FindDialogTemplate(module, dialogId, &tmpl)) tmpl.resourceId = dialogId;
  tmpl.title = title ? title : L"";
  simwin::DialogHandler handler;
  if (proc) handler = proc;
  HWND h = simwin::CreateDialogFromTemplate(tmpl, parent, handler, param);
  if (!h || !IsWindow(h)) return nullptr;
  pages_.push_back({h, dialogId, tmpl.title, category, (flags & APPENDROLL_CLOSED) != 0});
  return h;
}

void RollupPages::Delete(HWND page) {
  auto it = std::find_if(pages_.begin(), pages_.end(), [&](const RollupPage& p) { return p.hwnd == page; });
  if (it == pages_.end()) return;
  // The page is unlisted first, so a procedure that deletes it again while it is destroyed finds
  // nothing.
  pages_.erase(it);
  DestroyWindow(page);
}

void RollupPages::DestroyAll() {
  // A page's procedure may delete other pages while it is destroyed.
  while (!pages_.empty()) Delete(pages_.back().hwnd);
}

}  // namespace simhost
