/*
 * Tests dialogs built from a DialogTemplate. Each control is created as a child found by its id,
 * sized in dialog units, and driven either by Win32 calls or by the test-control helpers that
 * click, select and type as a user would. Every test resets the window state first, because
 * windows live in shared global state. The dialog handler is a lambda that logs into a local Log,
 * so the order and count of messages can be checked. A last test checks that the virtual tick
 * clock moves only when a test advances it.
 */
#include "platform/win/win_dialog_template.h"
#include "platform/win/win_test_control.h"
#include "platform/win/win_time.h"

#include <gtest/gtest.h>

#include <vector>

namespace wtc = simwin::testcontrol;

namespace {

// Records each (window, message) pair the dialog handler receives. Count tallies one message kind,
// and tests clear the log before an action so the tally covers only that action.
struct Log {
  std::vector<std::pair<HWND, UINT>> messages;
  int Count(UINT msg) const {
    int n = 0;
    for (const auto& m : messages) n += m.second == msg ? 1 : 0;
    return n;
  }
};

// The dialog is 108 x 60 dialog units. Only the edit gives a position and size, and the other
// controls keep the template's defaults. One control of each class in use, including SPINNER, lets
// the test look each up by id.
simwin::DialogTemplate Sample() {
  simwin::DialogTemplate t;
  t.resourceId = 101;
  t.title = L"Main";
  t.width = 108;
  t.height = 60;
  t.controls = {{1001, L"EDIT", L"start", 4, 4, 50, 12}, {1002, L"BUTTON", L"GO"}, {1003, L"CHECKBOX", L"On"},
                {1004, L"COMBOBOX", L""}, {1005, L"STATIC", L""}, {1006, L"SPINNER", L""}};
  return t;
}

}  // namespace

TEST(WinDialogs, ControlsByIdTextsAndChecks) {
  wtc::ResetWindows();
  Log log;
  // The last argument, 42, arrives as WM_INITDIALOG's lParam. The handler keeps it in
  // GWLP_USERDATA, and the test reads it back from there.
  HWND dlg = simwin::CreateDialogFromTemplate(
      Sample(), nullptr,
      [&](HWND h, UINT m, WPARAM w, LPARAM l) -> INT_PTR {
        log.messages.emplace_back(h, m);
        if (m == WM_INITDIALOG) SetWindowLongPtrW(h, GWLP_USERDATA, l);
        (void)w;
        // The handler claims only WM_INITDIALOG and WM_COMMAND by returning nonzero.
        return m == WM_INITDIALOG || m == WM_COMMAND;
      },
      42);
  // The handler joins once the dialog exists: creation messages stay inside.
  ASSERT_EQ(log.messages.size(), 1u);
  EXPECT_EQ(log.messages[0].second, WM_INITDIALOG);
  EXPECT_EQ(GetWindowLongPtrW(dlg, GWLP_USERDATA), 42);
  HWND edit = GetDlgItem(dlg, 1001);
  ASSERT_NE(edit, nullptr);
  EXPECT_EQ(GetDlgCtrlID(edit), 1001);
  EXPECT_EQ(GetParent(edit), dlg);
  EXPECT_EQ(GetDlgItem(dlg, 9999), nullptr);
  // Dialog units: 4 x 8 units are 6 x 13 pixels.
  RECT rc;
  // The client size follows from the template's 108 x 60 units: 108 * 6 / 4 = 162 and 60 * 13 / 8
  // = 97.5, which is kept as 97.
  GetClientRect(dlg, &rc);
  EXPECT_EQ(rc.right, 162);
  EXPECT_EQ(rc.bottom, 97);
  GetWindowRect(edit, &rc);
  // The edit's x of 4 units becomes 6 pixels, and its width of 50 units becomes 75.
  EXPECT_EQ(rc.left, 6);
  EXPECT_EQ(rc.right - rc.left, 75);
  // Controls carry the stock DEFAULT_GUI_FONT.
  EXPECT_EQ(SendMessageW(edit, WM_GETFONT, 0, 0), reinterpret_cast<LRESULT>(GetStockObject(DEFAULT_GUI_FONT)));
  EXPECT_EQ(simwin::WindowClassName(GetDlgItem(dlg, 1006)), L"SPINNER");  // a stand-in keeps its name

  wchar_t buf[4];
  EXPECT_EQ(GetDlgItemTextW(dlg, 1001, buf, 4), 3u);  // truncated, terminated
  EXPECT_STREQ(buf, L"sta");
  SetDlgItemTextW(dlg, 1005, L"status");
  // ItemText reads a control's text by its id, so it checks what SetDlgItemTextW stored.
  EXPECT_EQ(wtc::ItemText(dlg, 1005), L"status");

  EXPECT_EQ(IsDlgButtonChecked(dlg, 1003), BST_UNCHECKED);
  log.messages.clear();
  // A simulated click on the check box toggles it and sends exactly one WM_COMMAND to the dialog
  // handler.
  wtc::ClickButton(dlg, 1003);
  EXPECT_EQ(IsDlgButtonChecked(dlg, 1003), BST_CHECKED);
  EXPECT_EQ(log.Count(WM_COMMAND), 1);
  CheckDlgButton(dlg, 1003, BST_UNCHECKED);
  // BM_GETCHECK returns 0 once CheckDlgButton has set BST_UNCHECKED.
  EXPECT_EQ(SendMessageW(GetDlgItem(dlg, 1003), BM_GETCHECK, 0, 0), 0);

  HWND combo = GetDlgItem(dlg, 1004);
  SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(L"a"));
  SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(L"b"));
  // Index 5 is out of range for two items, so CB_ERR comes back and the selection stays at -1,
  // meaning none.
  EXPECT_EQ(SendMessageW(combo, CB_SETCURSEL, 5, 0), CB_ERR);
  EXPECT_EQ(SendMessageW(combo, CB_GETCURSEL, 0, 0), -1);
  log.messages.clear();
  // SelectItem selects index 1 and notifies the dialog once.
  wtc::SelectItem(dlg, 1004, 1);
  EXPECT_EQ(SendMessageW(combo, CB_GETCURSEL, 0, 0), 1);
  EXPECT_EQ(log.Count(WM_COMMAND), 1);

  // Typing into the edit: the whole text is replaced, the field is left.
  wtc::TypeText(dlg, 1001, L"25");
  EXPECT_EQ(wtc::ItemText(dlg, 1001), L"25");
  EXPECT_EQ(GetFocus(), nullptr);
  // Typing an empty string clears the edit.
  wtc::TypeText(dlg, 1001, L"");
  EXPECT_EQ(wtc::ItemText(dlg, 1001), L"");

  log.messages.clear();
  // WM_DESTROY comes before WM_NCDESTROY. The children go with the dialog, leaving no live window.
  EXPECT_TRUE(DestroyWindow(dlg));
  ASSERT_EQ(log.messages.size(), 2u);  // only the dialog has a handler
  EXPECT_EQ(log.messages[0], std::make_pair(dlg, WM_DESTROY));
  EXPECT_EQ(log.messages[1], std::make_pair(dlg, WM_NCDESTROY));
  EXPECT_FALSE(IsWindow(dlg));
  EXPECT_FALSE(IsWindow(edit));
  EXPECT_EQ(wtc::LiveWindowCount(), 0);
  EXPECT_EQ(SendMessageW(dlg, WM_COMMAND, 0, 0), 0);  // stale handles are ignored
}

