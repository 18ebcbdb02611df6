#pragma once
// The clip player over the window: called every frame after the page area
// while the App's slot holds a player. It covers the page area (or, in
// fullscreen, the whole window) with the picture, the title line, the codec
// attribution and the control bar, and takes the keyboard. Leaving the clips
// page, FECHAR and Escape close the player. Window thread.
namespace tl {

struct App;
class Gui;
struct Theme;

void clip_player_overlay(App& app, Gui& gui, const Theme& theme, double now);

}  // namespace tl
