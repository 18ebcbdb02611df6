// The test publisher key, linked into test programs in place of the release
// key. Its private half is in tests/support/signer.cpp; neither ever leaves tests/.
#include "patchlib/signature.h"

namespace tl {

std::string_view publisher_key_hex() {
  return "2df29e88e964c6046ee4bd5486d549a262f05ab8a17be022e12b242592328629";
}

}  // namespace tl
