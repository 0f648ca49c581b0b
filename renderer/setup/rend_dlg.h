// The renderer's page of the host's render setup: seven settings rollouts driven by
// the settings table, and the About rollout. Every control reads and writes the one
// process-wide RenderSettings, so all open rollouts, the script functions and the
// playback window see the same values.
#pragma once

#include "platform/host/render/rend_params.h"
#include "renderer/setup/rollout_layout.h"

#include <vector>

class OLRendDlg;

// One settings rollout of an OLRendDlg.
struct RolloutRecord {
  OLRendDlg* owner = nullptr;
  int index = 0;          // 0 to 6
  bool updating = false;  // set while the rollout's controls are being refreshed
  HWND window = nullptr;  // null while it has none
};

class OLRendDlg : public RendParamDlg {
public:
  // Adds nothing for the host's progress dialog (prog) or without a render setup.
  OLRendDlg(IRendParams* ir, BOOL prog);
  ~OLRendDlg() override;
  OLRendDlg(const OLRendDlg&) = delete;
  OLRendDlg& operator=(const OLRendDlg&) = delete;
  // Every change is applied as it is made.
  void AcceptParams() override {}
  void RejectParams() override {}
  void DeleteThis() override { delete this; }

  IRendParams* params = nullptr;
  std::vector<HWND> pages;
  RolloutRecord rollouts[kSettingsRollouts];
};

// Sets every control of rollout index on page from the process-wide settings;
// answers index.
int RefreshRollout(HWND page, int index);
// Refreshes every open rollout, with its `updating` flag set.
void RefreshAllRollouts();

INT_PTR RolloutDlgProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
