// The generated Markdown references of the skill folders and `docs`, without their header.
#pragma once

#include <string>

namespace kelvo::cli {

// The one-line generated-by comment and its empty line that open every written reference.
std::string referenceHeader();

std::string commandsMarkdown();
std::string paramsMarkdown();
std::string targetsMarkdown();
std::string enginesMarkdown();

}  // namespace kelvo::cli
