#pragma once
// The strict record reader shared by the pack header and the manifest.
//
// nlohmann-json's SAX parser feeds events into a stack of sinks, one per value
// being read, so that every rule is checked as the text streams by and the
// first problem in document order is the one reported:
//   - keys match exactly; unknown keys are skipped whatever their value;
//   - a known key given twice, or a required one missing, is an error;
//   - a record may be an array of its values in field order;
//   - strings, integers and lists accept only their own JSON type; null only
//     where a record is optional;
//   - nesting deeper than 128 levels is an error.
// Messages name the problem and end with "at line L column C".
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "patchlib/manifest.h"
#include "patchlib/pack.h"
#include "patchlib/release_notes.h"

namespace tl::json {

std::expected<PackHeader, std::string> read_pack_header(std::string_view text);
std::expected<Manifest, std::string> read_manifest(std::string_view text);
std::expected<std::vector<Release>, std::string> read_release_list(std::string_view text);

}  // namespace tl::json
