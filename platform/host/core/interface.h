// The core interface of the simulated host: scene time and animate mode, the
// node tree, views, render size and the class directory.
#pragma once

#include "platform/host/core/class_desc.h"
#include "platform/host/core/class_directory.h"
#include "platform/host/core/rollup_pages.h"
#include "platform/host/scene/inode.h"
#include "platform/win/win_types.h"

class CommandMode;
class RedrawViewsCallback;
class Texmap;
class ToneOperatorInterface;
class ViewExp;
namespace simhost {
struct ModeState;
struct ModeAccess;
}

// Kinds of viewport redraw.
inline constexpr DWORD REDRAW_BEGIN = 1u << 0;
inline constexpr DWORD REDRAW_INTERACTIVE = 1u << 1;
inline constexpr DWORD REDRAW_END = 1u << 2;
inline constexpr DWORD REDRAW_NORMAL = 1u << 3;

#include <memory>
#include <vector>

class Interface {
public:
  Interface();
  ~Interface();

  TimeValue GetTime() const { return time_; }
  void SetTime(TimeValue t, BOOL redraw = TRUE);

  INode* GetRootNode() { return root_.get(); }
  INode* GetINodeByHandle(ULONG handle);
  // A new node under the root referencing obj.
  INode* CreateObjectNode(Object* obj, const MCHAR* name = nullptr);
  // Deletes a node; its children move to its parent. Referrers get
  // REFMSG_TARGET_DELETED.
  void DeleteNode(INode* node);
  int GetSelNodeCount();
  INode* GetSelNode(int i);

  // Redraws are counted: all of them, and by kind (REDRAW_INTERACTIVE, REDRAW_NORMAL).
  // Each then runs every redraw-views callback.
  void RedrawViews(TimeValue t, DWORD vpFlags = REDRAW_NORMAL, ReferenceTarget* change = nullptr);
  int RedrawCount() const { return redraws_; }
  int RedrawCount(DWORD kind) const;
  void RegisterRedrawViewsCallback(RedrawViewsCallback* cb);
  void UnRegisterRedrawViewsCallback(RedrawViewsCallback* cb);

  // Command modes: a stack whose top is the current mode, the standard select
  // mode at its bottom. Leaving a mode calls its ExitMode, entering its EnterMode.
  void SetCommandMode(CommandMode* mode);
  void PushCommandMode(CommandMode* mode);
  void PopCommandMode();
  CommandMode* GetCommandMode();
  void SetStdCommandMode(int cid);
  // Takes mode off the stack wherever it is (leaving it first when current).
  void DeleteMode(CommandMode* mode);

  // The viewport of a window; a window that is no viewport gives one that is
  // not alive. Every view taken is given back with ReleaseViewExp.
  ViewExp& GetViewExp(HWND hwnd);
  void ReleaseViewExp(ViewExp& view);
  // The viewport the user works in: the live one of the window above.
  ViewExp& GetActiveViewExp();
  int GetRendWidth() const { return rendWidth_; }
  int GetRendHeight() const { return rendHeight_; }
  void SetRendSize(int w, int h) { rendWidth_ = w; rendHeight_ = h; }
  // The host's main window, which owns its top-level tool windows; made when first
  // asked for (and again after the Windows layer forgot it), hidden.
  HWND GetMAXHWnd();
  // The font of the host's own panels, made once per process and never freed.
  HFONT GetAppHFont();
  Point3 GetBackGround(TimeValue, Interval& valid) const { valid = FOREVER; return background_; }
  void SetBackGround(TimeValue, const Point3& c) { background_ = c; }

  // A new instance of the class, or null when no loaded plug-in offers it.
  void* CreateInstance(SClass_ID superClass, Class_ID classId);
  ClassDesc* FindClassDesc(SClass_ID superClass, Class_ID classId);
  // The plug-in files the host knows, with their class directory.
  DllDir& GetDllDir() { return TheDllDir(); }

  // Rollup pages are recorded; the dialog is created from the template id only
  // when a template has been registered for it.
  HWND AddRollupPage(HINSTANCE hInst, int dialogId, INT_PTR (*proc)(HWND, UINT, WPARAM, LPARAM),
                     const MCHAR* title, LPARAM param = 0, DWORD flags = 0, int category = ROLLUP_CAT_STANDARD);
  void DeleteRollupPage(HWND page);
  int RollupPageCount() const { return static_cast<int>(rollups_.Pages().size()); }
  // A page's mouse messages handed to the command panel, which drags its pages
  // with them; recorded here.
  void RollupMouseMessage(HWND page, UINT message, WPARAM wParam, LPARAM lParam);

  // The prompt line: a stack of messages, and timed messages over it.
  void PushPrompt(const MCHAR* text) { prompts_.emplace_back(text ? text : L""); }
  void PopPrompt() { if (!prompts_.empty()) prompts_.pop_back(); }
  void ReplacePrompt(const MCHAR* text);
  void DisplayTempPrompt(const MCHAR* text, int msec = 1000);
  const std::vector<MSTR>& PromptStack() const { return prompts_; }
  struct TempPrompt {
    MSTR text;
    int msec;
  };
  const std::vector<TempPrompt>& TempPrompts() const { return tempPrompts_; }

  // The core interfaces: the tone-operator interface (TONE_OPERATOR_INTERFACE)
  // of the scene; null for any other id.
  void* GetInterface(Interface_ID id);

  // The scene's environment map (not owned: the scene's owner deletes it) and
  // whether renders use it.
  Texmap* GetEnvironmentMap() const { return envMap_; }
  void SetEnvironmentMap(Texmap* map) { envMap_ = map; }
  BOOL GetUseEnvironmentMap() const { return useEnvMap_ ? TRUE : FALSE; }
  void SetUseEnvironmentMap(BOOL on) { useEnvMap_ = on != FALSE; }

private:
  friend struct InterfaceAccess;
  friend struct simhost::ModeAccess;
  void Collect(INode* n, std::vector<INode*>& out);

  std::unique_ptr<INode> root_;
  ULONG nextHandle_ = 1;
  TimeValue time_ = 0;
  int redraws_ = 0;
  int rendWidth_ = 640, rendHeight_ = 480;
  HWND mainWindow_ = nullptr;
  Point3 background_{0.0f, 0.0f, 0.0f};
  simhost::RollupPages rollups_;
  std::vector<MSTR> prompts_;
  std::vector<std::pair<HWND, UINT>> rollupMouse_;
  std::vector<TempPrompt> tempPrompts_;
  std::unique_ptr<simhost::ModeState> modes_;
  Texmap* envMap_ = nullptr;
  bool useEnvMap_ = true;
  std::unique_ptr<ToneOperatorInterface> toneOps_;
};

class Modifier;
using ResCode = int;

// The later interface revision that edits modifier stacks.
class Interface7 : public Interface {
public:
  // Applies mod to node above the stack entry now at modStackIndex (0: on top),
  // giving the node a derived object first when it has none. Undoable while the
  // hold is on. Answers 0, with the scene unchanged, when the modifier would close
  // a reference loop.
  ResCode AddModifier(INode& node, Modifier& mod, int modStackIndex = 0);
};

// The host's core interface; null while a test switches it off. Both answer the
// same object.
Interface* GetCOREInterface();
Interface7* GetCOREInterface7();

// Animate mode: parameter changes write keys while it is on.
BOOL Animating();
void AnimateOn();
void AnimateOff();
void SetAnimateMode(BOOL on);
