// [SECTION] index: engine and scan, thumbnails, the settings panel, the queue
// panel, the cut editor, the card and its actions, the empty state, the page.
//
// Per frame: find the engine; scan when due (every 3 s, at once after a
// change); run the start hooks once; then, unless the player is open, draw
// the settings panel, the queue, and the cards or the empty state.
#include "app/clips/clips_page.h"

#include <fmt/format.h>
#include <imgui.h>

#include <algorithm>
#include <chrono>
#include <cmath>

#include "app/app.h"
#include "app/gui.h"
#include "app/frame/input_catcher.h"
#include "app/frame/page_area.h"
#include "app/clips/player_overlay_plan.h"
#include "app/frame/dialogs.h"
#include "core/files.h"
#include "core/paths.h"
#include "core/pending.h"
#include "core/png.h"
#include "engine/folders.h"
#include "gfx/painter.h"
#include "gfx/shapes.h"
#include "gfx/text.h"
#include "gfx/widgets.h"
#include "platform/env.h"
#include "platform/shell.h"
#include "platform/thread.h"

namespace tl {

namespace fs = std::filesystem;
namespace ca = clips_action;

namespace {

// 16 x 1024 x 1024 = 16,777,216 bytes, handed to read_file as its limit. Thumbnails are read on
// the thread that draws the page, so the limit also bounds how long one frame can spend on one.
constexpr std::uint64_t kThumbnailFileMax = 16u * 1024u * 1024u;  // a clip's PNG thumbnail

// The page's geometry, x in window points, y from the top of its panel or card.
constexpr float kLeft = page_area::kColumnLeft, kRight = page_area::kColumnRight;
constexpr float kInLeft = page_area::kInnerLeft, kInRight = page_area::kInnerRight;
constexpr float kButtonGap = 8;  // between buttons of a row
constexpr float kPanelGap = 14;  // between the settings panel, the queue and the cards

// The y figures count from the panel's top. clip_settings_hint gives one to three lines, so with
// three the panel is 198 + 3 x 18 = 252 high and the last line starts at 142 + 44 + 36 = 222.
// Moving row2 or hints_below means checking that sum against the height again.
struct SettingsLayout {
  float height = 198, hint_step = 18;  // height 198 plus one step per hint line
  float title_y = 14, credit_y = 16, shortcut_y = 36;
  float row1 = 78, row2 = 142;  // the two rows of controls
  float control_h = 32;
  float on_right = 387, length_x = 407, length_right = 537, quality_x = 557;
  float mic_after = 24, mic_w = 150;  // the microphone switch, right of the sound chooser
  float hints_below = 44;             // first hint line below row 2
};
constexpr SettingsLayout kSettings;

// The y figures count from the panel's top. With all six rows the panel is 46 + 6 x 20 = 166 high
// and the last row starts at 40 + 5 x 20 = 140. Jobs past the sixth are left out of the rows, but
// the title still counts them.
struct QueueLayout {
  std::size_t rows_shown = 6;
  float row_h = 20, height = 46;  // height 46 plus one row height per row shown
  float title_y = 14, note_y = 16, rows_y = 40;
};
constexpr QueueLayout kQueue;

// The y figures count from the card's top. editor_height replaces height while the cut editor is
// open; it is not added to it. The upper part keeps its place either way, and card_top and
// card_bottom rely on these same two heights.
struct CardLayout {
  float height = 130, editor_height = 244, gap = 10;
  float thumb_right = 397, thumb_top = 16, thumb_bottom = 106;  // from kInLeft: 160 x 90
  float mark_left = 308, mark_right = 330, mark_centre = 61, mark_half = 12;  // the placeholder triangle
  float length_x = 391, length_y = 100;  // the duration on the thumbnail's corner
  float text_x = 413, title_y = 12, facts_y = 33, map_y = 50, players_y = 66, players_w = 600;
  float rename_right = 833, rename_bottom = 38;
  float buttons_y = 88;
};
constexpr CardLayout kCard;

// The y figures count from the card's top, not from the rule, because cut_editor is handed the
// card's own y. track_bg_right has to stay kInLeft + track_w: the background is drawn to the
// first, while the filled part and the handles are placed with the second.
struct EditorLayout {  // the cut editor, in the card's lower part
  float rule_y = 136, caption_y = 148;
  float track_w = 500, track_top = 168, track_bottom = 178, track_bg_right = 737;  // from kInLeft
  float handle_half = 5, handle_top = 161, handle_bottom = 185, handle_reach = 4;
  float readout_x = 753, readout_y = 173;
  float target_caption_y = 194, target_y = 210, go_y = 209;
};
constexpr EditorLayout kEditor;

struct EmptyLayout {
  float height = 112, title_y = 14, hint_y = 38, buttons_y = 70;
};
constexpr EmptyLayout kEmpty;
// Seconds on the frame clock, counted from the start of the last scan, not from its end.
constexpr double kScanEvery = 3;
constexpr Color kHighlight = rgb(0xF5C45B);

constexpr const char* kSavedToast = "Salvo. Vale na próxima vez que o jogo abrir.";
constexpr const char* kNotSavedToast = "Não salvou: {}";
constexpr const char* kQueuedToast = "Na fila: o jogo cria o vídeo no menu principal.";
constexpr const char* kNotQueuedToast = "Não deu: {}";
constexpr const char* kRenamedToast = "Nome trocado.";
constexpr const char* kNotRenamedToast = "Não renomeou: {}";
constexpr const char* kCopiedToast = "Arquivo copiado: cole no Discord ou numa pasta.";
constexpr const char* kDeletedToast = "Clipe apagado.";
constexpr const char* kNotDeletedToast = "Não apagou: {}";

// One frame's working set, built on the stack by clips_page. Nearly all its members are
// references, so it must not be kept past the frame or captured by a worker; start_scan copies out
// what its thread needs.
struct Ctx {
  App& app;
  Gui& gui;
  const Theme& theme;
  const PageView& view;
  ImGuiContext& ui;
  const Painter& p;
  float top;  // add to a page y
  double now;
  std::optional<EngineInstall> engine;
  std::vector<ClipsAction>& out;  // what the player asked for, in order
  // Empty without an engine. A scan then leaves the export queue unread, and the result's queue
  // stays as it was default-built.
  std::optional<fs::path> storage() const {
    return engine ? std::optional<fs::path>(engine->root / "storage") : std::nullopt;
  }
  // A const Ctx still gives out changeable state, since app is a reference. cards makes its own
  // reference const because it only looks things up.
  ClipsPageState& s() const { return app.clips.page; }
};

// Page y to window y: c.top is the view's y offset. Code that goes through at, box, text or button
// passes page y; code that calls a widget or the painter directly has to add c.top itself, as the
// segmented choosers do.
ImVec2 at(const Ctx& c, float x, float y) { return {x, y + c.top}; }
Rect box(const Ctx& c, float x0, float y0, float x1, float y1) { return {{x0, y0 + c.top}, {x1, y1 + c.top}}; }

void text(const Ctx& c, float x, float y, Anchor a, std::string_view t, TextWeight w, float size, Color color,
          float spacing = 0) {
  paint_text(c.p, at(c, x, y), a, t, w, size, color, spacing);
}

bool button(const Ctx& c, std::string_view id, float x, float y, std::string_view label, bool danger = false) {
  return id_button(c.ui, c.p, id, at(c, x, y), label, c.theme.line, c.theme.accent_live, danger);
}

void panel(const Ctx& c, float y0, float y1) {
  const Rect r = box(c, kLeft, y0, kRight, y1);
  paint_rect(c.p, r, c.theme.panel_dark);
  paint_rect_inner_outline(c.p, r, 1, c.theme.line);
}

// Anchored by its bottom edge, 4 above the row, so the text grows upwards and leaves the controls
// below it where they are.
void caption(const Ctx& c, float x, float row, std::string_view t) {
  text(c, x, row - 4, {Anchor::left, Anchor::bottom}, t, TextWeight::w800, 10.24f, c.theme.muted, 0.6f);
}

// Wall clock time since the epoch, for export jobs. It is not interchangeable with the frame's
// now, which is in seconds and drives scans and toasts. A clock set before the epoch gives 0
// instead of a negative number.
double now_ms() {
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch());
  return std::max<double>(0, double(ms.count()));
}

// ---- [SECTION] Engine and scan ----

std::optional<EngineInstall> page_engine(const App& app) {
  // The snapshot's install wins. The two lookups run in this order only while the snapshot has
  // none, and then again in each frame that calls the page.
  if (app.snapshot.engine_info) return app.snapshot.engine_info;
  if (auto e = engine_runtime_paths(std::nullopt)) return e;
  return find_engine_dir(std::nullopt);
}

// The cache holds the texture ids, so the textures go before the map is cleared; clearing first
// would lose the ids. Entries without a texture are files that failed to load, and dropping them
// lets those files be tried again.
void forget_thumbnails(ClipsPageState& s) {
  for (auto& [path, tex] : s.thumbnail_cache) {
    if (tex) delete_texture(*tex);
  }
  s.thumbnail_cache.clear();
}

// Puts a clip into the player's slot, closing the one already there first so that two players do
// not share the host's frame slot. Once the slot is filled, clips_page stops drawing its own
// panels.
void open_entry(App& app, const ClipEntry& e, const std::optional<EngineInstall>& engine, float volume, double now) {
  PlayerHost& host = app.clips.player;
  if (host.clip_player_slot) {
    close_clip_player(*host.clip_player_slot);
    host.clip_player_slot.reset();
  }
  host.clip_player_slot = open_clip(e.path, engine ? std::optional<fs::path>(engine->bin) : std::nullopt,
                                    host.player_frame_slot, volume);
  // Set after opening, for every clip, so a new one does not inherit fullscreen from the last. A
  // caller that wants fullscreen has to set it after this call, as the start hook does.
  host.player_fullscreen = false;
  host.player_opened_at = now;
  app.clips.player_open = true;
}

// The page state holds one clip's path and one cut, so opening the editor on a second clip closes
// the first and drops its cut. The times are in seconds; target is an index into kExportTargets.
void open_editor(ClipsPageState& s, const ClipEntry& e, double start, double end, std::size_t target) {
  s.editor_clip = e.path;
  s.editor_start = start;
  s.editor_end = end;
  s.editor_target = target;
}

// Starts the library read on a worker; its pending handle holds settled
// screenshots until the result is there.
void start_scan(Ctx& c) {
  ClipsPageState& s = c.s();
  // Stamped at the start, which also clears the 0 that asks for a rescan. If an action sets it
  // back to 0 while the worker runs, that 0 survives until the next start, so the change is not
  // missed.
  s.last_scan = c.now;
  // Each scan gets a slot of its own, shared with its worker. The worker's copy keeps the slot
  // alive even if the page lets go of it first.
  s.scan = std::make_shared<ClipScanSlot>();
  // Settings are read only while none are held, so the periodic scan does not replace what the
  // panel is showing.
  const bool want_settings = c.engine && !s.clip_settings;
  // Everything is captured by value: the worker touches neither the App nor the Ctx, which may be
  // gone by the time it finishes.
  start_worker([slot = s.scan, folder = clips_folder(), storage = c.storage(),
                root = want_settings ? std::optional<fs::path>(c.engine->root) : std::nullopt,
                repaint = c.gui.repaint_handle(), load = hold_pending_load()] {
    ClipLibraryRead read;
    read.entries = scan_clip_library(folder, storage);
    if (storage) read.queue = read_export_queue(*storage);
    if (root) read.settings = read_clip_settings(*root);
    {
      // The file reads above run without the lock. It covers only the hand-over, so take_scan,
      // which takes the same lock on the drawing thread, does not wait for the disk.
      std::lock_guard lock(slot->mutex);
      slot->done = std::move(read);
    }
    // Asked for only after the result is in the slot and the lock is released; asked for earlier,
    // the woken frame could look, find nothing and leave the result lying until some later frame.
    repaint.request();
  });
}

// Takes a finished scan's result; then runs the start hooks once.
void take_scan(Ctx& c) {
  ClipsPageState& s = c.s();
  if (!s.scan) return;
  std::optional<ClipLibraryRead> read;
  {
    std::lock_guard lock(s.scan->mutex);
    read = std::move(s.scan->done);
  }
  // Still running: the slot stays in place, and as long as it does clips_page starts no second
  // scan.
  if (!read) return;
  s.scan.reset();
  // Stays true from the first result on. It tells a library not yet read, where the page draws
  // nothing below the settings, from one that was read and is empty.
  s.library_read = true;
  s.clip_entries = std::move(read->entries);
  s.export_queue = std::move(read->queue);
  // A setting changed while the read ran wins over what the read found.
  if (!s.clip_settings && read->settings) s.clip_settings = std::move(read->settings);
  // An empty library does not use the hooks up: they wait for the first read that finds a clip,
  // since both need one to act on.
  if (s.clip_hooks_done || s.clip_entries.empty()) return;
  s.clip_hooks_done = true;
  const ClipEntry& first = s.clip_entries.front();
  if (auto play = env_get("TAMBERLUNE_CLIPS_PLAY")) {
    open_entry(c.app, first, c.engine, kPlayerDefaultVolume, c.now);
    // Has to follow open_entry, which turns fullscreen off. The value \"full\" starts in
    // fullscreen; any other value plays in the page area.
    c.app.clips.player.player_fullscreen = *play == "full";
  }
  // Opens the editor on the first clip with the middle half selected: a 60 s clip gets 12 to 42.
  // Rounding matches the whole seconds that dragging a handle gives.
  if (env_is_set("TAMBERLUNE_CLIPS_OPEN"))
    open_editor(s, first, std::round(0.2 * first.seconds), std::round(0.7 * first.seconds), 2);
}

// ---- [SECTION] Thumbnails ----

// RGB and RGBA pictures (palette ones too) only: a grey-scale one is no thumbnail.
std::optional<TextureId> load_thumbnail(const fs::path& p) {
  auto bytes = read_file(p, kThumbnailFileMax);
  // Byte 25 of a PNG is its colour type: 8 bytes of signature, 8 of chunk length and name, 4 each
  // of width and height, 1 of bit depth. At least 26 bytes are therefore needed before it can be
  // read.
  if (!bytes || bytes->size() < 26) return std::nullopt;
  const unsigned char colour_type = static_cast<unsigned char>((*bytes)[25]);
  // Tested before decoding, so an unwanted picture costs the file read but not the decode. 2 is
  // RGB, 3 palette and 6 RGBA.
  if (colour_type != 2 && colour_type != 3 && colour_type != 6) return std::nullopt;
  auto img = decode_png_rgba(std::span(reinterpret_cast<const std::uint8_t*>(bytes->data()), bytes->size()));
  if (!img) return std::nullopt;
  // PNG stores its colours without the alpha applied, so they are multiplied by it here, before
  // the texture is made.
  premultiply(img->pixels);
  return create_texture(img->width, img->height, img->pixels);
}

// Loads on first use and remembers failures too: a file that gave no texture is cached as empty
// and not read again in every frame. Entries last until forget_thumbnails, so a picture replaced
// on disk shows after a refresh.
std::optional<TextureId> thumbnail(ClipsPageState& s, const fs::path& p) {
  auto it = s.thumbnail_cache.find(p);
  if (it == s.thumbnail_cache.end()) it = s.thumbnail_cache.emplace(p, load_thumbnail(p)).first;
  return it->second;
}

// ---- [SECTION] The settings panel ----

float settings_panel(Ctx& c) {
  ClipsPageState& s = c.s();
  // before is what the frame started with, or the defaults while no settings are held. The
  // controls below change only the copy w, and the comparison at the end decides whether there is
  // anything to save.
  const ClipSettings before = s.clip_settings.value_or(default_clip_settings());
  ClipSettings w = before;
  const bool on = c.engine.has_value();
  // Taken before any control runs, so the panel's height and the lines drawn in it agree for this
  // frame. A click that adds or removes a hint shows in the next one.
  const std::vector<HintLine> hints = clip_settings_hint(w);
  const float y0 = page_area::kContentTop;
  const SettingsLayout& L = kSettings;
  const float hs = L.height + L.hint_step * float(hints.size());
  panel(c, y0, y0 + hs);
  text(c, kInLeft, y0 + L.title_y, {}, "Clipes no jogo", TextWeight::w800, 14.08f, kTextColor);
  text(c, kInRight, y0 + L.credit_y, {Anchor::right, Anchor::top},
       fmt::format("{}  ·  MP3 encoding by LAME, licensed LGPL", kOpenH264Attribution), TextWeight::w600, 10.24f,
       c.theme.muted);
  const std::string shortcut =
      on ? fmt::format("Numa partida, aperte {} ou {} para guardar os últimos segundos.", hotkey_label(w.key),
                       pad_combo_label(w.pad))
         : std::string("Engine não encontrada: prepare a engine na aba Jogar para mudar os clipes aqui.");
  text(c, kInLeft, y0 + L.shortcut_y, {}, shortcut, TextWeight::w600, 11.84f, c.theme.muted);

  const float r1 = y0 + L.row1;
  caption(c, kInLeft, r1, "LIGADO");
  if (toggle_switch(c.ui, c.p, c.theme, "clip-on", box(c, kInLeft, r1, L.on_right, r1 + L.control_h), w.enabled, on))
    w.enabled = !w.enabled;
  caption(c, L.length_x, r1, "DURAÇÃO");
  if (int step = stepper(c.ui, c.p, c.theme, "clip-len", box(c, L.length_x, r1, L.length_right, r1 + L.control_h),
                         clip_seconds_label(w.seconds), on)) {
    // Finds the first choice not below the current value, which also gives a stored value outside
    // the list a place to step from. It relies on the choices ascending: were they 15, 30 and 60
    // with 40 stored, i would land on 60 and a step of -1 would give 30.
    std::size_t i = 0;
    while (i < clip_seconds_choices.size() && clip_seconds_choices[i] < w.seconds) ++i;
    // A value above all the choices counts as the last one, which keeps the index inside the
    // array.
    if (i == clip_seconds_choices.size()) i = clip_seconds_choices.size() - 1;
    // Worked out in int because i is unsigned: 0 with a step of -1 would wrap to a huge number
    // instead of being held at 0.
    const int next = std::clamp(int(i) + step, 0, int(clip_seconds_choices.size()) - 1);
    w.seconds = clip_seconds_choices[std::size_t(next)];
  }
  caption(c, L.quality_x, r1, "QUALIDADE");
  {
    // Position 1 is shown as selected when the stored quality matches none of the choices. Nothing
    // is written back until the player clicks.
    std::size_t sel = 1;
    for (std::size_t i = 0; i < clip_quality_choices.size(); ++i)
      if (clip_quality_choices[i] == w.quality) sel = i;
    const std::string_view labels[] = {clip_quality_labels[0], clip_quality_labels[1], clip_quality_labels[2]};
    // The chooser is handed a window y, hence the added c.top, unlike the controls that go through
    // box or button.
    SegmentedChoice q = segmented_chooser(c.ui, c.p, c.theme, "clip-q", L.quality_x, r1 + 1 + c.top, labels, sel, on, false);
    if (q.clicked && on) w.quality = clip_quality_choices[q.index];
  }
  // Placed from the right edge leftwards by the labels' measured widths. Neither button looks at
  // on, so both work without an engine.
  const float folder_x = kInRight - button_w(c.p, "ABRIR PASTA");
  if (button(c, "clip-folder", folder_x, r1, "ABRIR PASTA")) c.out.push_back(ca::OpenFolder{});
  // true also drops the held settings, so the next scan reads them from the engine again; the
  // empty state's button passes false.
  if (button(c, "clip-refresh", folder_x - kButtonGap - button_w(c.p, "ATUALIZAR"), r1, "ATUALIZAR"))
    c.out.push_back(ca::Refresh{true});

  const float r2 = y0 + L.row2;
  caption(c, kInLeft, r2, "SOM DO CLIPE");
  float chooser_w = 0;
  {
    std::size_t sel = 0;
    for (std::size_t i = 0; i < clip_audio_choices.size(); ++i)
      if (w.audio == clip_audio_choices[i]) sel = i;
    const std::string_view labels[] = {clip_audio_labels[0], clip_audio_labels[1], clip_audio_labels[2]};
    SegmentedChoice a = segmented_chooser(c.ui, c.p, c.theme, "clip-audio", kInLeft, r2 + 1 + c.top, labels, sel, on, false);
    // The chooser's width is known only once it has been drawn, and the microphone switch is
    // placed to its right, so this order matters.
    chooser_w = a.width;
    if (a.clicked && on) w.audio = clip_audio_choices[a.index];
  }
  const float mic_x = kInLeft + chooser_w + L.mic_after;
  caption(c, mic_x, r2, "MICROFONE");
  if (toggle_switch(c.ui, c.p, c.theme, "clip-mic", box(c, mic_x, r2, mic_x + L.mic_w, r2 + L.control_h), w.mic, on))
    w.mic = !w.mic;
  for (std::size_t i = 0; i < hints.size(); ++i)
    text(c, kInLeft, r2 + L.hints_below + L.hint_step * float(i), {}, hints[i].text, TextWeight::w600, 11.84f,
         hints[i].highlighted ? kHighlight : c.theme.muted);

  // At most one action a frame, carrying the whole settings record, so changes to several controls
  // in one frame are saved together.
  if (on && !(w == before)) c.out.push_back(ca::ChangeSettings{w});
  return hs;
}

// ---- [SECTION] The queue panel ----

float queue_panel(Ctx& c, float y) {
  const auto& q = c.s().export_queue;
  const QueueLayout& L = kQueue;
  const std::size_t shown = std::min(q.size(), L.rows_shown);
  const float h = float(shown) * L.row_h + L.height;
  panel(c, y, y + h);
  text(c, kInLeft, y + L.title_y, {}, fmt::format("Na fila ({})", q.size()), TextWeight::w800, 14.08f, kTextColor);
  text(c, kInRight, y + L.note_y, {Anchor::right, Anchor::top}, "o jogo cria o vídeo no menu principal", TextWeight::w600,
       11.84f, c.theme.muted);
  for (std::size_t i = 0; i < shown; ++i)
    text(c, kInLeft, y + L.rows_y + L.row_h * float(i), {}, fmt::format("{}  ·  {}  ·  {}", q[i].name, format_min_sec(q[i].seconds), q[i].kind),
         TextWeight::w600, 12.16f, kTextColor);
  return h;
}

// ---- [SECTION] The cut editor ----

void cut_editor(Ctx& c, const ClipEntry& e, std::size_t index, float y) {
  ClipsPageState& s = c.s();
  const EditorLayout& L = kEditor;
  // A clip of unknown or zero length counts as 1 s, which keeps the divisions by len below finite.
  const double len = std::max(e.seconds, 1.0);
  paint_rect(c.p, box(c, kInLeft, y + L.rule_y, kInRight, y + L.rule_y + 1), c.theme.line);
  text(c, kInLeft, y + L.caption_y, {}, "CORTE", TextWeight::w800, 10.24f, c.theme.muted, 0.6f);
  // Seconds to x: in a 60 s clip, 12 s lies 500 x 12 / 60 = 100 right of kInLeft. The handle code
  // below does the reverse, so both must use the same track_w and len.
  auto x_of = [&](double v) { return kInLeft + float(L.track_w * v / len); };
  paint_rect(c.p, box(c, kInLeft, y + L.track_top, L.track_bg_right, y + L.track_bottom), c.theme.bg_deep);
  paint_rect(c.p, box(c, x_of(s.editor_start), y + L.track_top, x_of(s.editor_end), y + L.track_bottom),
             c.theme.accent_live);
  for (int which = 0; which < 2; ++which) {
    const double value = which == 0 ? s.editor_start : s.editor_end;
    const float hx = x_of(value);
    const Rect handle = box(c, hx - L.handle_half, y + L.handle_top, hx + L.handle_half, y + L.handle_bottom);
    // The catching area is wider than the painted handle by handle_reach. The id carries the
    // card's index and the end's name, so the two handles are told apart.
    CatchState h = catch_input(c.ui, c.p, fmt::format("clip-handle-{}-{}", index, which ? "end" : "start"),
                               handle.expand(L.handle_reach), true);
    if (h.held) {
      // The pointer's place along the track as a fraction. Clamping lets a drag run past either
      // end of the track and stay at that end.
      const double t = std::clamp((double(h.pointer.x) - kInLeft) / L.track_w, 0.0, 1.0);
      const double v = std::round(t * len);
      // Start and end keep at least 1 s between them: with the end at 42, dragging the start to 50
      // leaves it at 41. The clip's own edge is applied last and wins when there is no room: with
      // the end at 0.5 the start goes to 0, not to -0.5.
      if (which == 0) s.editor_start = std::max(std::min(v, s.editor_end - 1), 0.0);
      else s.editor_end = std::min(std::max(v, s.editor_start + 1), len);
    }
    // Drawn where the handle was before this frame's drag, while the readout below already has the
    // new time. The changed time makes marks_of differ, so another frame follows and brings the
    // two together.
    paint_rect(c.p, handle, h.hovered || h.held ? kTextColor : c.theme.accent_live);
  }
  text(c, L.readout_x, y + L.readout_y, {Anchor::left, Anchor::vcenter},
       fmt::format("{}  –  {}   ({})", format_min_sec(s.editor_start), format_min_sec(s.editor_end),
                   format_min_sec(s.editor_end - s.editor_start)),
       TextWeight::w800, 12.16f, kTextColor);
  text(c, kInLeft, y + L.target_caption_y, {}, "SALVAR COMO", TextWeight::w800, 10.24f, c.theme.muted, 0.6f);
  std::string_view labels[kExportTargets.size()];
  for (std::size_t i = 0; i < kExportTargets.size(); ++i) labels[i] = kExportTargets[i].label;
  SegmentedChoice t = segmented_chooser(c.ui, c.p, c.theme, fmt::format("clip-out-{}", index), kInLeft, y + L.target_y + c.top,
                                        labels, s.editor_target, true, false);
  if (t.clicked) s.editor_target = t.index;
  const char* go = "CRIAR VÍDEO";
  // The action carries only the row. The cut and the target are read from the page state when it
  // is applied, after this frame's drags and clicks.
  if (button(c, fmt::format("clip-go-{}", index), kInRight - button_w(c.p, go), y + L.go_y, go))
    c.out.push_back(ca::QueueExport{index});
}

// ---- [SECTION] The card and its actions ----

void rename_field(Ctx& c, std::size_t index, float y) {
  ClipsPageState& s = c.s();
  const Rect r = box(c, kCard.text_x, y + kCard.title_y, kCard.rename_right, y + kCard.rename_bottom);
  paint_rect(c.p, r, c.theme.bg_deep);
  // Asks for focus for the widget that comes next, so it has to stand right before the field. It
  // is repeated until the field reports focus, and again whenever the field loses it while the
  // rename is open.
  if (!s.rename_focused) ImGui::SetKeyboardFocusHere(0);
  TextFieldResponse f = text_field(c.ui, c.p, c.theme, "clip-rename", r, 0, s.rename_text, 200, false, "");
  s.rename_focused = f.has_focus;
  // Either Enter key confirms. Escape cancels only while view_over_page is false, so one key press
  // does not also act here when something else is open over the page.
  if (ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Enter), true) ||
      ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_KeyPadEnter), true))
    c.out.push_back(ca::Rename{index});
  else if (ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Escape), true) && !view_over_page(c.app))
    c.out.push_back(ca::CancelRename{});
}

