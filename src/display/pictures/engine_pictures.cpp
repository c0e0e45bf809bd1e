// The painters of the FM, TINE, SWARM, VOICE, MACHINE and RIFT pictures by picture kind.
#include "display/pictures/engine_pictures.h"

#include "display/pictures/fm_picture.h"
#include "display/pictures/machine_picture.h"
#include "display/pictures/rift_picture.h"
#include "display/pictures/swarm_picture.h"
#include "display/pictures/tine_picture.h"
#include "display/pictures/voice_picture.h"

namespace kelvo::display::visuals::line {

bool drawEnginePicture(Canvas& canvas, const LineFrame& frame, int kind) {
    switch (kind) {
        case 1: drawFm(canvas, frame); return true;
        case 2: drawTine(canvas, frame); return true;
        case 5: drawSwarm(canvas, frame); return true;
        case 6: drawVoice(canvas, frame); return true;
        case 7: drawMachine(canvas, frame); return true;
        case 8: drawRift(canvas, frame); return true;
        default: return false;
    }
}

}  // namespace kelvo::display::visuals::line
