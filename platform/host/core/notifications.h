// Host notifications: callbacks registered per code, called in registration
// order when the host broadcasts that code. Registrations are never removed.
#pragma once

struct NotifyInfo {
  int intcode = 0;
  void* callParam = nullptr;
};

using NOTIFYPROC = void (*)(void* param, NotifyInfo* info);

inline constexpr int NOTIFY_SYSTEM_PRE_RESET = 5;
inline constexpr int NOTIFY_SYSTEM_POST_RESET = 6;
inline constexpr int NOTIFY_SYSTEM_PRE_NEW = 7;
inline constexpr int NOTIFY_FILE_PRE_OPEN = 9;
inline constexpr int NOTIFY_FILE_POST_OPEN = 10;
inline constexpr int NOTIFY_PRE_RENDER = 0x14;
inline constexpr int NOTIFY_POST_RENDER = 0x15;
inline constexpr int NOTIFY_SYSTEM_SHUTDOWN = 73;

int RegisterNotification(NOTIFYPROC proc, void* param, int code);
// Calls every registration of the code, oldest first.
int BroadcastNotification(int code, void* callParam = nullptr);
