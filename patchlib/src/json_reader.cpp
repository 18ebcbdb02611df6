/*
 * Reads JSON text into the patch library's records straight from parser events, with no document
 * tree in between. nlohmann's SAX parser takes characters through CountingIter and calls Sax,
 * which turns its callbacks into Events for Reader::dispatch; that hands them to the sink on top
 * of a stack, and the Step returned pushes, replaces or pops sinks. Sinks write through references
 * into the one result value that read_value holds, so it must outlive them. The first error stops
 * the parse and carries a line and column worked out from the shared byte count.
 */
#include "json_reader.h"

#include <fmt/format.h>

#include <bitset>
#include <cstdint>
#include <iterator>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <span>

namespace tl::json {
namespace {

// Limits open objects and arrays together, those inside skipped values included, and with them the
// sink stack and the nesting of Section records. The message in Sax::enter spells the number out,
// so change both together.
constexpr int kMaxDepth = 128;

// [SECTION] Events, steps and sinks

enum class Kind { Null, Bool, Signed, Unsigned, Float, String, BeginObject, EndObject, BeginArray, EndArray, Key };

// For strings, keys and floats, text is a view of the parser's own string, to be used during the
// dispatch only; a sink that keeps the text must copy it, as StringSink does.
struct Event {
  Kind kind;
  std::string_view text;  // string or key; the lexeme of a float
  std::int64_t i = 0;
  std::uint64_t u = 0;
  bool b = false;
};

class Sink;
using SinkPtr = std::unique_ptr<Sink>;

// What a sink wants done after seeing an event.
struct Step {
  enum What {
    Stay,      // keep this sink on top
    Done,      // this value is complete: pop
    Push,      // push child and hand it this same event
    PushNext,  // push child for the next event (after a key)
    Replace,   // replace this sink by child and hand it this same event
    Fail       // the reader's error is set
  } what = Stay;
  SinkPtr child;
};

class Reader;

class Sink {
public:
  virtual ~Sink() = default;
  virtual Step on(Reader& r, const Event& ev) = 0;
};

class Reader {
public:
  explicit Reader(std::string_view text) : text_(text) {}

  std::string_view text() const { return text_; }
  std::size_t* consumed() { return &consumed_; }

  // Keeps just the first error, with the position where it arose; later calls still return Fail
  // but leave the text alone.
  Step fail(std::string_view what) {
    if (error_.empty()) error_ = fmt::format("{} {}", what, position(consumed_));
    return {Step::Fail, nullptr};
  }

  // "at line L column C" of the last byte the parser consumed (bytes, 1-based).
  std::string position(std::size_t consumed) const {
    consumed = std::min(consumed, text_.size());
    std::size_t line = 1;
    std::size_t line_start = 0;
    for (std::size_t i = 0; i < consumed; ++i)
      if (text_[i] == '\n') {
        ++line;
        line_start = i + 1;
      }
    return fmt::format("at line {} column {}", line, consumed - line_start);
  }

  void set_error(std::string e) {
    if (error_.empty()) error_ = std::move(e);
  }
  const std::string& error() const { return error_; }

  // Hands one event to the sink on top; false stops the parse.
  bool dispatch(const Event& ev) {
    // One event may pass through several sinks: at a list element, ListSink answers Push, the loop
    // runs again and the new sink gets the same event. The loop ends once a sink takes the event
    // (Stay, Done, PushNext) or refuses it.
    for (;;) {
      if (stack_.empty()) return fail("unexpected value after the end").what != Step::Fail;
      Step s = stack_.back()->on(*this, ev);
      switch (s.what) {
        case Step::Stay: return true;
        case Step::Done: stack_.pop_back(); return true;
        case Step::Fail: return false;
        case Step::PushNext: stack_.push_back(std::move(s.child)); return true;
        case Step::Push: stack_.push_back(std::move(s.child)); continue;
        // The assignment destroys the sink that returned this step. Its on() is over by then, and
        // the child must refer to the target value, not to that sink.
        case Step::Replace: stack_.back() = std::move(s.child); continue;
      }
    }
  }

  void start(SinkPtr root) { stack_.push_back(std::move(root)); }
  bool finished() const { return stack_.empty(); }

