// Files of the test programs. ctest starts every test program in a work
// folder of its own, emptied before each run; scratch files go there, never to
// the system's temporary folder.
#ifndef TEST_FILES_H
#define TEST_FILES_H

#include <string>

// And the build's own folders and files that a program reads.
#include "tests/support/build_paths.h"

// The folder the program was started in, with '/' separators.
const std::string &workFolder();
// A file in the work folder.
std::string workFile(const std::string &name);
// A file in the work folder whose name no other running process uses.
std::string scratchFile(const std::string &name);

// The whole file, or "" when it cannot be read.
std::string readFile(const std::string &path);
// Replaces the file with the bytes; false when it cannot be written.
bool writeFile(const std::string &path, const std::string &bytes);
// The same, for a file that other processes may be reading: the bytes are
// written aside and renamed over it, so that a reader sees the old file or
// the new one, whole.
bool writeFileWhole(const std::string &path, const std::string &bytes);
// The same for a file of the game folder (the program's own folder), named
// relative to it with either separator; its folders are made first.
bool writeGameFolderFile(const std::string &relative, const std::string &bytes);

#endif
