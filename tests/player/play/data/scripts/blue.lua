function onEnterScene() engine.log("play: enter blue") end
function onLeaveScene() engine.log("play: leave blue") end
