// The render setup as a renderer sees it: the interface it adds its rollup pages
// through, and the parameter dialog it hands the host in return.
#pragma once

#include "platform/host/core/rollup_pages.h"

// A renderer's page of the render setup. The host calls AcceptParams (or
// RejectParams) when the user closes the setup, then DeleteThis.
class RendParamDlg {
public:
  virtual ~RendParamDlg() = default;
  virtual void AcceptParams() = 0;
  virtual void RejectParams() {}
  virtual void DeleteThis() = 0;
};

class IRendParams {
public:
  virtual ~IRendParams() = default;
  // A page of the render setup, made from the module's template of that id; its
  // procedure hears WM_INITDIALOG with param before this returns. flags
  // APPENDROLL_CLOSED starts it rolled up.
  virtual HWND AddRollupPage(HINSTANCE hInst, int dialogId, DLGPROC proc, const MCHAR* title, LPARAM param = 0,
                             DWORD flags = 0, int category = ROLLUP_CAT_STANDARD) = 0;
  virtual void DeleteRollupPage(HWND page) = 0;
};
