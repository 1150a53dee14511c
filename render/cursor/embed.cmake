# Writes a C++ source that holds a file's bytes:
#   cmake -DINPUT=<file> -DOUTPUT=<source> -DNAME=<symbol> -P embed.cmake
# defines `const unsigned char NAME[]` and `const size_t NAMESize`.
file(READ ${INPUT} hex HEX)
string(LENGTH "${hex}" digits)
math(EXPR size "${digits} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
# The source names its file without the folder, so that it is the same in
# every clone and its object is found in the compile cache.
get_filename_component(input_name ${INPUT} NAME)
file(WRITE ${OUTPUT} "// Made from ${input_name} by embed.cmake.\n#include <stddef.h>\n\n"
  "extern const unsigned char ${NAME}[] = {${bytes}};\nextern const size_t ${NAME}Size = ${size};\n")
