// Loads each font named on the command line with load-bmfont (and its parse-bmfont-ascii, -xml
// and -binary readers) and prints one JSON document per font, one per line: whether it loaded,
// the error it gave, its chars, kernings and pages as load-bmfont holds them.
'use strict';
const loadFont = require('load-bmfont');

function Normalise(font) {
    const chars = (font.chars || []).map((glyph) => ({
        id: glyph.id, x: glyph.x, y: glyph.y, width: glyph.width, height: glyph.height,
        xoffset: glyph.xoffset, yoffset: glyph.yoffset, xadvance: glyph.xadvance, page: glyph.page,
    }));
    const kernings = (font.kernings || []).map((pair) => ({
        first: pair.first, second: pair.second, amount: pair.amount,
    }));
    // Pages are a list of file names; a page whose id did not read as a number is kept by the
    // text reader under a key of its own, outside the list.
    const pages = Array.isArray(font.pages) ? font.pages.map((file, id) => ({ id, file })) : [];
    const strayPages = font.pages ? Object.keys(font.pages).filter((key) => !/^\d+$/.test(key)) : [];
    return { status: 'loaded', glyphs: chars, kernings, pages, strayPages };
}

function LoadOne(file) {
    return new Promise((resolve) => {
        let answered = false;
        try {
            loadFont(file, (error, font) => {
                if (answered) {
                    return;
                }
                answered = true;
                if (error) {
                    resolve({ status: 'refused', error: String(error && error.message || error) });
                } else if (!font) {
                    resolve({ status: 'refused', error: 'no font' });
                } else {
                    try {
                        resolve(Normalise(font));
                    } catch (thrown) {
                        resolve({ status: 'crashed', error: String(thrown) });
                    }
                }
            });
        } catch (thrown) {
            answered = true;
            resolve({ status: 'crashed', error: String(thrown && thrown.message || thrown) });
        }
    });
}

async function Main() {
    for (const file of process.argv.slice(2)) {
        const result = await LoadOne(file);
        process.stdout.write(JSON.stringify({ engine: 'load-bmfont', font: file, ...result }) + '\n');
    }
}

Main();
