/*
 * Implements the simulated core interface: a node tree under an owned root, lookups and selection
 * found by walking that tree, rollup pages and prompts. It also holds the process-wide core slot,
 * animate flag and notification registry. GetCOREInterface hands out the object in the slot;
 * ResetScene replaces it with a fresh Interface7, destroying the old one and its nodes.
 * Notifications are a mutex-guarded list of proc, param and code records, and broadcasts call
 * matching records from a copy taken outside the lock. The module helpers let an unloader find and
 * drop procs that live in a given loaded object.
 */
#include "platform/host/core/interface.h"

#include "platform/host/core/host_test_control.h"
#include "platform/host/core/notifications.h"
#include "platform/host/core/plugin_registry.h"
#include "platform/host/materials/builtin_classes.h"
#include "platform/host/modes/mode_state.h"
#include "platform/host/render/tone_operator.h"
#include "platform/win/win_dialog_template.h"

#include <dlfcn.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <vector>

namespace {

constexpr const wchar_t* kMainWindowClass = L"SimulatedHostMainWindow";

std::atomic<bool> gAnimating{false};
std::atomic<bool> gCoreEnabled{true};

struct Registration {
  NOTIFYPROC proc;
  void* param;
  int code;
};
std::mutex gNotifyMutex;
std::vector<Registration> gRegistrations;

// A function-local static, so the first core interface is built on first use.
std::unique_ptr<Interface7>& CoreSlot() {
  static std::unique_ptr<Interface7> core = std::make_unique<Interface7>();
  return core;
}

}  // namespace

struct InterfaceAccess {
  static void Reset() { CoreSlot() = std::make_unique<Interface7>(); }
  // A friend of Interface, so the test controls can read its private rollup records.
  static const std::vector<std::pair<HWND, UINT>>& RollupMouse(const Interface& ip) { return ip.rollupMouse_; }
  static HWND FindPage(const Interface& ip, const MCHAR* title) {
    for (const RollupPage& r : ip.rollups_.Pages())
      if (title && r.title == title) return r.hwnd;
    return nullptr;
  }
};

Interface::Interface()
    : root_(std::make_unique<INode>(0, L"Scene Root")),
      modes_(std::make_unique<simhost::ModeState>()),
      toneOps_(std::make_unique<ToneOperatorInterface>()) {}

// Pages are destroyed first. Collect lists nodes parents-first, so walking it backwards deletes
// children before parents; the root itself is freed by root_.
Interface::~Interface() {
  rollups_.DestroyAll();
  std::vector<INode*> all;
  Collect(root_.get(), all);
  // Children before parents, so no node outlives the tree.
  for (auto it = all.rbegin(); it != all.rend(); ++it)
    if (*it != root_.get()) delete *it;
}

void* Interface::GetInterface(Interface_ID id) {
  return id == TONE_OPERATOR_INTERFACE ? toneOps_.get() : nullptr;
}

// Recursive pre-order walk: a root with children A (with child A1) and B gives root, A, A1, B.
void Interface::Collect(INode* n, std::vector<INode*>& out) {
  out.push_back(n);
  for (int i = 0; i < n->NumberOfChildren(); ++i) Collect(n->GetChildNode(i), out);
}

void Interface::SetTime(TimeValue t, BOOL redraw) {
  time_ = t;
  if (redraw) RedrawViews(t);
}

// Walks the whole tree on each call; null when no node has that handle.
INode* Interface::GetINodeByHandle(ULONG handle) {
  std::vector<INode*> all;
  Collect(root_.get(), all);
  for (INode* n : all)
    if (n->GetHandle() == handle) return n;
  return nullptr;
}

INode* Interface::CreateObjectNode(Object* obj, const MCHAR* name) {
  // Handles count up from 1 and are not reused within one interface; the root is built with 0.
  auto* node = new INode(nextHandle_++, name ? MSTR(name) : MSTR());
  // Without a given name the object names the node.
  if (!name && obj) {
    MSTR n;
    obj->InitNodeName(n);
    node->SetName(n.c_str());
  }
  root_->AttachChild(node);
  if (obj) node->SetObjectRef(obj);
  return node;
}

void Interface::DeleteNode(INode* node) {
  if (!node || node == root_.get()) return;
  simhost::DropViewCamera(*modes_, node);
  // The children move to the deleted node's parent, or to the root, before the delete, so they
  // survive it.
  INode* parent = node->GetParentNode() ? node->GetParentNode() : root_.get();
  while (node->NumberOfChildren() > 0) parent->AttachChild(node->GetChildNode(0));
  delete node;
}

int Interface::GetSelNodeCount() {
  std::vector<INode*> all;
  Collect(root_.get(), all);
  return static_cast<int>(std::count_if(all.begin(), all.end(), [](INode* n) { return n->Selected() != 0; }));
}

INode* Interface::GetSelNode(int i) {
  std::vector<INode*> all;
  Collect(root_.get(), all);
  // Counts down over selected nodes in walk order, so i picks the i-th selected node from 0; a
  // negative or too large i gives null.
  for (INode* n : all)
    if (n->Selected() && i-- == 0) return n;
  return nullptr;
}

void* Interface::CreateInstance(SClass_ID superClass, Class_ID classId) {
  // A registered plug-in class wins over a built-in class with the same ids.
  ClassDesc* cd = FindClassDesc(superClass, classId);
  return cd ? cd->Create(FALSE) : nullptr;
}

ClassDesc* Interface::FindClassDesc(SClass_ID superClass, Class_ID classId) {
  if (ClassDesc* cd = simhost::FindRegisteredClass(superClass, classId)) return cd;
  return simhost::FindBuiltInClass(superClass, classId);
}

