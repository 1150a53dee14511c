# The sample game's data, made at build time from the text sources in data/
# by tools/gamedata/make_game_data.py: "data.pak" and "music_mp3" in the
# given game folder.
# orvane_game_data(<target> <game folder>) makes a target that builds them.
file(GLOB_RECURSE ORVANE_GAME_DATA_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/data/*)
set(ORVANE_GAME_DATA_TOOLS ${CMAKE_SOURCE_DIR}/tools/gamedata/make_game_data.py
  ${CMAKE_SOURCE_DIR}/tools/gamedata/bitmap_font.py ${CMAKE_SOURCE_DIR}/tools/gamedata/probes.txt)

function(orvane_game_data target folder)
  add_custom_command(OUTPUT ${folder}/data.pak
    COMMAND ${ORVANE_SHARED_FIXTURE} game_data ${folder}
      ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/tools/gamedata/make_game_data.py ${CMAKE_SOURCE_DIR}
    DEPENDS ${ORVANE_GAME_DATA_SOURCES} ${ORVANE_GAME_DATA_TOOLS}
    COMMENT "Making the sample game's data in ${folder}")
  add_custom_target(${target} ALL DEPENDS ${folder}/data.pak)
endfunction()