// Copies the video as a file-drop list; false for every failure.
bool copy_clip_to_clipboard(const fs::path& video) {
  if (video.empty()) return false;
  std::error_code ec;
  // The program that pastes has its own working directory, so a relative path would point
  // elsewhere there. The error_code forms turn file system errors into false instead of an
  // exception.
  const fs::path full = fs::absolute(video, ec);
  if (ec || !fs::is_regular_file(full, ec)) return false;
  return copy_file_to_clipboard(full).has_value();
}

// Returns the card's height.
float card(Ctx& c, const ClipEntry& e, std::size_t index, float y) {
  ClipsPageState& s = c.s();
  const CardLayout& L = kCard;
  // With no clip being cut the optional is empty and equals no path, so every card takes its
  // normal height.
  const bool editing = s.editor_clip == e.path;
  const float h = editing ? L.editor_height : L.height;
  panel(c, y, y + h);

  const Rect thumb = box(c, kInLeft, y + L.thumb_top, L.thumb_right, y + L.thumb_bottom);
  paint_rect(c.p, thumb, c.theme.bg_deep);
  // Empty both when the clip has no thumbnail and when its file could not be loaded; either way
  // the triangle is painted instead.
  std::optional<TextureId> tex = e.thumbnail ? thumbnail(s, *e.thumbnail) : std::nullopt;
  if (tex) {
    Painter::Draw d(c.p);
    d->AddImage(*tex, thumb.min, thumb.max, {0, 0}, {1, 1}, c.p.tint(rgb(0xFFFFFF)).packed());
  } else {
    // The triangle's points go straight to the painter, so c.top is added here by hand.
    const float cy = y + L.mark_centre + c.top;
    paint_triangle(c.p, {L.mark_left, cy - L.mark_half}, {L.mark_left, cy + L.mark_half}, {L.mark_right, cy},
                   c.theme.muted);
  }
  paint_rect_inner_outline(c.p, thumb, 1, c.theme.line);
  text(c, L.length_x, y + L.length_y, {Anchor::right, Anchor::bottom}, format_min_sec(e.seconds), TextWeight::w800, 11.52f, kTextColor);

  if (s.rename_clip == e.path) rename_field(c, index, y);
  else text(c, L.text_x, y + L.title_y, {}, clip_title(e.file_name), TextWeight::w800, 14.08f, kTextColor);
  const std::string audio = e.audio ? fmt::format("  ·  com {}", *e.audio) : std::string();
  text(c, L.text_x, y + L.facts_y, {},
       fmt::format("{}  ·  {}  ·  {}{}", clip_date_text(e.made), format_min_sec(e.seconds), clip_size_text(e.size), audio),
       TextWeight::w600, 11.84f, c.theme.muted);
  text(c, L.text_x, y + L.map_y, {}, e.mode.empty() ? e.map : fmt::format("{}  ·  {}", e.map, e.mode), TextWeight::w600, 11.84f,
       c.theme.muted);
  if (!e.players.empty()) {
    std::string line;
    for (const std::string& pl : e.players) line += (line.empty() ? "" : "  vs  ") + pl;
    auto g = c.p.type().layout(text_job(line, TextWeight::w600, 11.84f, c.theme.muted, 0, L.players_w, std::nullopt, 1));
    paint_galley(c.p, at(c, L.text_x, y + L.players_y), *g);
  }

  // Buttons, left to right.
  float x = L.text_x;
  const float by = y + L.buttons_y;
  // Draws one button and moves x past it by the label's own width. A label that changes, as the
  // edit and delete ones do, shifts the buttons to its right in the same frame. The word and the
  // card's index form the id, so the label can change without changing the id.
  auto next = [&](std::string_view word, std::string_view label, bool danger) {
    bool hit = button(c, fmt::format("{}-{}", word, index), x, by, label, danger);
    x += button_w(c.p, label) + kButtonGap;
    return hit;
  };
  // A press only records an action; clips_page applies it after all the cards are drawn. The clip
  // list and the reference e therefore stay valid throughout the drawing.
  if (next("watch", "ASSISTIR", false)) c.out.push_back(ca::Watch{index});
  if (next("edit", editing ? "FECHAR" : "CORTAR / EXPORTAR", false)) c.out.push_back(ca::ToggleEditor{index});
  if (next("ren", "RENOMEAR", false)) c.out.push_back(ca::StartRename{index});
  if (next("copy", "COPIAR", false)) c.out.push_back(ca::Copy{index});
  if (next("del", s.delete_armed == e.path ? "APAGAR MESMO?" : "APAGAR", true)) c.out.push_back(ca::Delete{index});
  if (editing) cut_editor(c, e, index, y);
  return h;
}

