// An off-screen drawing surface for flicker-free painting.
//
// A CMemoryDC is created over the context a paint handler draws on and a rectangle of it.
// Everything drawn into the CMemoryDC lands in an off-screen image that covers that rectangle;
// when the object is destroyed the whole image is copied to the same place on the target in one
// block transfer, so the screen changes once per paint instead of once per drawing step.
//
// Drawing uses the target's coordinates: the window origin is set to the rectangle's top left,
// so a point inside the rectangle lands on its pixel in the image. Drawing outside the
// rectangle is lost. The image is not cleared (it starts black): the user paints every pixel
// of the rectangle it needs.
//
// One object lives for one paint, on the stack of the paint handler. Only the user-interface
// thread may use it.
#pragma once

#include "platform/ui/device_context.h"
#include "platform/ui/geometry.h"

namespace vandrel {

class CMemoryDC : public OffscreenDC {
  public:
    // `target` must not be null and must outlive this object. The rectangle (0, 0, 0, 0)
    // buffers the target's clip box instead; any other rectangle is buffered as given, whatever
    // the target's clip box is. When the target cannot be drawn on, or the area is empty, the
    // object is an invalid context and its destruction copies nothing.
    CMemoryDC(DeviceContext* target, const Rect& rect);

    // Copies the buffered picture to the target at the area's place.
    ~CMemoryDC() override;

    CMemoryDC(const CMemoryDC&) = delete;
    CMemoryDC& operator=(const CMemoryDC&) = delete;

    // The buffered rectangle, in the target's coordinates.
    const Rect& GetArea() const { return Area; }

  private:
    // Buffers `area`, already chosen from the rectangle or the clip box: the image's size has
    // to be known before the surface underneath is made.
    CMemoryDC(DeviceContext* target, const Rect& area, int);

    DeviceContext* TargetDC;  // not owned
    Rect Area;
};

}  // namespace vandrel
