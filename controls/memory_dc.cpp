/*
 * Buffers one rectangle of a target context off screen and copies it back in the destructor.
 */
#include "controls/memory_dc.h"

namespace {

vandrel::Rect ChooseArea(const vandrel::DeviceContext* target, const vandrel::Rect& rect) {
    if (rect == vandrel::Rect{0, 0, 0, 0}) {
        return target->GetClipBox();
    }
    return rect;
}

}  // namespace

CMemoryDC::CMemoryDC(vandrel::DeviceContext* target, const vandrel::Rect& rect)
    : CMemoryDC(target, ChooseArea(target, rect), 0) {}

// The unnamed int only tells this overload from the public one.
CMemoryDC::CMemoryDC(vandrel::DeviceContext* target, const vandrel::Rect& area, int)
    : OffscreenDC(target, target->IsValid() ? area.Width() : 0, area.Height()),
      TargetDC(target),
      Area(area) {
    SetWindowOrg(Area.left, Area.top);
}

CMemoryDC::~CMemoryDC() {
    // Source and destination coordinates are equal because the window origin maps Area's corner to
    // pixel (0,0).
    TargetDC->BitBlt(Area.left, Area.top, Area.Width(), Area.Height(), *this, Area.left, Area.top);
}
