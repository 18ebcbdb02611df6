/*
 * Draws the about page, a fixed grid of six cards with a footer, and the credits page, a column of
 * cards most of which grow with their wrapped texts. In the credits, m walks down in unscrolled
 * page coordinates, and each block adds view.y_offset to get the t it paints at. Where a card's
 * height depends on text, the text is laid out first, because the card has to be painted beneath
 * it. A click on a licence button only fills in a value; credits_page turns it into an open
 * licence view after drawing.
 */
#include "app/pages/about_page.h"

#include <array>

#include "app/app.h"
#include "app/frame/page_area.h"
#include "gfx/icons.h"
#include "gfx/painter.h"
#include "gfx/shapes.h"
#include "gfx/text.h"
#include "gfx/widgets.h"

namespace tl {

namespace {

constexpr float kLeft = page_area::kColumnLeft, kRight = page_area::kColumnRight, kTop = page_area::kContentTop;
constexpr float kInLeft = page_area::kInnerLeft, kInRight = page_area::kInnerRight;
// The credits' cards: the thanks card's texts right of its 40-point icon
// square; the other cards' 18-point icons with their titles at 264; the
// third-party rows' descriptions at 567.
constexpr float kThanksIconRight = 277, kThanksTextX = 291;
constexpr float kCardIconRight = 255, kCardTitleX = 264, kDescriptionX = 567;
// Has to stay equal to the about height in page_area.cpp, which does the scrolling and does not
// take over the value returned here.
constexpr float kAboutHeight = 470;

// Drawn in this order, three to a row. A card does not grow with its text: the text starts 45
// points down a card of 115.1, which leaves room for three lines of 18.37.
constexpr std::array<AboutCard, 6> kAboutCards{{
    {"Leve", "Um arquivo só, sem navegador embutido. Não instala nada e abre em menos de 1 segundo."},
    {"Windows e Linux", "O mesmo launcher nos dois. No Linux ele abre o jogo pela Steam (Proton), como sempre."},
    {"Steam e Ubisoft", "Acha o jogo sozinho nas duas lojas. Teu login continua o da tua conta."},
    {"Só patches", "Ele nunca baixa o jogo. Só aplica os nossos patches na cópia que você já tem."},
    {"Assinado", "Toda atualização vem assinada. Arquivo trocado no caminho é recusado."},
    {"Oficial limpo", "No oficial ele devolve o arquivo original, conferido pelo hash. Teus outros mods ficam."},
}};

// What the program and the engine really use. The controller drawings and
// images of the engine's menus are not part of this launcher, so they have
// no rows; the libraries linked into the program have one of their own.
constexpr std::array<CreditRow, 12> kCreditRows{{
    {"HashLink e Heaps", "MIT",
     "Rodam o jogo na engine nova. Vêm no kit do port do jogo, que o preparador da engine baixa no teu PC."},
    {"DXVK", "zlib",
     "O modo Vulkan da engine, feito por Philip Rebohle, Joshua Ashton e os contribuidores do DXVK "
     "(github.com/doitsujin/dxvk). No Linux vem com o Proton; no Windows o launcher baixa o DXVK 2.7.1 oficial só "
     "quando você escolhe Vulkan."},
    {"OpenH264", "BSD-2-Clause · binário da Cisco",
     "OpenH264 Video Codec provided by Cisco Systems, Inc. Faz os vídeos dos clipes. O launcher baixa o OpenH264 "
     "2.7.0 direto da Cisco no teu PC, na primeira vez que a engine abre com os clipes ligados; nunca vem do "
     "Tamberlune."},
    {"JPEXS Free Flash Decompiler", "GPL-3.0 · lib LGPL-3.0",
     "Baixado pelo preparador da engine e rodado como um programa separado, só pra montar a engine. Nunca vem junto "
     "com o Tamberlune."},
    {"Haxe e Java", "GPLv2+ (std do Haxe: MIT) · GPLv2 + Classpath Exception",
     "Também baixados pelo preparador, só pra montar a engine."},
    {"LAME", "LGPL-2.0 ou posterior",
     "Codificação MP3 feita pelo LAME (lame.sourceforge.io), sob a LGPL. Faz o som dos clipes. Vem com a engine como "
     "uma DLL separada (libmp3lame.dll), sem mudanças, que você pode trocar por outra versão do LAME; a licença "
     "(LICENSE-lame.txt), o código fonte exato (lame-3.100.tar.gz) e como foi compilada (LAME-SOURCE.txt) ficam "
     "junto dela na pasta bin da engine."},
    {"mpg123", "LGPL-2.1", "Toca o som dos clipes no player do launcher."},
    {"PulseAudio (Linux) e WASAPI (Windows)", "libpulse: LGPL-2.1 · WASAPI: parte do Windows",
     "Grava o som do PC e o microfone para os clipes (só quando você liga essas opções) e toca o som no player."},
    {"Velmora's Colormaker", "formato de paleta",
     "Formato de paleta do Velmora's Colormaker: as cores da Comunidade são lidas e salvas nesse formato, e o .json "
     "exportado abre no Colormaker."},
    {"Dear ImGui e GLFW", "MIT · zlib", "A janela deste launcher."},
    {"Inter, League Spartan, JetBrains Mono", "SIL Open Font License · JetBrains Mono: Apache 2.0",
     "As fontes do launcher."},
    {"curl, OpenSSL, FreeType e outras", "curl · Apache-2.0 · FreeType License · zlib · MIT · BSD",
     "Dentro do programa: curl (licença curl), OpenSSL (Apache-2.0), FreeType (FreeType License; partes deste "
     "software são copyright © The FreeType Project, www.freetype.org), libpng (licença libpng), zlib e libdeflate "
     "(zlib, MIT), bzip2 (licença bzip2), {fmt} e nlohmann/json (MIT)."},
}};

// The thanks card. The port is named in words, not by a name we cannot vouch for.
constexpr std::string_view kThanksHeading = "AGRADECIMENTO ESPECIAL";
constexpr std::string_view kPortAuthorLine = "Os autores do port do jogo para HashLink";
// Goes through markup_job because of the ** marks, while the plain texts use text_job.
constexpr std::string_view kThanksParagraph =
    "A engine do Tamberlune é montada em cima de um port do jogo para **HashLink**, feito fora do Tamberlune e aberto "
    "sob a licença MIT. Sem esse trabalho não existiria o cliente ENGINE: clipes, Vulkan, menus novos. Obrigado!";
// Kept apart from the licence name so that the two can differ in weight and colour on one line;
// the space at the end separates them.
constexpr std::string_view kPortCredit = "Port HashLink do jogo © 2026 os seus autores, ";
constexpr std::string_view kPortLicence = "licença MIT";
constexpr std::string_view kMakerName = "equipe Tamberlune";

// The outline comes after the fill because it lies inside the same rectangle and would otherwise
// be covered.
void card(const Painter& p, const Theme& theme, const Rect& r) {
  paint_rect(p, r, theme.panel_dark);
  paint_rect_inner_outline(p, r, 1, theme.line);
}

}  // namespace

// The scroll position is kept in App, so without the reset a second licence would open at the
// place where the first was left.
void open_licence_view(App& app, Licence which) {
  app.views.license_open = true;
  app.views.license_which = which;
  app.views.license_scroll = 0;
}


// Page coordinates before scrolling; the caller adds the offset. Card 4 has column 4 % 3 = 1 and
// row 4 / 3 = 1, so it lies at kLeft + 275.35, kTop + 125.2. Cards of 265.3 by 115.1 leave gaps of
// about 10 points, and a row spans 2 * 275.35 + 265.3 = 816.
ImVec2 about_card_origin(std::size_t j) {
  return {kLeft + float(j % 3) * 275.35f, kTop + float(j / 3) * 125.2f};
}

float draw_about_page(App&, Gui&, const Theme& theme, const PageView& view) {
  const Painter& p = view.painter;
  const float o = view.y_offset;
  for (std::size_t j = 0; j < kAboutCards.size(); ++j) {
    const ImVec2 at = about_card_origin(j);
    const float x = at.x, y = at.y + o;
    card(p, theme, {{x, y}, {x + 265.3f, y + 115.1f}});
    paint_text(p, {x + 15, y + 16}, {}, kAboutCards[j].title, TextWeight::disp, 22.4f, theme.accent_live, 0);
    // The wrap width of 235.3 is the card's 265.3 less 15 points on either side.
    auto g = p.type().layout(text_job(kAboutCards[j].text, TextWeight::w600, 13.12f, theme.muted, 0, 235.3f, 18.37f));
    paint_galley(p, {x + 15, y + 45}, *g);
  }
  auto footer = p.type().layout(text_job(kFanDisclaimer, TextWeight::w600, 12.16f, theme.muted, 0, page_area::kColumnWidth, 17.0f));
  // Fixed at 431, so the footer does not move if cards are added or made taller.
  paint_galley(p, {kLeft, 431 + o}, *footer);
  return kAboutHeight;
}

// Works without App, and hands a click back through asked, which is left alone unless a button is
// pressed in this frame.
float draw_credits_page(const Theme& theme, const PageView& view, std::optional<Licence>& asked) {
  const Painter& p = view.painter;
  Typesetter& type = p.type();
  const float o = view.y_offset;

  // Thanks card.
  float m = kTop;
  {
    auto para = type.layout(markup_job(kThanksParagraph, 14.4f, theme.muted, theme.accent_live, 732, 21.0f));
    // The 122 is made up of 60 points above the paragraph, 16 below it, and 46 for the credit
    // line, its button and the lower margin.
    const float h = para->size.y + 122;
    const float t = m + o;
    const GradientStop stops[] = {{0, theme.panel_dark}, {1, mix_rgb(theme.accent_live, 0.14f, theme.panel_dark)}};
    // Inset by 1 point so that the gradient's edge stays under the 2-point outline.
    paint_angled_gradient(p, {{kLeft + 1, t + 1}, {kRight - 1, t + h - 1}}, stops);
    paint_rect_inner_outline(p, {{kLeft, t}, {kRight, t + h}}, 2, theme.accent_live);
    paint_rect(p, {{kInLeft, t + 18}, {kThanksIconRight, t + 58}}, fade_color(theme.accent_live, 0.16f));
    paint_heart(p, {{247, t + 30}, {267, t + 48}}, kDanger);
    paint_text(p, {kThanksTextX, t + 14}, {}, kThanksHeading, TextWeight::w800, 11.2f, theme.accent_live, 1.12f);
    paint_text(p, {kThanksTextX, t + 30}, {}, kPortAuthorLine, TextWeight::disp, 24, kTextColor, 0);
    paint_galley(p, {kThanksTextX, t + 60}, *para);
    const float y = t + 60 + para->size.y + 16;
    // One job with two formats gives a single line width, and the button is placed 18 points after
    // it.
    LayoutJob credit;
    credit.append(kPortCredit, TextFormat{TextWeight::w700, 12.8f, kTextColor});
    credit.append(kPortLicence, TextFormat{TextWeight::w800, 12.8f, theme.accent_live});
    auto line = type.layout(credit);
    paint_galley(p, {kThanksTextX, y + 16 - line->size.y / 2}, *line);
    if (id_button(view.ui, p, "cred-license", {kThanksTextX + line->size.x + 18, y}, "VER LICENÇA", theme.line,
                  theme.accent_live, false))
      asked = Licence::engine_port;
    m = kTop + h + 14;
  }

  // Third-party works.
  {
    // Holds the layouts between two passes: the first adds up the heights, then the card is
    // painted at its full size, and the second pass paints the rows on top without laying them out
    // again.
    struct Laid {
      std::shared_ptr<const Galley> name, licence, description;
      float height;
    };
    std::vector<Laid> rows;
    float sum = 0;
    for (const CreditRow& r : kCreditRows) {
      Laid l{type.layout(text_job(r.name, TextWeight::w800, 14.08f, kTextColor, 0, 300, 19.0f)),
             type.layout(text_job(r.licence, TextWeight::w700, 11.52f, theme.accent_live, 0, 300, 15.5f)),
             type.layout(text_job(r.description, TextWeight::w600, 12.8f, theme.muted, 0, 456, 17.5f)), 0};
      // The taller column decides, plus 7 points above and 7 below. A name of 19, a licence of
      // 15.5 and a description of 52.5 give max(37.5, 52.5) + 14 = 66.5.
      l.height = std::max(l.name->size.y + 3 + l.licence->size.y, l.description->size.y) + 14;
      sum += l.height;
      rows.push_back(std::move(l));
    }
    // Room for 46 points of heading before the first row and 8 points after the last.
    const float h = sum + 54;
    const float t = m + o;
    card(p, theme, {{kLeft, t}, {kRight, t + h}});
    paint_icon(p, "sliders", {{kInLeft, t + 16}, {kCardIconRight, t + 34}}, theme.accent_live);
    paint_text(p, {kCardTitleX, t + 25}, {Anchor::left, Anchor::vcenter}, "Ferramentas de terceiros", TextWeight::w800, 15,
               kTextColor, 0);
    constexpr std::string_view kDxvkButton = "LICENÇA DO DXVK";
    // Measured first because the button is placed by its left edge but has to end at kInRight.
    const float bw = button_w(p, kDxvkButton);
    if (id_button(view.ui, p, "cred-license-dxvk", {kInRight - bw, t + 9}, kDxvkButton, theme.line, theme.accent_live,
                  false))
      asked = Licence::dxvk;
    float y = t + 46;
    for (std::size_t i = 0; i < rows.size(); ++i) {
      // The line uses the last point of the row above, so it adds nothing to the summed height;
      // the first row has none.
      if (i > 0) paint_rect(p, {{kInLeft, y - 1}, {kInRight, y}}, theme.line);
      paint_galley(p, {kInLeft, y + 7}, *rows[i].name);
      paint_galley(p, {kInLeft, y + 7 + rows[i].name->size.y + 3}, *rows[i].licence);
      paint_galley(p, {kDescriptionX, y + 7}, *rows[i].description);
      y += rows[i].height;
    }
    m += h + 14;
  }

  // The fan-project line.
  {
    auto d = type.layout(text_job(kFanDisclaimer, TextWeight::w600, 13.12f, theme.muted, 0, 756, 18.4f));
    // The text starts 46 points down, which leaves 16 points below it.
    const float h = d->size.y + 62;
    const float t = m + o;
    card(p, theme, {{kLeft, t}, {kRight, t + h}});
    paint_icon(p, "shield", {{kInLeft, t + 16}, {kCardIconRight, t + 34}}, theme.accent_live);
    paint_text(p, {kCardTitleX, t + 25}, {Anchor::left, Anchor::vcenter}, "Brawlhalla", TextWeight::w800, 15, kTextColor, 0);
    paint_galley(p, {kCardTitleX, t + 46}, *d);
    m += h + 14;
  }

  // The maker's line: "Feito por   Made with ♥ by <name>".
  {
    const float t = m + o;
    card(p, theme, {{kLeft, t}, {kRight, t + 64}});
    const float mid = t + 32;
    // Each piece starts from the right edge that paint_text returned for the one before, so a
    // change of wording or font moves the rest along.
    const Rect a = paint_text(p, {kInLeft, mid}, {Anchor::left, Anchor::vcenter}, "Feito por", TextWeight::w800, 15,
                              kTextColor, 0);
    const Rect b = paint_text(p, {a.max.x + 14, mid}, {Anchor::left, Anchor::vcenter}, "Made with", TextWeight::w600,
                              14.4f, theme.muted, 0);
    const float r = b.max.x;
    // The heart ends at r + 17, 4 points before the next word at r + 21.
    paint_heart(p, {{r + 5, mid - 5}, {r + 17, mid + 6}}, kDanger);
    const Rect by =
        paint_text(p, {r + 21, mid}, {Anchor::left, Anchor::vcenter}, "by", TextWeight::w600, 14.4f, theme.muted, 0);
    paint_text(p, {by.max.x + 4, mid}, {Anchor::left, Anchor::vcenter}, kMakerName, TextWeight::w800, 14.4f, kTextColor,
               0);
  }
  return m + 1;
}

// App is changed only here, once the whole page is painted, so the licence view never opens
// halfway through the drawing.
float credits_page(App& app, Gui&, const Theme& theme, const PageView& view) {
  std::optional<Licence> asked;
  const float height = draw_credits_page(theme, view, asked);
  if (asked) open_licence_view(app, *asked);
  return height;
}

}  // namespace tl
