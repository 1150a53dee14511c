-- Checkpoint pictures for the play test. Only while the settings carry the
-- test's value (a shipped settings file never does) is the picture saved,
-- as "checkpoint_<scene in layer 0>.png" in the game's folder.
local kShotsSetting = "gamedata8"
local kShotsValue = "play-test-shots"

-- The camera pressed: the timer reaches its second key a second later, so
-- the picture shows frames drawn after the press.
function checkpoint()
  engine.playKeys(engine.getSprite("hud", "timer"), 1, 2)
end

function shoot()
  if engine.readSetting(kShotsSetting) ~= kShotsValue then return end
  local name = "checkpoint_" .. engine.getSceneNameByLayer(0) .. ".png"
  local window = engine.KGame_getGame():getKWindow()
  if window:saveBackBuffer(name, 3) then
    engine.log("play: checkpoint " .. name)
  else
    engine.log("play: checkpoint " .. name .. " not saved")
  end
end
