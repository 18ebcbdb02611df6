#pragma once
// Builds manifest documents and their detached ".sig" texts for tests.
#include <string>
#include <string_view>

#include "patchlib/manifest.h"

namespace tl::test {

// Compact JSON of a manifest, fields in declared order; absent optionals are left out.
std::string manifest_json(const Manifest& m);

// JSON of one release (for release-list documents).
std::string release_json(const Release& r);

// The ".sig" file for a body: 128 lower-case hex digits and a line feed, under the test key.
std::string manifest_sig_text(std::string_view body);

}  // namespace tl::test
