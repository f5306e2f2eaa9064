// Reads each font named on the command line with PixiJS 8's BMFont parsers, chosen as its
// bitmap-font loader chooses them (the text parser when the file starts "info face=", else the
// XML one when that takes it, else the file is no bitmap font to PixiJS), and prints one JSON
// document per font, one per line: loaded, refused or crashed, the glyphs by their letter, the
// kerning pairs and the pages. PixiJS imports only with small window, navigator and document
// stand-ins; its XML parser takes xmldom's DOMParser. The font is then built from the parsed data
// as PixiJS's loader builds it, with stand-in page textures: an error there is a crash too.
'use strict';
const fs = require('fs');
const { DOMParser } = require('@xmldom/xmldom');

globalThis.navigator = { userAgent: 'node', gpu: undefined };
globalThis.window = globalThis;
globalThis.document = {
    createElement: () => ({ getContext: () => null, style: {} }),
    baseURI: 'file:///',
    addEventListener: () => {},
};

const pixi = require('pixi.js');
pixi.DOMAdapter.set({
    ...pixi.DOMAdapter.get(),
    parseXML: (xml) => new DOMParser().parseFromString(xml, 'text/xml'),
});

function Normalise(data) {
    const glyphs = [];
    const kernings = [];
    const idOfLetter = new Map();
    for (const [letter, glyph] of Object.entries(data.chars)) {
        idOfLetter.set(letter, glyph.id);
    }
    for (const [letter, glyph] of Object.entries(data.chars)) {
        // Text is drawn by letter: the glyph is reached by its letter's code point alone (an
        // empty or longer letter reaches nothing: -1); charId is the id the line gave.
        const reached = [...letter].length === 1 ? letter.codePointAt(0) : -1;
        glyphs.push({
            letter, id: reached, charId: glyph.id, x: glyph.x, y: glyph.y, width: glyph.width, height: glyph.height,
            xoffset: glyph.xOffset, yoffset: glyph.yOffset, xadvance: glyph.xAdvance,
            page: glyph.page,
        });
        for (const [first, amount] of Object.entries(glyph.kerning)) {
            kernings.push({
                first: idOfLetter.has(first) ? idOfLetter.get(first) : first.codePointAt(0),
                second: glyph.id, amount,
            });
        }
    }
    glyphs.sort((a, b) => a.id - b.id);
    return {
        status: 'loaded', glyphs, kernings, pages: data.pages,
        lineHeight: data.lineHeight, distanceField: data.distanceField,
    };
}

function ReadOne(file) {
    let text;
    try {
        text = fs.readFileSync(file, 'utf8');
    } catch (error) {
        return { status: 'refused', error: String(error.message) };
    }
    try {
        const isText = pixi.bitmapFontTextParser.test(text);
        if (!isText && !pixi.bitmapFontXMLStringParser.test(text)) {
            return { status: 'refused', error: 'not taken as a bitmap font by either parser' };
        }
        const data = isText ? pixi.bitmapFontTextParser.parse(text)
                            : pixi.bitmapFontXMLStringParser.parse(text);
        // The loader then loads one texture per page line, in line order, and builds the font
        // from them: stand-in textures of no image do for that step.
        const textures = data.pages.map((page) => new pixi.Texture({
            source: new pixi.TextureSource({ width: 1024, height: 1024, label: String(page.file) }),
        }));
        new pixi.BitmapFont({ data, textures });
        return Normalise(data);
    } catch (error) {
        return { status: 'crashed', error: String(error && error.message || error) };
    }
}

for (const file of process.argv.slice(2)) {
    process.stdout.write(JSON.stringify({ engine: 'pixi', font: file, ...ReadOne(file) }) + '\n');
}