// The page y of card i's top, and of its bottom.
float card_top(std::size_t i, std::optional<std::size_t> editing, float top) {
  // Cards are 130 + 10 = 140 apart, and an open editor adds 244 - 130 = 114 to those after it, not
  // to its own card. With top at 100 and card 1 being cut, card 1 starts at 240 and card 3 at 100
  // + 420 + 114 = 634.
  const float stride = kCard.height + kCard.gap, extra = kCard.editor_height - kCard.height;
  return top + stride * float(i) + (editing && i > *editing ? extra : 0);
}
float card_bottom(std::size_t i, std::optional<std::size_t> editing, float top) {
  // In the same example card 1 ends at 240 + 244 = 484 and card 2 starts at 494, so the gap of 10
  // holds with the editor open.
  return card_top(i, editing, top) + (editing == i ? kCard.editor_height : kCard.height);
}

// The cards from y, of which only those in view (and the one being renamed
// or cut, whose field and handles keep their input) are laid out and
// painted; returns the bottom of the last card plus its gap, as if all were.
float cards(Ctx& c, float y0) {
  // The list must not be empty: the last line takes size() - 1, which would wrap. clips_page draws
  // the empty state in that case.
  const ClipsPageState& s = c.s();
  const std::vector<ClipEntry>& list = s.clip_entries;
  std::optional<std::size_t> editing, renaming;
  // The list is walked only while a clip is being cut or renamed. If its file has left the library
  // nothing matches, and the cards are laid out as if neither were open.
  if (s.editor_clip || s.rename_clip) {
    for (std::size_t i = 0; i < list.size(); ++i) {
      if (s.editor_clip && list[i].path.native() == s.editor_clip->native()) editing = i;
      if (s.rename_clip && list[i].path.native() == s.rename_clip->native()) renaming = i;
    }
  }
  // In page y: what the page area shows at this scroll.
  const CardRange shown = cards_in_view(list.size(), editing, y0, page_area::kTop - c.top, page_area::kBottom - c.top);
  for (std::size_t i = shown.first; i < shown.end; ++i) card(c, list[i], i, card_top(i, editing, y0));
  auto out_of_view = [&](std::optional<std::size_t> i) { return i && (*i < shown.first || *i >= shown.end); };
  if (out_of_view(editing)) card(c, list[*editing], *editing, card_top(*editing, editing, y0));
  // When one clip is both cut and renamed the line above has already drawn its card; a second pass
  // would use the same widget ids twice in one frame.
  if (out_of_view(renaming) && renaming != editing) card(c, list[*renaming], *renaming, card_top(*renaming, editing, y0));
  return card_bottom(list.size() - 1, editing, y0) + kCard.gap;
}

