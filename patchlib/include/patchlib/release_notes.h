#pragma once
// Release notes: the records the news pages draw, the list reader, and the
// changelog and upcoming lists built into the program.
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tl {

struct Table {
  std::vector<std::string> header;             // column titles
  std::vector<std::vector<std::string>> rows;  // cell texts per row
};

struct Section {
  std::string title;
  std::string note;   // short remark beside the heading
  std::string icon;   // heading icon name, "" for none
  std::string kind;   // "highlights" marks a highlights block
  std::string text;   // paragraph before the items
  std::vector<std::string> items;
  std::optional<Table> table;
  std::vector<Section> subs;
};

struct Release {
  std::string version;  // a version number or a short label
  std::string date;     // free text, as shown
  std::string tag;      // "NOVO", "EM BREVE" or ""
  std::string title;
  std::string intro;
  std::vector<Section> sections;
};

// Reads a JSON array of Release (the manifest's lists); the error is the JSON reader's message.
std::expected<std::vector<Release>, std::string> read_release_list(std::string_view bytes);

// The same rules for the built-in texts.
std::expected<std::vector<Release>, std::string> parse_release_list(std::string_view text);

// The built-in changelog, newest first, read afresh on every call; empty if it does not read.
std::vector<Release> builtin_changelog();

// The built-in changelog as JSON text.
std::string_view builtin_changelog_text();

// The built-in upcoming list as JSON text; read it once with parse_release_list.
std::string_view builtin_upcoming_text();

}  // namespace tl
