#include "platform/ui/contrast.h"

#include <algorithm>
#include <cmath>

namespace vandrel {

namespace {

double Linear(unsigned channel) {
    const double c = channel / 255.0;
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

}  // namespace

double RelativeLuminance(COLORREF color) {
    return 0.2126 * Linear(GetRValue(color)) + 0.7152 * Linear(GetGValue(color)) +
           0.0722 * Linear(GetBValue(color));
}

double ContrastRatio(COLORREF a, COLORREF b) {
    const double la = RelativeLuminance(a);
    const double lb = RelativeLuminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

COLORREF LegibleColor(std::initializer_list<COLORREF> candidates, COLORREF background,
                      double minimum) {
    COLORREF best = *candidates.begin();
    double best_ratio = -1.0;
    for (COLORREF candidate : candidates) {
        const double ratio = ContrastRatio(candidate, background);
        if (ratio >= minimum) {
            return candidate;
        }
        if (ratio > best_ratio) {
            best = candidate;
            best_ratio = ratio;
        }
    }
    return best;
}

}  // namespace vandrel