// ---- [SECTION] The empty state ----

void empty_state(Ctx& c, float y) {
  ClipsPageState& s = c.s();
  panel(c, y, y + kEmpty.height);
  text(c, kInLeft, y + kEmpty.title_y, {}, fmt::format("Nenhum vídeo de clipe em {}.", path_text(clips_folder())), TextWeight::w800,
       12.8f, kTextColor);
  text(c, kInLeft, y + kEmpty.hint_y, {},
       s.export_queue.empty()
           ? "Aperte F8 durante uma partida: o jogo guarda o replay e cria o vídeo no menu principal."
           : "Os clipes na fila acima viram vídeo quando o jogo abrir o menu principal.",
       TextWeight::w600, 11.84f, c.theme.muted);
  if (button(c, "clip-empty-folder", kInLeft, y + kEmpty.buttons_y, "ABRIR PASTA")) c.out.push_back(ca::OpenFolder{});
  if (button(c, "clip-empty-refresh", kInLeft + button_w(c.p, "ABRIR PASTA") + kButtonGap, y + kEmpty.buttons_y,
             "ATUALIZAR"))
    c.out.push_back(ca::Refresh{false});
}

// The page's state that its actions change.
struct PageMarks {
  // Compared before and after a frame to see whether it has to be drawn again. A new piece of page
  // state that an action or a drag changes belongs here and in marks_of, otherwise its change may
  // not show until something else repaints.
  std::optional<fs::path> editor, rename, armed;
  double start, end;
  std::size_t target;
  bool rescan, player;
  std::optional<ClipSettings> settings;
  bool operator==(const PageMarks&) const = default;
};

