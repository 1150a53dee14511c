#ifndef PLUTO_CODE_STREAMS_H
#define PLUTO_CODE_STREAMS_H

// Streams of code made by hand, for the tests of what reads snapshots from
// files, without the stream builder's names.

#include <string>

// {code = <a script function made by hand>, after = "kept"}: the function
// as itself, or as the rebuild function of a table (a rebuild record).
std::string handMadeCodeTable(bool bRebuild);

#endif
