-- The title scene: a credits line in a TrueType font, shown while the scene
-- is, and the music volume on the slider, which starts at the saved one.
include("shots.lua")

local credits

function onEnterScene()
  engine.log("Game data: enter title")
  if not credits then
    credits = engine.KUIText(engine.KUIElement_getRootElement(), 24, 960, "credits",
      "Made with the Vaxel engine", "DejaVuSans.ttf", 18)
  end
  credits:setVisibility(true)
end

function onLeaveScene()
  if credits then
    credits:setVisibility(false)
  end
end

-- The slider shows the music volume setting: once as the title comes, and
-- whenever the setting changes. A slider already on the setting's percent is
-- left where the pointer put it.
function showVolume()
  local slider = engine.elemToSlider(engine.getCallerElement())
  local volume = tonumber(engine.readSetting("musicvolume"))
  if slider and volume and math.floor(slider:getValue() * 100 + 0.5) ~= volume then
    slider:setValue(volume / 100)
  end
end

function onVolume()
  local slider = engine.elemToSlider(engine.getCallerElement())
  if slider then
    local volume = tostring(math.floor(slider:getValue() * 100 + 0.5))
    engine.writeSetting("musicvolume", volume)
    engine.log("Game data: music volume " .. volume)
  end
end