PageMarks marks_of(const App& app) {
  const ClipsPageState& s = app.clips.page;
  // The order must match the members of PageMarks, as this is an aggregate. last_scan goes in only
  // as whether a rescan was asked for, not as a time.
  return {s.editor_clip,  s.rename_clip,      s.delete_armed, s.editor_start, s.editor_end, s.editor_target,
          s.last_scan == 0, app.clips.player.clip_player_slot.has_value(), s.clip_settings};
}

}  // namespace

// Returns one to three lines, and settings_panel sizes itself by their number. One is about the
// sound source, one is added for the microphone and one when the launcher records: \"pc\" without
// the microphone gives two, \"game\" with it gives three.
std::vector<HintLine> clip_settings_hint(const ClipSettings& s) {
  std::vector<HintLine> out;
  if (s.audio == "pc")
    out.push_back({"PC TODO: grava tudo que toca no PC durante a partida, inclusive música e chamadas do Discord.", true});
  else if (s.audio == "game")
    out.push_back({"SÓ O JOGO: o som da partida, refeito a partir do replay. Nada do PC é gravado.", false});
  else if (s.mic)
    out.push_back({"Sem o som do jogo: só o microfone entra no clipe.", false});
  else
    out.push_back({"DESLIGADO: os clipes saem sem som.", false});
  if (s.mic) out.push_back({"MICROFONE: grava o teu microfone durante a partida, por cima do som do clipe.", true});
  if (s.audio == "pc" || s.mic)
    out.push_back({"O launcher grava só enquanto a partida roda e apaga o que não virou clipe.", false});
  return out;
}

