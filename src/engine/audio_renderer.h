// What the audio host plays: the engine's surface as the host uses it.
#pragma once

#include <cstdint>

namespace kelvo {

struct Project;

class AudioRenderer {
public:
    virtual ~AudioRenderer() = default;
    // Main thread; false when the Project is refused.
    virtual bool submitProject(const Project& project) = 0;
    // Render thread only; never blocks or allocates. Zero frames drains the waiting commands.
    virtual void render(float* left, float* right, uint32_t frames) = 0;
};

}  // namespace kelvo
