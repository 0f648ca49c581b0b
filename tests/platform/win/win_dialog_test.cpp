#include "platform/win/win_dialog_template.h"
#include "platform/win/win_test_control.h"
#include "platform/win/win_time.h"

#include <gtest/gtest.h>

#include <vector>

namespace wtc = simwin::testcontrol;

namespace {

struct Log {
  std::vector<std::pair<HWND, UINT>> messages;
};

simwin::DialogTemplate Sample() {
  simwin::DialogTemplate t;
  t.resourceId = 101;
  t.title = L"Main";
  t.controls = {{1001, L"EDIT", L"start"}, {1002, L"BUTTON", L"GO"}, {1003, L"CHECKBOX", L"On"},
                {1004, L"COMBOBOX", L""}, {1005, L"STATIC", L""}};
  return t;
}

}  // namespace

TEST(WinDialogs, ControlsByIdTextsAndChecks) {
  wtc::ResetWindows();
  Log log;
  HWND dlg = simwin::CreateDialogFromTemplate(
      Sample(), nullptr,
      [&](HWND h, UINT m, WPARAM w, LPARAM l) -> INT_PTR {
        log.messages.emplace_back(h, m);
        if (m == WM_INITDIALOG) SetWindowLongPtrW(h, GWLP_USERDATA, l);
        (void)w;
        return TRUE;
      },
      42);
  ASSERT_EQ(log.messages.size(), 1u);
  EXPECT_EQ(log.messages[0].second, WM_INITDIALOG);
  EXPECT_EQ(GetWindowLongPtrW(dlg, GWLP_USERDATA), 42);
  HWND edit = GetDlgItem(dlg, 1001);
  ASSERT_NE(edit, nullptr);
  EXPECT_EQ(GetDlgCtrlID(edit), 1001);
  EXPECT_EQ(GetParent(edit), dlg);
  EXPECT_EQ(GetDlgItem(dlg, 9999), nullptr);

  wchar_t buf[4];
  EXPECT_EQ(GetDlgItemTextW(dlg, 1001, buf, 4), 3u);  // truncated, terminated
  EXPECT_STREQ(buf, L"sta");
  SetDlgItemTextW(dlg, 1005, L"status");
  EXPECT_EQ(wtc::ItemText(dlg, 1005), L"status");

  EXPECT_EQ(IsDlgButtonChecked(dlg, 1003), BST_UNCHECKED);
  wtc::ClickButton(dlg, 1003);
  EXPECT_EQ(IsDlgButtonChecked(dlg, 1003), BST_CHECKED);
  CheckDlgButton(dlg, 1003, BST_UNCHECKED);
  EXPECT_EQ(SendMessageW(GetDlgItem(dlg, 1003), BM_GETCHECK, 0, 0), 0);

  HWND combo = GetDlgItem(dlg, 1004);
  SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(L"a"));
  SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(L"b"));
  EXPECT_EQ(SendMessageW(combo, CB_SETCURSEL, 5, 0), CB_ERR);
  EXPECT_EQ(SendMessageW(combo, CB_GETCURSEL, 0, 0), -1);
  log.messages.clear();
  wtc::SelectItem(dlg, 1004, 1);
  EXPECT_EQ(SendMessageW(combo, CB_GETCURSEL, 0, 0), 1);
  ASSERT_EQ(log.messages.size(), 1u);
  EXPECT_EQ(log.messages[0].second, WM_COMMAND);

  log.messages.clear();
  EXPECT_TRUE(DestroyWindow(dlg));
  ASSERT_EQ(log.messages.size(), 1u);  // only the dialog has a procedure
  EXPECT_EQ(log.messages[0], std::make_pair(dlg, WM_DESTROY));
  EXPECT_FALSE(IsWindow(dlg));
  EXPECT_FALSE(IsWindow(edit));
  EXPECT_EQ(wtc::LiveWindowCount(), 0);
  EXPECT_EQ(SendMessageW(dlg, WM_COMMAND, 0, 0), 0);  // stale handles are ignored
}

TEST(WinTime, VirtualClockMovesOnlyWhenAdvanced) {
  wtc::SetTickCount(0);
  EXPECT_EQ(GetTickCount(), 0u);
  wtc::AdvanceTime(450);
  wtc::AdvanceTime(15);
  EXPECT_EQ(GetTickCount(), 465u);
  wtc::SetTickCount(0xFFFFFFF0u);
  wtc::AdvanceTime(0x20);
  EXPECT_EQ(GetTickCount(), 0x10u);
  wtc::SetTickCount(0);
}