// Returns a half-open range, first up to but not including end. A card that only touches an edge
// of the shown strip is left out. If the strip lies below the last card, first and end both equal
// count.
CardRange cards_in_view(std::size_t count, std::optional<std::size_t> editing, float top, float shown_top,
                        float shown_bottom) {
  if (count == 0) return {};
  // Without the editor's extra height the guess is never before the first
  // card in view; step back over the one the extra moved down, and past a
  // card that ends in the gap above the range.
  const float stride = kCard.height + kCard.gap;
  // Works without walking the whole list. With top 100 and card 1 being cut, a strip from 450
  // guesses (450 - 100) / 140 = 2, then steps back to 1, which ends at 484. Without an editor, a
  // strip from 235 guesses 0 and steps on to 1, as card 0 ends at 230. The first test keeps a
  // negative number out of the unsigned cast.
  std::size_t first = shown_top <= top ? 0 : std::min(std::size_t((shown_top - top) / stride), count - 1);
  while (first > 0 && card_bottom(first - 1, editing, top) > shown_top) --first;
  while (first < count && card_bottom(first, editing, top) <= shown_top) ++first;
  std::size_t end = first;
  while (end < count && card_top(end, editing, top) < shown_bottom) ++end;
  return {first, end};
}

// Turns the page y where the drawing ended into a height counted from the page area's top, plus
// 40. After cards, bottom already includes the last gap of 10, so 50 stay free under the last
// card.
float clips_content_height(float bottom) { return bottom + 40 - page_area::kTop; }