TEST(WinDialogs, EnterAndEscapeGoToTheDialogUnlessTheControlKeepsThem) {
  wtc::ResetWindows();
  std::vector<int> commands;
  simwin::DialogTemplate t;
  t.controls = {{1001, L"EDIT", L""}, {1002, L"EDIT", L""}};
  HWND dlg = simwin::CreateDialogFromTemplate(
      t, nullptr,
      [&](HWND, UINT m, WPARAM w, LPARAM) -> INT_PTR {
        // The handler returns FALSE for every message and logs only button-click commands by their
        // id.
        if (m == WM_COMMAND && HIWORD(w) == BN_CLICKED) commands.push_back(LOWORD(w));
        return FALSE;
      },
      0);
  HWND first = GetDlgItem(dlg, 1001);
  SetFocus(first);
  // The edit has no style that keeps Return or Escape, so the two keys reach the dialog as IDOK
  // and IDCANCEL commands.
  wtc::PressKey(VK_RETURN);
  wtc::PressKey(VK_ESCAPE);
  EXPECT_EQ(commands, (std::vector<int>{IDOK, IDCANCEL}));
  // Tab moves the focus to the next control and wraps from the last control back to the first.
  wtc::PressKey(VK_TAB);
  EXPECT_EQ(GetFocus(), GetDlgItem(dlg, 1002));
  wtc::PressKey(VK_TAB);
  EXPECT_EQ(GetFocus(), first);
  DestroyWindow(dlg);
}

TEST(WinTime, VirtualClockMovesOnlyWhenAdvanced) {
  wtc::SetTickCount(0);
  EXPECT_EQ(GetTickCount(), 0u);
  // Advances add up: 450 + 15 gives 465.
  wtc::AdvanceTime(450);
  wtc::AdvanceTime(15);
  EXPECT_EQ(GetTickCount(), 465u);
  // The 32-bit tick count wraps, so 0xFFFFFFF0 + 0x20 gives 0x10.
  wtc::SetTickCount(0xFFFFFFF0u);
  wtc::AdvanceTime(0x20);
  EXPECT_EQ(GetTickCount(), 0x10u);
  // The clock is left at 0, because this test has no fixture to reset it.
  wtc::SetTickCount(0);
}
