/* A planted DLL for the tests: when anything loads it, it leaves
   "<its own path>.ran" beside itself. Copied under the names of the DLLs the
   launcher uses, it shows whether the launcher ever loaded one from its own
   folder or the current one. */
#include <windows.h>

BOOL WINAPI DllMain(HINSTANCE self, DWORD why, LPVOID reserved) {
  (void)reserved;
  if (why == DLL_PROCESS_ATTACH) {
    wchar_t name[MAX_PATH + 8];
    DWORD n = GetModuleFileNameW(self, name, MAX_PATH);
    if (n > 0 && n < MAX_PATH) {
      lstrcatW(name, L".ran");
      HANDLE h = CreateFileW(name, GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL);
      if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
    }
  }
  return TRUE;
}