// Carries out one recorded request. Row numbers refer to the list that was drawn: it is replaced
// only in take_scan, which runs before the drawing, so a row still means the same clip here.
// Success and failure of file work are reported by toast.
void apply_clips_action(App& app, const std::optional<EngineInstall>& engine, double now, const ClipsAction& action) {
  ClipsPageState& s = app.clips.page;
  const std::optional<fs::path> storage =
      engine ? std::optional<fs::path>(engine->root / "storage") : std::nullopt;
  auto toast = [&](std::string_view t) { show_toast(app, now, t); };
  auto entry = [&](std::size_t row) -> const ClipEntry* { return row < s.clip_entries.size() ? &s.clip_entries[row] : nullptr; };
  std::visit(
      [&](const auto& a) {
        using T = std::decay_t<decltype(a)>;
        if constexpr (std::is_same_v<T, ca::ChangeSettings>) {
          // Each change is saved in its frame; a failed one is not retried.
          if (s.clip_settings && engine) {
            auto st = save_clip_settings(engine->root, a.settings);
            toast(st ? std::string(kSavedToast) : fmt::format(kNotSavedToast, st.error()));
          }
          // Taken over even if saving failed, so the panel keeps showing what the player chose.
          s.clip_settings = a.settings;
        } else if constexpr (std::is_same_v<T, ca::OpenFolder>) {
          std::error_code ec;
          // Created first so there is a folder to open before the first clip exists. An error is
          // ignored here, and the open is tried regardless.
          fs::create_directories(clips_folder(), ec);
          open_in_explorer(path_text(clips_folder()));
        } else if constexpr (std::is_same_v<T, ca::Refresh>) {
          // 0 means a scan is due: the next frame starts one, or the first frame after a running
          // scan has been taken.
          s.last_scan = 0;
          forget_thumbnails(s);
          if (a.settings) s.clip_settings.reset();
        } else if constexpr (std::is_same_v<T, ca::CancelRename>) {
          s.rename_clip.reset();
        } else {
          // The remaining actions all carry a row, and this one check covers them; a new action
          // without a row needs its own branch above.
          const ClipEntry* e = entry(a.row);
          if (!e) return;
          if constexpr (std::is_same_v<T, ca::Watch>) {
            PlayerHost& host = app.clips.player;
            // Fixes the default on the first watch, so the value can be read below. While muted
            // the clip opens at 0, but player_volume keeps its level for when the sound comes
            // back.
            if (!host.player_volume) host.player_volume = kPlayerDefaultVolume;
            open_entry(app, *e, engine, host.player_muted ? 0.0f : *host.player_volume, now);
          } else if constexpr (std::is_same_v<T, ca::ToggleEditor>) {
            // Pressing again on the open clip closes the editor. On another clip the editor moves
            // there and starts with the whole clip selected.
            if (s.editor_clip == e->path) s.editor_clip.reset();
            else open_editor(s, *e, 0, e->seconds, 1);
          } else if constexpr (std::is_same_v<T, ca::QueueExport>) {
            auto st = queue_export_job(*e, CutRange{s.editor_start, s.editor_end, s.editor_target}, storage,
                                       clips_folder(), now_ms());
            // Success closes the editor and asks for a rescan, which brings the new job into the
            // queue panel. A failure leaves the editor and the cut as they are, so the player can
            // try again.
            if (st) {
              s.editor_clip.reset();
              s.last_scan = 0;
              toast(kQueuedToast);
            } else {
              toast(fmt::format(kNotQueuedToast, st.error()));
            }
          } else if constexpr (std::is_same_v<T, ca::StartRename>) {
            s.rename_clip = e->path;
            s.rename_text = clip_title(e->file_name);
            // Makes rename_field ask for keyboard focus in the next frame, even if an earlier
            // rename ended with its field focused.
            s.rename_focused = false;
          } else if constexpr (std::is_same_v<T, ca::Rename>) {
            auto st = rename_clip_video(*e, s.rename_text, storage);
            toast(st ? std::string(kRenamedToast) : fmt::format(kNotRenamedToast, st.error()));
            // The field closes whether or not the rename worked, and the rescan shows the name the
            // file really has.
            s.rename_clip.reset();
            s.last_scan = 0;
          } else if constexpr (std::is_same_v<T, ca::Copy>) {
            toast(copy_clip_to_clipboard(e->path) ? kCopiedToast : kClipboardCopyFailed);
          } else if constexpr (std::is_same_v<T, ca::Delete>) {
            // The first press only arms the button, and its label changes to ask again; the second
            // press on the same clip deletes. Pressing delete on another clip arms that one
            // instead, so only one clip is armed at a time.
            if (s.delete_armed != e->path) {
              s.delete_armed = e->path;
            } else {
              auto st = delete_clip_video(*e, storage);
              toast(st ? std::string(kDeletedToast) : fmt::format(kNotDeletedToast, st.error()));
              // Disarmed after a failure too, so another attempt takes two presses again.
              s.delete_armed.reset();
              s.last_scan = 0;
            }
          }
        }
      },
      action);
}