  int depth = 0;

private:
  std::string_view text_;
  std::size_t consumed_ = 0;
  std::string error_;
  std::vector<SinkPtr> stack_;
};

std::string describe(const Event& ev) {
  switch (ev.kind) {
    case Kind::Null: return "null";
    case Kind::Bool: return ev.b ? "boolean true" : "boolean false";
    case Kind::Signed: return fmt::format("integer {}", ev.i);
    case Kind::Unsigned: return fmt::format("integer {}", ev.u);
    case Kind::Float: return fmt::format("number {}", ev.text);
    case Kind::String: return "string";
    case Kind::BeginObject: return "object";
    case Kind::BeginArray: return "array";
    default: return "end of container";
  }
}

Step type_error(Reader& r, const Event& ev, std::string_view expected) {
  return r.fail(fmt::format("invalid type: {}, expected {}", describe(ev), expected));
}

// [SECTION] Scalar, list and skipping sinks

class StringSink final : public Sink {
public:
  explicit StringSink(std::string& out) : out_(out) {}
  Step on(Reader& r, const Event& ev) override {
    if (ev.kind != Kind::String) return type_error(r, ev, "a string");
    out_.assign(ev.text);
    return {Step::Done, nullptr};
  }

private:
  std::string& out_;
};

// nlohmann delivers integers without a minus sign as Unsigned and those with one as Signed, so 7
// takes the first branch, -0 the second, and -1 fails. An integer too big for 64 bits, such as
// 18446744073709551616, arrives as Float and gets the type error.
class U64Sink final : public Sink {
public:
  explicit U64Sink(std::uint64_t& out) : out_(out) {}
  Step on(Reader& r, const Event& ev) override {
    static constexpr std::string_view kWhat = "an unsigned 64-bit integer";
    if (ev.kind == Kind::Unsigned) {
      out_ = ev.u;
    } else if (ev.kind == Kind::Signed) {
      if (ev.i < 0) return r.fail(fmt::format("invalid value: integer {}, expected {}", ev.i, kWhat));
      out_ = static_cast<std::uint64_t>(ev.i);  // "-0"
    } else {
      return type_error(r, ev, kWhat);
    }
    return {Step::Done, nullptr};
  }

private:
  std::uint64_t& out_;
};

class PortSink final : public Sink {
public:
  explicit PortSink(std::uint16_t& out) : out_(out) {}
  Step on(Reader& r, const Event& ev) override {
    static constexpr std::string_view kWhat = "an integer from 0 to 65535";
    if (ev.kind == Kind::Unsigned) {
      // Checked before the narrowing cast, which would turn 65536 into port 0.
      if (ev.u > 65535) return r.fail(fmt::format("invalid value: integer {}, expected {}", ev.u, kWhat));
      out_ = static_cast<std::uint16_t>(ev.u);
    } else if (ev.kind == Kind::Signed) {
      if (ev.i != 0) return r.fail(fmt::format("invalid value: integer {}, expected {}", ev.i, kWhat));
      out_ = 0;
    } else {
      return type_error(r, ev, kWhat);
    }
    return {Step::Done, nullptr};
  }

private:
  std::uint16_t& out_;
};

// Consumes one value of any type.
class SkipSink final : public Sink {
public:
  // depth_ counts the containers open within the skipped value. A scalar at depth 0 is the whole
  // value and ends it at once; for {"a":[1]} the depth goes to 1, then 2, stays there for the 1,
  // and the two end events bring it to 0 and Done. Keys return early because they cannot complete
  // a value.
  Step on(Reader&, const Event& ev) override {
    switch (ev.kind) {
      case Kind::BeginObject:
      case Kind::BeginArray: ++depth_; return {};
      case Kind::EndObject:
      case Kind::EndArray: --depth_; break;
      case Kind::Key: return {};
      default: break;
    }
    return {depth_ == 0 ? Step::Done : Step::Stay, nullptr};
  }

private:
  int depth_ = 0;
};

template <class T>
using MakeSink = SinkPtr (*)(T&);

// The first event must open the array. After that this sink sees just element starts and its own
// EndArray, since an element's sink takes everything up to the element's end; that is why lists of
// lists need no depth count here.
template <class T>
class ListSink final : public Sink {
public:
  ListSink(std::vector<T>& out, MakeSink<T> make) : out_(out), make_(make) {}
  Step on(Reader& r, const Event& ev) override {
    if (!started_) {
      if (ev.kind != Kind::BeginArray) return type_error(r, ev, "a list");
      started_ = true;
      return {};
    }
    if (ev.kind == Kind::EndArray) return {Step::Done, nullptr};
    // The previous element's sink is gone, so growing the vector is safe.
    out_.emplace_back();
    // Push and not PushNext, because ev is already the first event of the element.
    return {Step::Push, make_(out_.back())};
  }

private:
  std::vector<T>& out_;
  MakeSink<T> make_;
  bool started_ = false;
};

template <class T>
SinkPtr list_sink(std::vector<T>& v, MakeSink<T> make) {
  return std::make_unique<ListSink<T>>(v, make);
}

SinkPtr string_sink(std::string& s) { return std::make_unique<StringSink>(s); }
SinkPtr u64_sink(std::uint64_t& v) { return std::make_unique<U64Sink>(v); }
SinkPtr port_sink(std::uint16_t& v) { return std::make_unique<PortSink>(v); }
SinkPtr string_list_sink(std::vector<std::string>& v) { return list_sink(v, &string_sink); }

// [SECTION] Records

template <class T>
struct Field {
  std::string_view name;
  bool required;
  MakeSink<T> make;
};

// The order of fields is the order of values when a record is written as an array, so moving a
// field or adding one in the middle changes what such input means.
template <class T>
struct RecordDesc {
  std::string_view name;
  std::span<const Field<T>> fields;
};

// Reads a record written either as an object, matched by key, or as an array, matched by position;
// the opening event fixes the mode. Member values go to their own sinks, so this one sees keys or
// element starts, and then its own end event.
template <class T>
class RecordSink final : public Sink {
public:
  RecordSink(T& out, const RecordDesc<T>& d) : out_(out), d_(d) {}

