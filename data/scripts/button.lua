-- Every button: a log line when pressed, for the tests that drive the game.
function onDown()
  engine.log("Game data: pressed " .. engine.getName(engine.getCallerSprite()))
end
