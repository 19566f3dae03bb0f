/*
 * Picks the area to buffer, sizes the off-screen surface from it, and copies that surface back on
 * destruction.
 */
#include "controls/memory_dc.h"

namespace vandrel {

namespace {

Rect ChooseArea(const DeviceContext* target, const Rect& rect) {
    if (rect == Rect{0, 0, 0, 0}) {
        return target->GetClipBox();
    }
    return rect;
}

}  // namespace

CMemoryDC::CMemoryDC(DeviceContext* target, const Rect& rect)
    : CMemoryDC(target, ChooseArea(target, rect), 0) {}

CMemoryDC::CMemoryDC(DeviceContext* target, const Rect& area, int)
    : OffscreenDC(target, target->IsValid() ? area.Width() : 0, area.Height()),
      TargetDC(target),
      Area(area) {
    SetWindowOrg(Area.left, Area.top);
}

CMemoryDC::~CMemoryDC() {
    // The source corner is also Area's, because the window origin maps it to image pixel (0, 0).
    TargetDC->BitBlt(Area.left, Area.top, Area.Width(), Area.Height(), *this, Area.left, Area.top);
}

}  // namespace vandrel
