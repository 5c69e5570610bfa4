// Loads each case's sheet.json (or sheet-0.json and its related pages) with PixiJS's own Spritesheet loader in
// headless Chromium, draws every frame at its source size into a render texture, and compares the pixels with
// the frame the plain split wrote, and each duration with the played delay in the plain split's frames.json.
// Run by check-sprite-sheet-consumer.sh: node check-sprite-sheet-consumer.mjs MODULES CASES CHROMIUM CASE...
import { createRequire } from 'node:module';
import { readFile } from 'node:fs/promises';
import path from 'node:path';

const [modulesArgument, casesArgument, chromiumPath, ...cases] = process.argv.slice(2);
const modules = path.resolve(modulesArgument);
const casesFolder = path.resolve(casesArgument);
const require = createRequire(path.join(modules, 'node_modules', 'index.js'));
const { chromium } = require('playwright-core');
const pixiBundle = path.join(modules, 'node_modules', 'pixi.js', 'dist', 'pixi.min.js');
const origin = 'http://sheets.test';

const contentTypes = { '.json': 'application/json', '.png': 'image/png', '.js': 'text/javascript', '.html': 'text/html' };

// Runs in the page: one case, its sheet loaded from sheetUrl and its plain frames from plainUrl.
async function checkCase({ sheetUrl, plainUrl }) {
    const PIXI = window.PIXI;
    const app = new PIXI.Application();
    await app.init({ width: 1, height: 1, preference: 'webgl', backgroundAlpha: 0 });
    const renderer = app.renderer;
    const sheet = await PIXI.Assets.load({ src: sheetUrl, data: { textureOptions: { scaleMode: 'nearest' } } });
    const timing = await (await fetch(plainUrl + '/frames.json')).json();
    const played = {};
    for (const written of timing.files[0].written) played[written.file] = written.played_seconds * 1000;

    const report = { frames: 0, pages: 1 + (sheet.linkedSheets?.length ?? 0), renderer: renderer.name, problems: [] };
    for (const page of [sheet, ...(sheet.linkedSheets ?? [])]) {
        // PixiJS 8 keys the textures of a frames array by position; the entry there names the frame.
        for (const [key, texture] of Object.entries(page.textures)) {
            const name = page.data.frames[key].filename;
            report.frames++;
            const width = texture.orig.width;
            const height = texture.orig.height;
            const target = PIXI.RenderTexture.create({ width, height });
            renderer.render({ container: new PIXI.Sprite(texture), target, clear: true, clearColor: [0, 0, 0, 0] });
            const drawn = renderer.extract.pixels(target).pixels;
            const response = await fetch(plainUrl + '/' + encodeURIComponent(name));
            const blob = await response.blob();
            let bitmap;
            try {
                bitmap = await createImageBitmap(blob, { premultiplyAlpha: 'none', colorSpaceConversion: 'none' });
            } catch (error) {
                report.problems.push(`${name}: the plain split's frame does not decode (${response.status}, ${blob.size} bytes, ${blob.type}): ${error}`);
                continue;
            }
            const canvas = new OffscreenCanvas(bitmap.width, bitmap.height);
            const context = canvas.getContext('2d');
            context.drawImage(bitmap, 0, 0);
            const expected = context.getImageData(0, 0, bitmap.width, bitmap.height).data;
            let differing = 0;
            if (bitmap.width !== width || bitmap.height !== height) {
                report.problems.push(`${name}: drawn ${width}x${height}, frame ${bitmap.width}x${bitmap.height}`);
                continue;
            }
            for (let i = 0; i < expected.length; i += 4) {
                if (expected[i + 3] === 0 && drawn[i + 3] === 0) continue;
                for (let c = 0; c < 4; c++) {
                    if (expected[i + c] !== drawn[i + c]) {
                        differing++;
                        break;
                    }
                }
            }
            if (differing) report.problems.push(`${name}: ${differing} pixels differ`);
            const duration = page.data.frames[key].duration;
            if (Math.abs(duration - played[name]) > 1e-6)
                report.problems.push(`${name}: duration ${duration} ms, played ${played[name]} ms`);
            target.destroy(true);
        }
    }
    const expectedFrames = Object.keys(played).length;
    if (report.frames !== expectedFrames) report.problems.push(`${report.frames} frames drawn of ${expectedFrames}`);
    app.destroy();
    await PIXI.Assets.unload(sheetUrl);
    return report;
}

const browser = await chromium.launch({
    executablePath: chromiumPath,
    args: ['--no-sandbox', '--use-angle=swiftshader', '--enable-unsafe-swiftshader', '--ignore-gpu-blocklist'],
});
let failed = false;
try {
    const page = await browser.newPage();
    page.on('console', (message) => {
        if (message.type() === 'error') console.log(`  browser: ${message.text()}`);
    });
    await page.route(`${origin}/**`, async (route) => {
        const url = new URL(route.request().url());
        const file = url.pathname === '/pixi.js' ? pixiBundle
                   : url.pathname === '/' ? null
                   : path.join(casesFolder, decodeURIComponent(url.pathname));
        if (!file) return route.fulfill({ body: '<!doctype html><script src="/pixi.js"></script>', contentType: 'text/html' });
        try {
            const body = await readFile(file);
            await route.fulfill({ body, contentType: contentTypes[path.extname(file)] ?? 'application/octet-stream' });
        } catch {
            console.log(`  not found: ${url.pathname}`);
            await route.fulfill({ status: 404, body: "" });
        }
    });
    await page.goto(`${origin}/`);
    console.log(`PixiJS ${await page.evaluate(() => window.PIXI.VERSION)} in ${browser.version()}`);
    for (const name of cases) {
        const [caseName, sheetJson] = name.split(':');
        const report = await page.evaluate(checkCase, {
            sheetUrl: `${origin}/${caseName}/sheet/${sheetJson}`,
            plainUrl: `${origin}/${caseName}/plain`,
        });
        const verdict = report.problems.length ? 'FAIL' : 'ok';
        console.log(`${verdict} ${caseName}: ${report.frames} frames on ${report.pages} page(s), drawn by ${report.renderer}`);
        for (const problem of report.problems.slice(0, 10)) console.log(`  ${problem}`);
        failed ||= report.problems.length > 0;
    }
} finally {
    await browser.close();
}
process.exit(failed ? 1 : 0);
