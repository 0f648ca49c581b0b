// The host's render setup as a user opens and closes it for a renderer. Never
// included by plug-in code.
#pragma once

#include "platform/host/render/rend_params.h"
#include "platform/host/render/renderer.h"

#include <vector>

namespace simhost::testcontrol {

class RenderSetup : public IRendParams {
public:
  // Opens the setup: asks the renderer for its parameter dialog (prog: the host's
  // progress dialog asks instead).
  explicit RenderSetup(Renderer& renderer, bool prog = false);
  ~RenderSetup() override;
  RenderSetup(const RenderSetup&) = delete;
  RenderSetup& operator=(const RenderSetup&) = delete;

  // Closes it: AcceptParams, then DeleteThis; pages the dialog left behind are
  // destroyed. Closing again does nothing.
  void Close();
  RendParamDlg* Dialog() const { return dialog_; }
  const std::vector<RollupPage>& Pages() const { return pages_.Pages(); }
  // The page made from that dialog id, or null.
  HWND Page(int dialogId) const;

  HWND AddRollupPage(HINSTANCE hInst, int dialogId, DLGPROC proc, const MCHAR* title, LPARAM param = 0,
                     DWORD flags = 0, int category = ROLLUP_CAT_STANDARD) override;
  void DeleteRollupPage(HWND page) override;

private:
  RollupPages pages_;
  RendParamDlg* dialog_ = nullptr;
};

}  // namespace simhost::testcontrol
