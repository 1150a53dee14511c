// Tile streams for the tests: the fixtures made by make_tile_fixtures.py in
// the program's own folder (the game folder), and damaged streams built from
// a header, a size table and tile bytes.
#ifndef TILE_TEST_SUPPORT_H
#define TILE_TEST_SUPPORT_H

#include <stdint.h>

#include <string>
#include <vector>

#include "resource/KResource.h"

// A file made by make_tile_fixtures.py: "tiles/bg.dat", "tiles/tile4.jpg", "tiles.zip"...
std::string tileFixture(const std::string &name);

// A tile stream: the magic, the second word, tile size 16, the picture size
// and the counts, then the size table and the data as given.
std::string tileStream(uint32_t nColumns, uint32_t nRows, const std::vector<uint32_t> &sizes,
                       const std::string &data, uint32_t nMagic = 0xEB6273F4u, uint32_t nSecondWord = 0);

// The whole member through KResource::loadFile; "<none>" on failure.
std::string loadMember(const std::string &path);

// Every test starts and ends with an empty resource layer that has its
// file-system fallback.
void resetResourceLayer();

#endif
