-- Runs LÖVE's font loading on the fonts a job file names and prints one JSON document per font,
-- one per line, as soon as it is done (so that a crash loses only the font it happened on):
-- loaded or refused with LÖVE's error, the glyphs its BMFont rasterizer holds (id, width,
-- height, xoffset, yoffset, xadvance), hasGlyphs, getWidth and getKerning for the queries
-- asked, and texts drawn with love.graphics.print on a canvas with nearest filtering, saved as
-- PNG. Font paths are inside the game folder (love.filesystem reads nothing else); a caller
-- links the fonts' folders into it.
--
-- Job file lines (fields split on single spaces; text files and outputs are absolute paths):
--   font PATH                    load the font; the lines below apply to it
--   kerning FIRST SECOND         getKerning of two code points
--   width TEXTFILE               getWidth of the text
--   has CODEPOINT                hasGlyphs of one code point
--   draw W H X Y OUT.png TEXTFILE [BACKGROUND]  print the text at (X, Y) on a W x H canvas
--                                cleared to black, or to transparent black with "transparent"

local function Escape(text)
    return (text:gsub('[%c"\\]', function(c)
        if c == '"' then return '\\"' end
        if c == '\\' then return '\\\\' end
        return string.format('\\u%04x', c:byte())
    end))
end

local function Encode(value)
    local kind = type(value)
    if kind == "number" then
        if value == math.floor(value) and math.abs(value) < 2^53 then
            return string.format("%d", value)
        end
        return string.format("%.17g", value)
    elseif kind == "boolean" then
        return tostring(value)
    elseif kind == "string" then
        return '"' .. Escape(value) .. '"'
    elseif kind == "table" then
        if value[1] ~= nil or next(value) == nil and getmetatable(value) == "array" then
            local parts = {}
            for _, item in ipairs(value) do parts[#parts + 1] = Encode(item) end
            return "[" .. table.concat(parts, ",") .. "]"
        end
        local keys = {}
        for key in pairs(value) do keys[#keys + 1] = key end
        table.sort(keys)
        local parts = {}
        for _, key in ipairs(keys) do
            parts[#parts + 1] = Encode(tostring(key)) .. ":" .. Encode(value[key])
        end
        return "{" .. table.concat(parts, ",") .. "}"
    end
    return "null"
end

local function Array(items)
    return setmetatable(items, {__metatable = "array"})
end

-- A text file, by its absolute path (Lua's own io reads outside the game folder).
local function ReadText(path)
    local file = io.open(path, "rb")
    if not file then return "" end
    local contents = file:read("*a")
    file:close()
    return contents
end

-- Every code point the rasterizer holds, with the metrics LÖVE keeps of it.
local function GlyphTable(path)
    local ok, rasterizer = pcall(love.font.newRasterizer, path)
    if not ok then return {error = tostring(rasterizer)} end
    local glyphs = Array({})
    local wanted = rasterizer:getGlyphCount()
    local code = 0
    while #glyphs < wanted and code <= 0x10FFFF do
        if rasterizer:hasGlyphs(code) then
            local data = rasterizer:getGlyphData(code)
            local width, height = data:getDimensions()
            local bearingX, bearingY = data:getBearing()
            glyphs[#glyphs + 1] = {id = code, width = width, height = height,
                xoffset = bearingX, yoffset = -bearingY, xadvance = data:getAdvance()}
        end
        code = code + 1
    end
    return glyphs
end

local function Flush(report)
    if report then
        io.stdout:write(Encode(report), "\n")
        io.stdout:flush()
    end
end

local function Draw(font, fields)
    local width, height = tonumber(fields[2]), tonumber(fields[3])
    local x, y = tonumber(fields[4]), tonumber(fields[5])
    local output, textFile = fields[6], fields[7]
    love.graphics.setDefaultFilter("nearest", "nearest")
    local canvas = love.graphics.newCanvas(width, height)
    canvas:setFilter("nearest", "nearest")
    font:setFilter("nearest", "nearest")
    love.graphics.setCanvas(canvas)
    love.graphics.clear(0, 0, 0, fields[8] == "transparent" and 0 or 1)
    love.graphics.setColor(1, 1, 1, 1)
    love.graphics.setBlendMode("alpha", "alphamultiply")
    love.graphics.setFont(font)
    love.graphics.print(ReadText(textFile), x, y)
    love.graphics.setCanvas()
    local encoded = canvas:newImageData():encode("png")
    local file = io.open(output, "wb")
    file:write(encoded:getString())
    file:close()
    return output
end

function love.load(arguments)
    local jobFile = arguments[1]
    local report, font = nil, nil
    for line in io.lines(jobFile) do
        local fields = {}
        for field in line:gmatch("[^ ]+") do fields[#fields + 1] = field end
        local command = fields[1]
        if command == "font" then
            Flush(report)
            local path = line:sub(6)
            report = {engine = "love", font = path}
            local ok, loaded = pcall(love.graphics.newFont, path)
            if ok then
                font = loaded
                report.status = "loaded"
                report.glyphs = GlyphTable(path)
                report.height = font:getHeight()
                report.lineHeight = font:getLineHeight()
                report.baseline = font:getBaseline()
                report.kerning = Array({})
                report.widths = Array({})
                report.has = Array({})
                report.drawn = Array({})
            else
                font = nil
                report.status = "refused"
                report.error = tostring(loaded)
            end
        elseif font ~= nil and command == "kerning" then
            local first, second = tonumber(fields[2]), tonumber(fields[3])
            report.kerning[#report.kerning + 1] = {first = first, second = second,
                amount = font:getKerning(first, second)}
        elseif font ~= nil and command == "width" then
            report.widths[#report.widths + 1] = {text = fields[2],
                width = font:getWidth(ReadText(fields[2]))}
        elseif font ~= nil and command == "has" then
            local code = tonumber(fields[2])
            report.has[#report.has + 1] = {id = code, has = font:hasGlyphs(code)}
        elseif font ~= nil and command == "draw" then
            local ok, result = pcall(Draw, font, fields)
            report.drawn[#report.drawn + 1] = {output = fields[6], ok = ok,
                error = (not ok) and tostring(result) or nil}
        end
    end
    Flush(report)
    love.event.quit(0)
end
