# Writes the texts of the built-in guides: docs/guides/<topic>.md as one constant each.
# Called at build time with -DSOURCE_DIR=<folder of .md files> -DOUTPUT=<generated .cpp>
# -DTOPICS=<topics joined by commas>; topic "start" becomes kStartGuideText.
include("${CMAKE_CURRENT_LIST_DIR}/embed_common.cmake")
string(REPLACE "," ";" topics "${TOPICS}")
set(body "// Generated from docs/guides/*.md at build time; edit those files instead.\n")
string(APPEND body "#include \"cli/reference/guide_texts.h\"\n\nnamespace kelvo::cli {\n")
foreach(topic IN LISTS topics)
  file(READ "${SOURCE_DIR}/${topic}.md" text)
  refuse_delimiter("${text}" "md" "${topic}.md")
  string(SUBSTRING "${topic}" 0 1 first)
  string(SUBSTRING "${topic}" 1 -1 rest)
  string(TOUPPER "${first}" first)
  string(APPEND body "\nextern const char k${first}${rest}GuideText[] = R\"md(${text})md\";\n")
endforeach()
string(APPEND body "\n}  // namespace kelvo::cli\n")
write_if_changed("${OUTPUT}" "${body}")
