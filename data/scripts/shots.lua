-- Pictures of the game at named points, for the tests: written only while the
-- free setting "gamedata8" holds "capture", which no shipped settings file
-- has. Each goes to "shot_<name>.png" in the game's state folder.
function checkpoint(name)
  engine.log("Game data: checkpoint " .. name)
  if engine.readSetting("gamedata8") ~= "capture" then
    return
  end
  local game = engine.KGame_getGame()
  local path = game:getStateFolder() .. "/shot_" .. name .. ".png"
  if not game:getKWindow():saveBackBuffer(path, 3) then
    engine.log("Game data: could not save " .. path)
  end
end
