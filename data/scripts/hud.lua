-- The overlay above every scene: its pointer sprite replaces the system's.
function onEnterScene()
  engine.setCursor(engine.getSprite("hud", "Cursor"))
end
