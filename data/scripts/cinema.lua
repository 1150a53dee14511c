-- The cinema: the clip plays once with its sound.
include("shots.lua")

function onEnterScene()
  engine.log("Game data: enter cinema")
end