  Step on(Reader& r, const Event& ev) override {
    switch (mode_) {
      case Mode::Start:
        if (ev.kind == Kind::BeginObject) mode_ = Mode::Object;
        else if (ev.kind == Kind::BeginArray) mode_ = Mode::Array;
        else return type_error(r, ev, fmt::format("record {}", d_.name));
        return {};
      case Mode::Object: return on_member(r, ev);
      case Mode::Array: return on_element(r, ev);
    }
    return {};
  }

private:
  enum class Mode { Start, Object, Array };

  Step on_member(Reader& r, const Event& ev) {
    if (ev.kind == Kind::EndObject) {
      // Required fields can be checked only here, because keys may come in any order. An absent
      // field that is not required keeps the value it was constructed with.
      for (std::size_t i = 0; i < d_.fields.size(); ++i)
        if (d_.fields[i].required && !seen_[i])
          return r.fail(fmt::format("missing field `{}`", d_.fields[i].name));
      return {Step::Done, nullptr};
    }
    // Only keys reach a record between its members.
    for (std::size_t i = 0; i < d_.fields.size(); ++i) {
      if (d_.fields[i].name != ev.text) continue;
      // A repeat would write into a member that is already filled; a list, for one, would be
      // appended to.
      if (seen_[i]) return r.fail(fmt::format("duplicate field `{}`", d_.fields[i].name));
      seen_.set(i);
      return {Step::PushNext, d_.fields[i].make(out_)};
    }
    // Unknown keys are accepted, repeats included, and their values dropped whole, so input with
    // extra members still reads.
    return {Step::PushNext, std::make_unique<SkipSink>()};
  }

  Step on_element(Reader& r, const Event& ev) {
    const std::size_t n = d_.fields.size();
    if (ev.kind == Kind::EndArray) {
      // In array form, values can be left out at the end only. For Server, ["h", 80] leaves
      // status_url untouched; for PackRef, ["u"] ends with index_ at 1 while sha256 is required,
      // so it fails.
      for (std::size_t i = index_; i < n; ++i)
        if (d_.fields[i].required)
          return r.fail(fmt::format("invalid length {}, expected record {} with {} values", index_, d_.name, n));
      return {Step::Done, nullptr};
    }
    // Unlike an unknown key, an extra element is an error; the check also keeps index_ inside
    // fields below.
    if (index_ == n)
      return r.fail(fmt::format("invalid length, more than {} values for record {}", n, d_.name));
    return {Step::Push, d_.fields[index_++].make(out_)};
  }

