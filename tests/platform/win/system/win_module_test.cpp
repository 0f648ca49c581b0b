// Modules and system figures.
#include "platform/win/system/win_module.h"
#include "platform/win/system/win_system.h"
#include "platform/win/system/win_system_test_control.h"
#include "platform/win/win_window.h"

#include <gtest/gtest.h>

namespace wtc = simwin::testcontrol;

namespace {

// The fake module exports this function as "Answer". The test calls it through the pointer that
// GetProcAddress returns, so the 42 proves the export table maps the name to this very function.
int Answer() { return 42; }

// Resetting the simulated system both before and after each test means module registrations, load
// counts and the load-request log from one test never reach another.
class WinModules : public ::testing::Test {
protected:
  void SetUp() override { wtc::ResetSystem(); }
  void TearDown() override { wtc::ResetSystem(); }
};

}  // namespace

TEST_F(WinModules, OnlyRegisteredModulesLoadAndTheirExportsResolveByName) {
  // A null name gives the running program's own module, which the test never registers.
  EXPECT_NE(GetModuleHandleW(nullptr), nullptr);
  // An unregistered name is neither loaded nor loadable, and the failed load sets
  // ERROR_MOD_NOT_FOUND.
  EXPECT_EQ(GetModuleHandleW(L"nvml.dll"), nullptr);
  EXPECT_EQ(LoadLibraryW(L"nvml.dll"), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_MOD_NOT_FOUND);

  // A library on disk: found by its file name (".dll" implied) or its full
  // path, loaded by LoadLibraryW only, unloaded at the last FreeLibrary.
  const std::wstring path = L"C:\\Program Files\\Vendor\\tool.dll";
  // The last argument false registers the file as present but not loaded, so GetModuleHandleW
  // finds nothing until a LoadLibraryW call.
  HMODULE tool = wtc::RegisterFakeModule(path, {{"Answer", reinterpret_cast<void*>(&Answer)}}, false);
  EXPECT_EQ(GetModuleHandleW(L"tool.dll"), nullptr);
  // "TOOL" matches because case is ignored and ".dll" is appended. Each successful load adds one
  // to the count, so the loads here and on the next line make the count of 2 checked below.
  EXPECT_EQ(LoadLibraryW(L"TOOL"), tool);
  EXPECT_EQ(LoadLibraryW(path.c_str()), tool);
  // The same file name in another directory does not match, because a full path must equal the
  // registered path.
  EXPECT_EQ(LoadLibraryW(L"D:\\elsewhere\\tool.dll"), nullptr);
  EXPECT_EQ(GetModuleHandleW(L"tool.dll"), tool);
  auto answer = reinterpret_cast<int (*)()>(GetProcAddress(tool, "Answer"));
  ASSERT_NE(answer, nullptr);
  EXPECT_EQ(answer(), 42);
  EXPECT_EQ(GetProcAddress(tool, "Missing"), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_PROC_NOT_FOUND);
  // A name pointer with a value as small as 3 is an ordinal in Win32, and no lookup by ordinal
  // resolves.
  EXPECT_EQ(GetProcAddress(tool, reinterpret_cast<LPCSTR>(static_cast<ULONG_PTR>(3))), nullptr);  // ordinals
  EXPECT_EQ(wtc::ModuleLoadCount(tool), 2);
  // Two loads need two FreeLibrary calls. The first leaves the module loaded and the second
  // unloads it. After that its exports resolve no more and a third FreeLibrary fails.
  EXPECT_TRUE(FreeLibrary(tool));
  EXPECT_TRUE(wtc::IsModuleLoaded(tool));
  EXPECT_TRUE(FreeLibrary(tool));
  EXPECT_FALSE(wtc::IsModuleLoaded(tool));
  EXPECT_EQ(GetProcAddress(tool, "Answer"), nullptr);
  EXPECT_FALSE(FreeLibrary(tool));
  // The failed loads of the unknown name and of the wrong directory are logged too, while
  // GetModuleHandleW calls are not. That makes four requests, and the third of them is the one by
  // full path.
  EXPECT_EQ(wtc::LoadLibraryRequests().size(), 4u);
  EXPECT_EQ(wtc::LoadLibraryRequests()[2].name, path);

  // One another plug-in of the host already loaded.
  HMODULE sibling = wtc::RegisterFakeModule(L"Sibling.dlo", {}, true);
  // Registered with true, the module starts loaded, so it is found without any LoadLibraryW call;
  // the lookup ignores case.
  EXPECT_EQ(GetModuleHandleW(L"sibling.dlo"), sibling);
  EXPECT_EQ(GetModuleHandleW(L"Sibling"), nullptr);  // ".dll" is implied, not ".dlo"
}

