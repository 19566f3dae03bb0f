// Legibility of text colours: the relative luminance and contrast ratio of sRGB colours, as the
// Web Content Accessibility Guidelines (WCAG 2) define them, and the choice of a text colour
// that reaches a contrast against its background.
#pragma once

#include <initializer_list>

#include "platform/colors.h"

namespace vandrel {

// The contrast ordinary text needs against its background.
inline constexpr double kTextContrast = 4.5;
// The contrast large text and the states of a control (a hovered link) need.
inline constexpr double kStateContrast = 3.0;

// The relative luminance of `color`: 0 for black to 1 for white. Each channel is linearised
// from sRGB (c / 12.92 up to 0.04045, ((c + 0.055) / 1.055)^2.4 above) and weighted 0.2126
// (red), 0.7152 (green), 0.0722 (blue).
double RelativeLuminance(COLORREF color);

// (L1 + 0.05) / (L2 + 0.05) with L1 the lighter colour's luminance: 1 for equal colours, 21 for
// black on white; the same whichever colour comes first.
double ContrastRatio(COLORREF a, COLORREF b);

// The first of `candidates` whose contrast with `background` is at least `minimum`; when none
// reaches it, the one with the highest contrast (the first of equals). `candidates` must not
// be empty.
COLORREF LegibleColor(std::initializer_list<COLORREF> candidates, COLORREF background,
                      double minimum);

}  // namespace vandrel
