// The clip library's walk of the engine's clips-index.json and clips.json
// (outside input, written by the engine): any JSON document gives facts and
// queue rows without a crash, a rename or delete of the index keeps it a
// document that serialises, a removal leaves no element naming the file, and
// an append adds exactly one row.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "clips/library.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view in(reinterpret_cast<const char*>(data), size);
  nlohmann::json doc = nlohmann::json::parse(in, nullptr, /*allow_exceptions=*/false);
  if (doc.is_discarded()) return 0;
  for (std::string_view name : {"a.mp4", "", "x.mp4.mp4"}) {
    tl::ClipEntry e;
    e.file_name = std::string(name);
    tl::apply_index_facts(e, doc);
  }
  const auto rows = tl::export_queue_items(doc);
  nlohmann::json renamed = doc;
  (void)tl::rename_index_entry(renamed, "a.mp4", "b.mp4");
  (void)renamed.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  nlohmann::json removed = doc;
  (void)tl::remove_index_entries(removed, "a.mp4");
  if (tl::remove_index_entries(removed, "a.mp4")) std::abort();  // nothing left to remove
  // An append adds one row to a queue with a list, else starts one of its own.
  const bool had_list = doc.is_object() && doc.contains("clips") && doc["clips"].is_array();
  nlohmann::json queued = doc;
  (void)tl::append_export_job(queued, nlohmann::json::object());
  if (tl::export_queue_items(queued).size() != (had_list ? rows.size() + 1 : 1)) std::abort();
  return 0;
}