TEST_F(WinModules, SystemFiguresAnswerWhatTestsSet) {
  // The arguments follow GetSystemTimes' own order of idle, kernel and user, as the kernel value
  // of 300 shows.
  wtc::SetSystemTimes(100, 300, 200);
  FILETIME idle, kernel, user;
  ASSERT_TRUE(GetSystemTimes(&idle, &kernel, &user));
  EXPECT_EQ(kernel.dwLowDateTime, 300u);
  // FILETIME splits the 64-bit value into two 32-bit halves, so 0x100000005 reads back as high 1
  // and low 5. Null pointers for the figures not wanted are accepted.
  wtc::SetSystemTimes(0x100000005ull, 0, 0);
  GetSystemTimes(&idle, nullptr, nullptr);
  EXPECT_EQ(idle.dwHighDateTime, 1u);
  EXPECT_EQ(idle.dwLowDateTime, 5u);

  MEMORYSTATUSEX m;
  m.dwLength = 0;
  // A dwLength other than the structure's size is refused.
  EXPECT_FALSE(GlobalMemoryStatusEx(&m));
  m.dwLength = sizeof m;
  // The load is the used share of the total, 100 * (32 - 8) / 32 = 75 percent.
  wtc::SetMemoryStatus(32ull << 30, 8ull << 30);
  ASSERT_TRUE(GlobalMemoryStatusEx(&m));
  EXPECT_EQ(m.ullTotalPhys, 32ull << 30);
  EXPECT_EQ(m.dwMemoryLoad, 75u);

  // The process-memory query, resolved by name from the kernel library.
  using Query = BOOL (*)(HANDLE, PROCESS_MEMORY_COUNTERS*, DWORD);
  // Looking the export up through kernel32's handle shows that kernel32 is already loaded and
  // exports this name.
  auto query = reinterpret_cast<Query>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "K32GetProcessMemoryInfo"));
  ASSERT_NE(query, nullptr);
  wtc::SetProcessWorkingSet(3ull << 30);
  PROCESS_MEMORY_COUNTERS pmc;
  ASSERT_TRUE(query(GetCurrentProcess(), &pmc, sizeof pmc));
  EXPECT_EQ(pmc.WorkingSetSize, 3ull << 30);

  // ShellExecuteW reports success by returning a value above 32. Each call is logged with its verb
  // and file.
  EXPECT_GT(reinterpret_cast<std::uintptr_t>(
                ShellExecuteW(nullptr, L"open", L"https://example.invalid", nullptr, nullptr, SW_SHOWNORMAL)),
            32u);
  ASSERT_EQ(wtc::ShellExecuteCalls().size(), 1u);
  EXPECT_EQ(wtc::ShellExecuteCalls()[0].verb, L"open");
  EXPECT_EQ(wtc::ShellExecuteCalls()[0].file, L"https://example.invalid");
}

TEST_F(WinModules, SystemDirectorySearchesPassOverFilesPlantedElsewhere) {
  // A file of that name in a scene folder: the standard search finds it, the
  // system-directory search does not.
  HMODULE planted = wtc::RegisterFakeModule(L"D:\\scenes\\city\\nvml.dll", {}, false);
  // LOAD_LIBRARY_SEARCH_SYSTEM32 looks only in the system directory, so a file of the same name
  // registered under D: is not found.
  EXPECT_EQ(LoadLibraryExW(L"nvml.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_MOD_NOT_FOUND);
  // With no flags the search goes by file name and finds the planted file.
  EXPECT_EQ(LoadLibraryW(L"nvml.dll"), planted);

  HMODULE system = wtc::RegisterFakeModule(std::wstring(kSystemDirectory) + L"\\NVML.DLL", {}, false);
  // The system copy is registered with an upper-case name, and "nvml" finds it because ".dll" is
  // implied and case is ignored. kernel32 counts as a system-directory module.
  EXPECT_EQ(LoadLibraryExW(L"nvml", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32), system);
  EXPECT_EQ(LoadLibraryExW(L"kernel32.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32), GetModuleHandleW(L"kernel32"));
  // A full path is that file, whatever the flags.
  EXPECT_EQ(LoadLibraryExW(L"D:\\scenes\\city\\nvml.dll", nullptr,
                           LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32),
            planted);
  int file = 0;
  // A non-null second argument, the reserved file handle, is refused with ERROR_INVALID_PARAMETER.
  EXPECT_EQ(LoadLibraryExW(L"nvml", &file, 0), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);

  const std::vector<wtc::LoadRequest>& requests = wtc::LoadLibraryRequests();
  ASSERT_EQ(requests.size(), 5u);  // the refused file handle is no request
  // The five requests come, in order, from the two searches for the planted name, the search for
  // the system copy, the kernel32 search and the full-path load. Plain LoadLibraryW is logged with
  // flags 0, and every call's flags are kept exactly as given.
  EXPECT_EQ(requests[0].name, L"nvml.dll");
  EXPECT_EQ(requests[0].flags, LOAD_LIBRARY_SEARCH_SYSTEM32);
  EXPECT_EQ(requests[1].flags, 0u);
  EXPECT_EQ(requests[4].flags, LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32);
}
