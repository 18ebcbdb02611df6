// Each test process of the Windows leg keeps HKCU to itself. Under Wine
// every test shares one prefix: a stand-in Steam that the window driver or a
// launch test writes there reached a launcher started by another test, which
// then waited for a game that was not its own. So HKCU is redirected, for
// this process only, to a key of its own, deleted at its end (a process that
// is killed leaves it, and nothing reads it). HKLM stays shared: the system's
// cryptography reads its settings there. A launcher a test starts still sees
// the shared HKCU, where no test writes now.
#include <windows.h>

#include <string>

namespace {

struct OwnRegistry {
  std::wstring path = L"Software\\TamberluneTests\\" + std::to_wstring(GetCurrentProcessId()) + L"-" +
                      std::to_wstring(GetTickCount64());

  OwnRegistry() {
    HKEY k = nullptr;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k, nullptr) !=
        ERROR_SUCCESS)
      return;
    RegOverridePredefKey(HKEY_CURRENT_USER, k);
    RegCloseKey(k);
  }
  ~OwnRegistry() {
    RegOverridePredefKey(HKEY_CURRENT_USER, nullptr);
    RegDeleteTreeW(HKEY_CURRENT_USER, path.c_str());
    RegDeleteKeyW(HKEY_CURRENT_USER, path.c_str());
  }
} own_registry;

}  // namespace