HWND Interface::AddRollupPage(HINSTANCE hInst, int dialogId, INT_PTR (*proc)(HWND, UINT, WPARAM, LPARAM),
                              const MCHAR* title, LPARAM param, DWORD flags, int category) {
  // The command panel's pages stand alone here: no window of the host holds them.
  return rollups_.Add(hInst, dialogId, proc, title, param, flags, category, nullptr);
}

HWND Interface::GetMAXHWnd() {
  // The window is reused only while it is still a window; otherwise a new one is made.
  if (mainWindow_ && IsWindow(mainWindow_)) return mainWindow_;
  WNDCLASSEXW wc;
  wc.lpfnWndProc = DefWindowProcW;
  wc.lpszClassName = kMainWindowClass;
  wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  // Registered by the first interface of the process; later ones find it there.
  RegisterClassExW(&wc);
  mainWindow_ = CreateWindowExW(0, kMainWindowClass, L"Simulated host", WS_OVERLAPPEDWINDOW, CW_USEDEFAULT,
                                CW_USEDEFAULT, 1280, 800, nullptr, nullptr, nullptr, nullptr);
  return mainWindow_;
}

void Interface::DeleteRollupPage(HWND page) { rollups_.Delete(page); }

void Interface::RollupMouseMessage(HWND page, UINT message, WPARAM, LPARAM) {
  rollupMouse_.emplace_back(page, message);
}

void Interface::ReplacePrompt(const MCHAR* text) {
  // An empty stack gets one entry first, so replacing on an empty stack acts as a push.
  if (prompts_.empty()) prompts_.emplace_back();
  prompts_.back() = text ? text : L"";
}

void Interface::DisplayTempPrompt(const MCHAR* text, int msec) {
  tempPrompts_.push_back({text ? MSTR(text) : MSTR(), msec});
}

Interface* GetCOREInterface() { return GetCOREInterface7(); }
// Both accessors answer null while the test control has the core switched off.
Interface7* GetCOREInterface7() { return gCoreEnabled.load() ? CoreSlot().get() : nullptr; }

BOOL Animating() { return gAnimating.load() ? TRUE : FALSE; }
void AnimateOn() { gAnimating.store(true); }
void AnimateOff() { gAnimating.store(false); }
void SetAnimateMode(BOOL on) { gAnimating.store(on != FALSE); }

int RegisterNotification(NOTIFYPROC proc, void* param, int code) {
  // A null proc is refused with 0. Duplicates are kept, and each registration is called
  // separately.
  if (!proc) return 0;
  std::lock_guard lock(gNotifyMutex);
  gRegistrations.push_back({proc, param, code});
  return 1;
}

int BroadcastNotification(int code, void* callParam) {
  std::vector<Registration> regs;
  {
    std::lock_guard lock(gNotifyMutex);
    // The copy lets procs register more notifications during the broadcast without deadlock; those
    // added meanwhile are not called by this broadcast.
    regs = gRegistrations;
  }
  int called = 0;
  for (const Registration& r : regs) {
    if (r.code != code) continue;
    NotifyInfo info{code, callParam};
    // Only records with a matching code are called, and the answer is how many were called.
    r.proc(r.param, &info);
    ++called;
  }
  return called;
}

namespace simhost {

std::vector<NOTIFYPROC> ModuleNotificationProcs(const void* moduleBase) {
  std::vector<NOTIFYPROC> procs;
  if (!moduleBase) return procs;
  std::lock_guard lock(gNotifyMutex);
  for (const Registration& r : gRegistrations) {
    Dl_info info{};
    // dladdr maps the proc's address to the base of the loaded object holding it; procs it cannot
    // place are skipped.
    if (dladdr(reinterpret_cast<void*>(r.proc), &info) != 0 && info.dli_fbase == moduleBase) procs.push_back(r.proc);
  }
  return procs;
}

void ForgetNotificationProcs(const std::vector<NOTIFYPROC>& procs) {
  if (procs.empty()) return;
  std::lock_guard lock(gNotifyMutex);
  // Removes every registration whose proc is listed, whatever its param or code.
  std::erase_if(gRegistrations, [&](const Registration& r) {
    return std::find(procs.begin(), procs.end(), r.proc) != procs.end();
  });
}

}  // namespace simhost

namespace simhost::testcontrol {

void SetCoreInterfacePresent(bool present) { gCoreEnabled.store(present); }

void ResetScene() {
  // The old interface is destroyed here, freeing its nodes and rollup pages.
  InterfaceAccess::Reset();
  gAnimating.store(false);
}

void ResetNotifications() {
  std::lock_guard lock(gNotifyMutex);
  gRegistrations.clear();
}

std::vector<RollupMouseRecord> RollupMouseMessages() {
  std::vector<RollupMouseRecord> out;
  // With the core interface switched off the list is empty.
  if (Interface* ip = GetCOREInterface())
    for (const auto& [page, message] : InterfaceAccess::RollupMouse(*ip)) out.push_back({page, message});
  return out;
}

HWND FindRollupPage(const MCHAR* title) {
  Interface* ip = GetCOREInterface();
  return ip ? InterfaceAccess::FindPage(*ip, title) : nullptr;
}

int NotificationCount() {
  std::lock_guard lock(gNotifyMutex);
  return static_cast<int>(gRegistrations.size());
}

std::vector<NotificationRecord> Notifications() {
  std::lock_guard lock(gNotifyMutex);
  std::vector<NotificationRecord> out;
  for (const Registration& r : gRegistrations) out.push_back({r.code, r.proc, r.param});
  return out;
}

}  // namespace simhost::testcontrol
