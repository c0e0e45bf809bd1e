// The generated Markdown references of the skill folders and `docs`, without their header.
#pragma once

#include <string>

namespace kelvo::cli {

std::string commandsMarkdown();
std::string paramsMarkdown();
std::string targetsMarkdown();
std::string enginesMarkdown();

}  // namespace kelvo::cli
