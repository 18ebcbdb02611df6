#pragma once
// The game's SWF container: "FWS" (plain), "CWS" (zlib from offset 8 on),
// "ZWS" (LZMA, not supported); bytes 4..7 hold the uncompressed length.
#include <cstddef>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace tl {

inline constexpr std::size_t kInflateCap = 268435456;  // 256 MiB, any inflate of outside data

// The uncompressed (FWS) file. Errors: "arquivo curto demais", "não é um SWF",
// "SWF com LZMA não é suportado", "zlib: {}", "tamanho no cabeçalho {} != {}".
std::expected<std::string, std::string> swf_decompress(std::string_view swf);

// The CWS file at zlib level 9 (blocks deflated in parallel, one zlib stream).
// Error: "esperava um SWF sem compressão". Any thread; starts its own workers.
std::expected<std::string, std::string> swf_compress(std::string_view fws);

// The build text ("11.00.36258") found most often in an uncompressed SWF; ties
// go to the text first seen latest. None when there is no such text.
std::optional<std::string> detect_build(std::string_view fws);

}  // namespace tl
