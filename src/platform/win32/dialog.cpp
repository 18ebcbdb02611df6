/*
 * Lets the user choose a folder or a file in the system's open dialog and gives its path, or
 * nullopt when the dialog is cancelled or yields no path. pick_folder and pick_file each pass
 * with_dialog a lambda that sets up the fresh dialog and ends in show, so COM is entered before
 * the dialog exists and left after it is released.
 */
#include "platform/dialog.h"

#include <windows.h>
#include <shobjidl.h>

#include "platform/win32/wide.h"

namespace tl {

namespace {
// Shows dialog (options and filters already set) and gives the chosen path.
std::optional<std::filesystem::path> show(IFileOpenDialog* dialog) {
  std::optional<std::filesystem::path> chosen;
  if (SUCCEEDED(dialog->Show(nullptr))) {
    IShellItem* item = nullptr;
    if (SUCCEEDED(dialog->GetResult(&item))) {
      PWSTR path = nullptr;
      // An item with no place in the file system fails here, and chosen stays empty.
      if (SUCCEEDED(item->GetDisplayName(SIGDN_FILESYSPATH, &path))) {
        chosen = std::filesystem::path(path);
        CoTaskMemFree(path);
      }
      item->Release();
    }
  }
  return chosen;
}

// Runs fn with a new file-open dialog inside a single-threaded apartment
// entered and left here.
template <typename Fn>
std::optional<std::filesystem::path> with_dialog(Fn fn) {
  // S_FALSE, for a thread already in such an apartment, counts as success and needs its own
  // CoUninitialize too. A thread in a multithreaded apartment fails here and sees no dialog.
  if (FAILED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE))) return std::nullopt;
  std::optional<std::filesystem::path> chosen;
  IFileOpenDialog* dialog = nullptr;
  if (SUCCEEDED(CoCreateInstance(CLSID_FileOpenDialog, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&dialog)))) {
    chosen = fn(dialog);
    dialog->Release();
  }
  CoUninitialize();
  return chosen;
}
}  // namespace

Picked pick_folder(std::string_view title) {
  return with_dialog([&](IFileOpenDialog* dialog) {
    DWORD options = 0;
    dialog->GetOptions(&options);
    dialog->SetOptions(options | FOS_PICKFOLDERS);
    std::wstring wtitle = widen(title);
    dialog->SetTitle(wtitle.c_str());
    return show(dialog);
  });
}

Picked pick_file(std::string_view filter_name, const std::vector<std::string>& extensions) {
  return with_dialog([&](IFileOpenDialog* dialog) {
    DWORD options = 0;
    dialog->GetOptions(&options);
    dialog->SetOptions(options | FOS_FILEMUSTEXIST | FOS_FORCEFILESYSTEM);
    std::wstring name = widen(filter_name), patterns;
    // Extensions come without a dot: "png" and "jpg" give "*.png;*.jpg".
    for (const auto& e : extensions) patterns += (patterns.empty() ? L"*." : L";*.") + widen(e);
    COMDLG_FILTERSPEC filter{name.c_str(), patterns.c_str()};
    dialog->SetFileTypes(1, &filter);
    return show(dialog);
  });
}

}  // namespace tl
