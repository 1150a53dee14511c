function onEnterScene() engine.log("play: enter green") end
function onLeaveScene() engine.log("play: leave green") end

-- The key dropped on the lock: the lock shows its second key from now on.
function onKeyOnLock()
  engine.log("play: drop:key on lock")
  engine.playKeys(engine.getSprite("green", "lock"), 2, 2)
end
