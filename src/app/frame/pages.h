#pragma once
// The page functions the page area calls, one per kind of page.
#include "app/frame/page_area.h"

namespace tl {

PageFn page_function(PageKind kind);

}  // namespace tl
