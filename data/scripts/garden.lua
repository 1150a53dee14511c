-- The garden: reading the sign changes the note below it; the change is kept
-- with the scene and in saved games.
include("shots.lua")

function onEnterScene()
  engine.log("Game data: enter garden")
end

function onSign()
  engine.applySpriteText(engine.getSprite("garden", "Note"), "The sign says: the apple likes the basket")
  engine.log("Game data: sign read")
end

function onDropTarget(name)
  engine.log("Game data: dropped " .. name)
end
