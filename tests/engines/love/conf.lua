-- The engine runner needs graphics (fonts, canvases) but no sound, input or a visible size.
function love.conf(t)
    t.identity = "glyphview-engine-runner"
    t.window.title = "glyphview engine runner"
    t.window.width = 64
    t.window.height = 64
    t.window.vsync = 0
    t.modules.audio = false
    t.modules.sound = false
    t.modules.joystick = false
    t.modules.physics = false
    t.modules.touch = false
    t.modules.video = false
end
