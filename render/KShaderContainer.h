#ifndef KSHADERCONTAINER_H
#define KSHADERCONTAINER_H

#include <stddef.h>
#include <stdint.h>

// Checks the frame of a Direct3D 11 shader container before a device parses
// it (the bytes may come from a data file): under K_MAX_SHADER_BYTES, the
// "DXBC" header with version 1 and the total size of the bytes given, every
// chunk's offset and size inside them, a shader model 4 program ("SHDR" or
// "SHEX"), and, when there is a level-9 part ("Aon9"), its program inside its
// chunk and, for a pixel shader, a whole pixel-shader token stream. On failure
// *lpszProblem (when given) says what is wrong.
bool kCheckShaderContainer(const void *lpData, size_t nSize, const char **lpszProblem);

// The checksum the container keeps in bytes 4 to 19, computed over the bytes
// after it; Windows refuses a container whose checksum does not match.
void kShaderContainerChecksum(const void *lpData, size_t nSize, uint8_t digest[16]);

#endif
