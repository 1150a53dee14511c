-- The mini-game's scene: the screen does the rest.
include("shots.lua")

function onEnterScene()
  engine.log("Game data: enter gamescreen")
end