float clips_page(App& app, Gui& gui, const Theme& theme, const PageView& view) {
  std::vector<ClipsAction> actions;
  Ctx c{app, gui, theme, view, view.ui, view.painter, view.y_offset, view.now, page_engine(app), actions};
  ClipsPageState& s = app.clips.page;
  // Scan: the library at most every 3 s, at once after an action changed
  // files (a change made while a scan runs is read by the next one).
  take_scan(c);
  // A scan is due when one was asked for, when the interval is over, or when an engine is there
  // but its settings are not held yet. take_scan runs first, so a result that has just arrived
  // counts in this test and frees the slot for a new scan.
  const bool due = s.last_scan == 0 || view.now - s.last_scan > kScanEvery || (c.engine && !s.clip_settings);
  if (due && !s.scan) start_scan(c);
  // Under the player the page keeps its height, so the list is where it
  // was when the player closes.
  if (app.clips.player.clip_player_slot) return page_content_height(app, view.page);

  // Draw, then act: what an action changed is shown by the next frame.
  const PageMarks before = marks_of(app);
  float y = page_area::kContentTop + settings_panel(c) + kPanelGap;
  if (!s.export_queue.empty()) y += queue_panel(c, y) + kPanelGap;
  if (!s.library_read) {
    // Nothing below the settings until the first read is in.
  } else if (s.clip_entries.empty()) {
    empty_state(c, y);
    y += kEmpty.height;
  } else {
    y = cards(c, y);
  }
  // Applied in the order they were recorded, once nothing is drawing from the clip list any more.
  for (const ClipsAction& a : actions) apply_clips_action(app, c.engine, view.now, a);
  if (!(marks_of(app) == before)) gui.request_repaint_after(0);
  // The height comes from this frame's layout. An action that opens or closes the editor changes
  // it in the next frame, which the line above has asked for.
  return clips_content_height(y);
}

}  // namespace tl
