// The host view's text font for the engine's drawing: a small bitmap font compiled into
// display lists of the current OpenGL context, list kTextFontListBase + c for each printable
// character c (32 to 126). Other characters have no list, so drawing them draws nothing.
#pragma once

namespace hostview {

constexpr unsigned kTextFontListBase = 8000;
/// Character cell: 5 x 7 glyphs (descenders one row lower) advancing 6 pixels.
constexpr int kTextFontAdvance = 6;

/// Makes (or remakes) the lists in the current context; returns how many were made, 0 when
/// there is no context.
int MakeTextFontLists();

}  // namespace hostview
