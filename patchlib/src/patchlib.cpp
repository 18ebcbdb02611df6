// Anchor so the library has a translation unit before its parts land.
namespace tl::patchlib_anchor {
int unused = 0;
}
