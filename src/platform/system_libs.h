#pragma once
// Whether the system has the run-time pieces the engine needs.
//
// Windows: the files the loader would take from the system folder.
// Linux: the engine's Visual C++ run time is not a system matter there (the
// launcher has no installer to run), so it counts as present; a Vulkan driver
// is present when the Vulkan loader library can be found.

namespace tl {

bool system_has_vc2013_runtime();  // msvcr120.dll in the system folder
bool system_has_vulkan_driver();   // vulkan-1.dll in the system folder

}  // namespace tl
