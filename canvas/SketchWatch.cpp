/*
 * Allocates a watch's buffer once, at construction, and grows its dirty region to the bounding
 * rectangle of everything added.
 */
#include "canvas/SketchWatch.h"

#include "platform/foundation/ns_date.h"
#include "raster/IMGraphicsBuffer.h"

SketchWatch::SketchWatch(CGSize size)
    : _buffer(std::make_shared<IMGraphicsBuffer>(size, IMGraphicsBufferOptionShaderWrite)),
      _nextUpdate(NSDate::timeIntervalSinceReferenceDate()) {}

void SketchWatch::addDirtyRect(CGRect rect) { _dirtyRect = CGRectUnion(_dirtyRect, rect); }