  T& out_;
  // Held by reference, and its span does not own the fields either, so a descriptor and its table
  // must last as long as the parse; those below are at namespace scope.
  const RecordDesc<T>& d_;
  Mode mode_ = Mode::Start;
  std::size_t index_ = 0;
  // One bit per field, so a record can have at most 16; the largest here, Section, has 8. Widen
  // this before describing a bigger one.
  std::bitset<16> seen_;
};

// A record that may be null (absent).
template <class T>
class OptionalSink final : public Sink {
public:
  OptionalSink(std::optional<T>& out, const RecordDesc<T>& d) : out_(out), d_(d) {}
  Step on(Reader&, const Event& ev) override {
    if (ev.kind == Kind::Null) {
      out_.reset();
      return {Step::Done, nullptr};
    }
    // The record must exist before its sink, which writes into it. Replace then gives this same
    // event to RecordSink, whose Done ends the whole value; after a Push, this sink would still be
    // on the stack and would take the next event as a new value.
    out_.emplace();
    return {Step::Replace, std::make_unique<RecordSink<T>>(*out_, d_)};
  }

private:
  std::optional<T>& out_;
  const RecordDesc<T>& d_;
};

// [SECTION] The records of the patch library, fields in declared order

#define TL_FIELD(Type, name, required, sink) \
  Field<Type> { #name, required, [](Type& v) -> SinkPtr { return sink(v.name); } }

// TL_FIELD takes the JSON key from the C++ member name, so renaming a member changes the format
// that is read. Its lambda captures nothing and so converts to the plain function pointer that
// MakeSink is.
const Field<Entry> kEntryFields[] = {
    TL_FIELD(Entry, flavor, true, string_sink),   TL_FIELD(Entry, build, true, string_sink),
    TL_FIELD(Entry, orig_sha256, true, string_sink), TL_FIELD(Entry, variant, true, string_sink),
    TL_FIELD(Entry, out_fws_sha256, true, string_sink), TL_FIELD(Entry, offset, true, u64_sink),
    TL_FIELD(Entry, len, true, u64_sink),
};
const RecordDesc<Entry> kEntry{"Entry", kEntryFields};
SinkPtr entry_sink(Entry& e) { return std::make_unique<RecordSink<Entry>>(e, kEntry); }
SinkPtr entry_list_sink(std::vector<Entry>& v) { return list_sink(v, &entry_sink); }

const Field<PackHeader> kPackHeaderFields[] = {
    TL_FIELD(PackHeader, note, false, string_sink),
    TL_FIELD(PackHeader, entries, true, entry_list_sink),
};
const RecordDesc<PackHeader> kPackHeader{"PackHeader", kPackHeaderFields};
SinkPtr pack_header_sink(PackHeader& h) { return std::make_unique<RecordSink<PackHeader>>(h, kPackHeader); }

SinkPtr row_sink(std::vector<std::string>& row) { return string_list_sink(row); }
SinkPtr rows_sink(std::vector<std::vector<std::string>>& rows) { return list_sink(rows, &row_sink); }

const Field<Table> kTableFields[] = {
    TL_FIELD(Table, header, true, string_list_sink),
    TL_FIELD(Table, rows, true, rows_sink),
};
const RecordDesc<Table> kTable{"Table", kTableFields};
SinkPtr optional_table_sink(std::optional<Table>& t) { return std::make_unique<OptionalSink<Table>>(t, kTable); }

// Declared ahead to break a cycle: kSectionFields needs section_list_sink for subs, that needs
// section_sink, and its body needs kSection, which is built from kSectionFields.
SinkPtr section_sink(Section& s);
SinkPtr section_list_sink(std::vector<Section>& v) { return list_sink(v, &section_sink); }

// Not required means that the key may be absent. A null is still a type error for the strings and
// lists; of these fields only table takes it, through OptionalSink.
const Field<Section> kSectionFields[] = {
    TL_FIELD(Section, title, true, string_sink),   TL_FIELD(Section, note, false, string_sink),
    TL_FIELD(Section, icon, false, string_sink),   TL_FIELD(Section, kind, false, string_sink),
    TL_FIELD(Section, text, false, string_sink),   TL_FIELD(Section, items, false, string_list_sink),
    TL_FIELD(Section, table, false, optional_table_sink), TL_FIELD(Section, subs, false, section_list_sink),
};
const RecordDesc<Section> kSection{"Section", kSectionFields};
SinkPtr section_sink(Section& s) { return std::make_unique<RecordSink<Section>>(s, kSection); }

const Field<Release> kReleaseFields[] = {
    TL_FIELD(Release, version, true, string_sink), TL_FIELD(Release, date, false, string_sink),
    TL_FIELD(Release, tag, false, string_sink),    TL_FIELD(Release, title, false, string_sink),
    TL_FIELD(Release, intro, false, string_sink),  TL_FIELD(Release, sections, false, section_list_sink),
};
const RecordDesc<Release> kRelease{"Release", kReleaseFields};
SinkPtr release_sink(Release& r) { return std::make_unique<RecordSink<Release>>(r, kRelease); }
SinkPtr release_list_sink(std::vector<Release>& v) { return list_sink(v, &release_sink); }

const Field<LauncherRelease> kLauncherReleaseFields[] = {
    TL_FIELD(LauncherRelease, version, true, string_sink),
    TL_FIELD(LauncherRelease, windows_url, false, string_sink),
    TL_FIELD(LauncherRelease, windows_sha256, false, string_sink),
    TL_FIELD(LauncherRelease, linux_url, false, string_sink),
    TL_FIELD(LauncherRelease, linux_sha256, false, string_sink),
};
const RecordDesc<LauncherRelease> kLauncherRelease{"LauncherRelease", kLauncherReleaseFields};
SinkPtr optional_launcher_sink(std::optional<LauncherRelease>& v) {
  return std::make_unique<OptionalSink<LauncherRelease>>(v, kLauncherRelease);
}

const Field<Server> kServerFields[] = {
    TL_FIELD(Server, host, false, string_sink),
    TL_FIELD(Server, port, false, port_sink),
    TL_FIELD(Server, status_url, false, string_sink),
};
const RecordDesc<Server> kServer{"Server", kServerFields};
SinkPtr optional_server_sink(std::optional<Server>& v) { return std::make_unique<OptionalSink<Server>>(v, kServer); }

const Field<PackRef> kPackRefFields[] = {
    TL_FIELD(PackRef, url, true, string_sink),
    TL_FIELD(PackRef, sha256, true, string_sink),
};
const RecordDesc<PackRef> kPackRef{"PackRef", kPackRefFields};
SinkPtr pack_ref_sink(PackRef& p) { return std::make_unique<RecordSink<PackRef>>(p, kPackRef); }
SinkPtr pack_ref_list_sink(std::vector<PackRef>& v) { return list_sink(v, &pack_ref_sink); }
SinkPtr optional_pack_ref_sink(std::optional<PackRef>& v) { return std::make_unique<OptionalSink<PackRef>>(v, kPackRef); }

const Field<Manifest> kManifestFields[] = {
    TL_FIELD(Manifest, launcher, false, optional_launcher_sink),
    TL_FIELD(Manifest, server, false, optional_server_sink),
    TL_FIELD(Manifest, packs, false, pack_ref_list_sink),
    TL_FIELD(Manifest, changelog, false, release_list_sink),
    TL_FIELD(Manifest, engine_bundle, false, optional_pack_ref_sink),
    TL_FIELD(Manifest, engine_builder, false, optional_launcher_sink),
    TL_FIELD(Manifest, upcoming, false, release_list_sink),
};
const RecordDesc<Manifest> kManifest{"Manifest", kManifestFields};
SinkPtr manifest_sink(Manifest& m) { return std::make_unique<RecordSink<Manifest>>(m, kManifest); }

#undef TL_FIELD

// [SECTION] The SAX front end

// Counts the bytes the parser has taken, for positions in messages.
struct CountingIter {
  using iterator_category = std::input_iterator_tag;
  using value_type = char;
  using difference_type = std::ptrdiff_t;
  using pointer = const char*;
  using reference = const char&;

  const char* p = nullptr;
  // Shared by all copies of the iterator, so the parser may copy or move it and Reader still sees
  // the running total.
  std::size_t* consumed = nullptr;

  reference operator*() const { return *p; }
  CountingIter& operator++() {
    ++p;
    ++*consumed;
    return *this;
  }
  CountingIter operator++(int) {
    CountingIter old = *this;
    ++*this;
    return old;
  }
  bool operator==(const CountingIter& o) const { return p == o.p; }
};

// Keeps a parser message printable: bytes outside ASCII's printable range are escaped.
std::string printable(std::string_view s) {
  std::string out;
  for (unsigned char c : s) {
    if (c >= 0x20 && c < 0x7F) out.push_back(static_cast<char>(c));
    else out += fmt::format("\\x{:02x}", c);
  }
  return out;
}

// The parser finds these callbacks by name and signature at compile time, and a false from one of
// them stops the parse. The sizes given to start_object and start_array are not used.
class Sax {
public:
  explicit Sax(Reader& r) : r_(r) {}

  bool null() { return r_.dispatch({Kind::Null, {}}); }
  bool boolean(bool v) {
    Event e{Kind::Bool, {}};
    e.b = v;
    return r_.dispatch(e);
  }
  bool number_integer(std::int64_t v) {
    Event e{Kind::Signed, {}};
    e.i = v;
    return r_.dispatch(e);
  }
  bool number_unsigned(std::uint64_t v) {
    Event e{Kind::Unsigned, {}};
    e.u = v;
    return r_.dispatch(e);
  }
  // Passes on the lexeme, not the double, so that an error can quote the number as it was written.
  bool number_float(double, const std::string& lexeme) { return r_.dispatch({Kind::Float, lexeme}); }
  bool string(std::string& v) { return r_.dispatch({Kind::String, v}); }
  bool binary(nlohmann::json::binary_t&) { return r_.fail("unexpected binary value").what != Step::Fail; }
  bool start_object(std::size_t) { return enter() && r_.dispatch({Kind::BeginObject, {}}); }
  bool key(std::string& k) { return r_.dispatch({Kind::Key, k}); }
  bool end_object() {
    --r_.depth;
    return r_.dispatch({Kind::EndObject, {}});
  }
  bool start_array(std::size_t) { return enter() && r_.dispatch({Kind::BeginArray, {}}); }
  bool end_array() {
    --r_.depth;
    return r_.dispatch({Kind::EndArray, {}});
  }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& ex) {
    // Drop nlohmann's own "[json.exception...] parse error at ...: " prefix;
    // the position is added in our form.
    std::string_view what = ex.what();
    if (const auto at = what.find("parse error"); at != std::string_view::npos) {
      if (const auto colon = what.find(": ", at); colon != std::string_view::npos) what.remove_prefix(colon + 2);
    }
    r_.fail(printable(what));
    return false;
  }

private:
  bool enter() {
    // Counted before a sink sees the event, so the 129th open container fails before anything is
    // pushed for it.
    if (++r_.depth > kMaxDepth) return r_.fail("nesting deeper than 128 levels").what != Step::Fail;
    return true;
  }

  Reader& r_;
};

// Shared by the public readers, which differ only in the type and the root sink. value is declared
// before the Reader and so outlives its sinks; on failure the partly filled value is dropped and
// just the error is returned.
template <class T>
std::expected<T, std::string> read_value(std::string_view text, MakeSink<T> make) {
  T value{};
  Reader r(text);
  // A byte order mark is not white space; nlohmann would skip it silently.
  if (text.starts_with("\xEF\xBB\xBF")) {
    *r.consumed() = 1;
    r.fail("unexpected byte order mark");
    return std::unexpected(r.error());
  }
  r.start(make(value));
  Sax sax(r);
  CountingIter first{text.data(), r.consumed()};
  CountingIter last{text.data() + text.size(), r.consumed()};
  // The last two arguments make the parser refuse text after the value and treat comments as
  // errors.
  const bool ok = nlohmann::json::sax_parse(first, last, &sax, nlohmann::json::input_format_t::json, true, false);
  if (!ok || !r.finished()) {
    if (r.error().empty()) r.fail("invalid JSON");
    return std::unexpected(r.error());
  }
  return value;
}

}  // namespace

std::expected<PackHeader, std::string> read_pack_header(std::string_view text) {
  return read_value<PackHeader>(text, &pack_header_sink);
}

std::expected<Manifest, std::string> read_manifest(std::string_view text) {
  return read_value<Manifest>(text, &manifest_sink);
}

std::expected<std::vector<Release>, std::string> read_release_list(std::string_view text) {
  return read_value<std::vector<Release>>(text, &release_list_sink);
}

}  // namespace tl::json
