-- The title scene: a credits line in a TrueType font, shown while the scene
-- is, and the music volume on the slider.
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

function onVolume()
  local slider = engine.elemToSlider(engine.getCallerElement())
  if slider then
    local volume = tostring(math.floor(slider:getValue() * 100 + 0.5))
    engine.writeSetting("musicvolume", volume)
    engine.log("Game data: music volume " .. volume)
  end
end
