# Writes OUTPUT, a C++ source that holds each of INPUTS (paths relative to BASE) as bytes, for
# WebAssets: the service serves its pages without a resource system.
#   cmake -DBASE=dir -DINPUTS="web/a;web/b" -DOUTPUT=file.cpp -P EmbedWebAssets.cmake
set(text "// Generated from ${INPUTS}; do not edit.\n#include <cstddef>\n\nnamespace webassets {\n\n")
set(table "")
set(index 0)
foreach(input IN LISTS INPUTS)
    file(READ "${BASE}/${input}" hex HEX)
    string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
    string(LENGTH "${hex}" hexLength)
    math(EXPR size "${hexLength} / 2")
    get_filename_component(name "${input}" NAME)
    string(APPEND text "static const unsigned char asset${index}[] = {${bytes}0};\n")
    string(APPEND table "    {\"${name}\", asset${index}, ${size}},\n")
    math(EXPR index "${index} + 1")
endforeach()
string(APPEND text "\nstruct Entry\n{\n    const char *name;\n    const unsigned char *data;\n"
    "    std::size_t size;\n};\n\nextern const Entry entries[] = {\n${table}    {nullptr, nullptr, 0},\n};\n\n"
    "} // namespace webassets\n")
file(WRITE "${OUTPUT}.tmp" "${text}")
file(COPY_FILE "${OUTPUT}.tmp" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.tmp")
