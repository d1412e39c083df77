# cmake -DINPUT=<file> -DOUTPUT=<file.cpp> -DSYMBOL=<name> [-DNAMESPACE=<ns>] [-DFUNCTION=<name>] -P embed.cmake
# Writes the file's bytes as `const unsigned char <SYMBOL>[]` and `<SYMBOL>_size` in namespace <ns>
# (wemb_demo::assets::embedded unless given), so data files travel inside the program; with FUNCTION,
# also `std::string_view <FUNCTION>()` over them. A zero byte follows the data, so an empty file still
# makes an array.
if(NOT NAMESPACE)
    set(NAMESPACE wemb_demo::assets::embedded)
endif()
file(READ "${INPUT}" hex HEX)
string(LENGTH "${hex}" hex_length)
math(EXPR size "${hex_length} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
# Break the array into lines of 32 bytes so the file stays readable by tools.
string(REGEX REPLACE "((0x[0-9a-f][0-9a-f],){32})" "\\1\n" bytes "${bytes}")
set(view "")
if(FUNCTION)
    set(view "std::string_view ${FUNCTION}() { return {reinterpret_cast<const char *>(${SYMBOL}), ${size}}; }\n")
endif()
file(WRITE "${OUTPUT}.tmp"
    "// Generated from ${INPUT}; do not edit.\n"
    "#include <cstddef>\n"
    "#include <string_view>\n"
    "namespace ${NAMESPACE} {\n"
    "extern const unsigned char ${SYMBOL}[];\n"
    "extern const std::size_t ${SYMBOL}_size;\n"
    "const unsigned char ${SYMBOL}[] = {\n${bytes}0x00\n};\n"
    "const std::size_t ${SYMBOL}_size = ${size};\n"
    "${view}"
    "} // namespace ${NAMESPACE}\n")
# Left as it was when the bytes are the same, so what includes it is not built again.
file(COPY_FILE "${OUTPUT}.tmp" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.tmp")
