// The composer: writes an Idea, new Notes for a Scope's Tracks, into a copy of the Project.
#pragma once

#include "drafts/compose_options.h"
#include "model/project.h"

namespace kelvo::compose {

// The destination receives a copy of the source with the idea written in; refusals answer valid
// false with the message and leave the destination untouched (except "Project full", after
// which the destination must not be shown). The same source and options give the same idea.
SmartResult make(const Project& source, Project& destination, const SmartOptions& options);

}  // namespace kelvo::compose
