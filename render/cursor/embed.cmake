# Writes a C++ source that holds a file's bytes:
#   cmake -DINPUT=<file> -DOUTPUT=<source> -DNAME=<symbol> -P embed.cmake
# defines `const unsigned char NAME[]` and `const size_t NAMESize`.
file(READ ${INPUT} hex HEX)
string(LENGTH "${hex}" digits)
math(EXPR size "${digits} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
file(WRITE ${OUTPUT} "// Made from ${INPUT} by embed.cmake.\n#include <stddef.h>\n\n"
  "extern const unsigned char ${NAME}[] = {${bytes}};\nextern const size_t ${NAME}Size = ${size};\n")
