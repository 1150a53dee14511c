// Folders and files of the build that test programs read: fixtures, data,
// the game they start. The build defines those a program uses in one small
// source of its own (cmake/OrvanePathDefinitions.cmake), so that the clone's
// paths reach no other object and another clone finds every other object in
// the compile cache. A name declared here and not used by a program is not
// defined in it.
#ifndef BUILD_PATHS_H
#define BUILD_PATHS_H

// tests/data of the clone.
extern const char ORVANE_TEST_DATA[];
// The sources of the clone (its top folder).
extern const char SHADER_SOURCES[];

// Fixtures made by the build.
extern const char BINDINGS_FIXTURES[];
extern const char CACHE_FIXTURES[];
extern const char IMAGE_FIXTURES[];
// Damaged or unusual pictures the image fuzz targets start from.
extern const char IMAGE_SEEDS[];
extern const char RESOURCE_FIXTURES[];
extern const char SOUND_FIXTURES[];
extern const char UI_FIXTURES[];
extern const char VIDEO_FIXTURES[];
extern const char RENDER_PICTURES[];
extern const char SHADER_ZIP[];

// The web test's server: the folder it serves and the file naming its port.
extern const char ORVANE_HTTP_SERVER_ROOT[];
extern const char ORVANE_HTTP_SERVER_PORT_FILE[];

// The game, its sample data, and what the play tests make from them.
extern const char ORVANE_EXE[];
extern const char ORVANE_D3D11_EXE[];
extern const char SAMPLE_GAME[];
extern const char SAMPLE_TEST_DATA[];
extern const char PLAY_DATA[];
extern const char PLAYTHROUGH_LIST[];
extern const char SAMPLE_REFERENCE[];

#endif
