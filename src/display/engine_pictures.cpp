// The painters of the FM and SWARM pictures by picture kind.
#include "display/engine_pictures.h"

#include "display/fm_picture.h"
#include "display/swarm_picture.h"

namespace kelvo::display::visuals::line {

bool drawEnginePicture(Canvas& canvas, const LineFrame& frame, int kind) {
    switch (kind) {
    case 1: drawFm(canvas, frame); return true;
    case 5: drawSwarm(canvas, frame); return true;
    default: return false;
    }
}

}  // namespace kelvo::display::visuals::line
