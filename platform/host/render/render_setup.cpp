/*
 * Plays the render setup for one renderer. The constructor asks for the renderer's dialog, whose
 * pages arrive through AddRollupPage, and Close accepts the dialog, deletes it and destroys any
 * pages left.
 */
#include "platform/host/render/render_setup_test_control.h"

namespace simhost::testcontrol {

RenderSetup::RenderSetup(Renderer& renderer, bool prog) { dialog_ = renderer.CreateParamDialog(this, prog ? TRUE : FALSE); }

RenderSetup::~RenderSetup() { Close(); }

void RenderSetup::Close() {
  // Clearing dialog_ before the calls makes a second Close, the destructor's included, skip them.
  if (RendParamDlg* dialog = dialog_) {
    dialog_ = nullptr;
    dialog->AcceptParams();
    dialog->DeleteThis();
  }
  pages_.DestroyAll();
}

HWND RenderSetup::Page(int dialogId) const {
  for (const RollupPage& p : pages_.Pages())
    if (p.dialogId == dialogId) return p.hwnd;
  return nullptr;
}

HWND RenderSetup::AddRollupPage(HINSTANCE hInst, int dialogId, DLGPROC proc, const MCHAR* title, LPARAM param,
                                DWORD flags, int category) {
  return pages_.Add(hInst, dialogId, proc, title, param, flags, category, nullptr);
}

void RenderSetup::DeleteRollupPage(HWND page) { pages_.Delete(page); }

}  // namespace simhost::testcontrol
