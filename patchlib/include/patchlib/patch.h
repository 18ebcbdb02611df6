#pragma once
// Turning an original game file into a patched one with one pack entry.
#include <expected>
#include <span>
#include <string>
#include <string_view>

#include "patchlib/pack.h"

namespace tl {

// First entry whose orig_sha256 and variant equal the texts exactly, or nullptr.
const Entry* find_entry(std::span<const Entry> entries, std::string_view orig_sha256, std::string_view variant);

// The patched game file in compressed (CWS) form, built in memory and checked
// by digest before and after; nothing is written. Errors: "o arquivo do jogo
// não é o esperado por este patch", "delta: {}", swf_decompress's texts,
// "o resultado do patch não confere (hash): nada foi alterado", "esperava um
// SWF sem compressão". Runs on the play job's thread.
std::expected<std::string, std::string> apply_entry(std::string_view payload, const Entry& entry, std::string_view game);

// Threads apply_entry and swf_compress deflate on: n, or one per hardware
// thread when n is 0 (the default). For comparing at a fixed thread count
// (bench/); set it before patching, not during.
void set_patch_threads(unsigned n);

}  // namespace tl
