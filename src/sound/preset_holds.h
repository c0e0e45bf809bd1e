// Which registry parameters belong to the sound of a track kind and engine: now declared with
// the Preset record, kept so existing includes still find it.
#pragma once

#include "sound/preset.h"
