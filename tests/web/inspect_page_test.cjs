// The page's frame inspector in headless Chromium (Debian's, through puppeteer-core): past
// the two start screens, "Study a frame" records frames and "Take this frame" shows one: its
// display list in the sort's order (far to near), and a real mouse click on a pixel of the
// frame's picture lists that pixel's writes, the last of which is the colour the picture shows
// there; the overdraw view paints the pixel by its write count.
//
//   node inspect_page_test.cjs --page BUILD_WEB --out DIR --chromium CHROMIUM
"use strict";

const fs = require("fs");
const path = require("path");

const puppeteer = require(path.join(__dirname, "node_modules", "puppeteer-core"));
const { startServer } = require(path.join(__dirname, "..", "..", "src", "host", "web", "serve.cjs"));

function parseArgs() {
  const args = {};
  for (let i = 2; i + 1 < process.argv.length; i += 2) args[process.argv[i].slice(2)] = process.argv[i + 1];
  for (const name of ["page", "out", "chromium"])
    if (!args[name]) throw new Error(`inspect_page_test.cjs: --${name} is missing`);
  return args;
}

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

async function main() {
  const args = parseArgs();
  const server = await startServer(path.resolve(args.page), 0);
  const profile = path.join(path.resolve(args.out), "inspect-profile");
  fs.rmSync(profile, { recursive: true, force: true });
  const browser = await puppeteer.launch({
    executablePath: args.chromium, headless: true, userDataDir: profile,
    args: ["--no-sandbox", "--disable-gpu", "--disable-background-timer-throttling",
           "--disable-renderer-backgrounding"],
  });
  let failed = false;
  try {
    const page = await browser.newPage();
    page.on("pageerror", (error) => console.log(`  [page error] ${error.message}`));
    await page.setViewport({ width: 1200, height: 1400 });
    await page.goto(`http://127.0.0.1:${server.address().port}/`);
    const until = (what, predicate, timeout = 20000) =>
      page.waitForFunction(predicate, { timeout, polling: 20 }).catch(() => {
        throw new Error(`timed out waiting for ${what}`);
      });
    await until("the program", () => window.polydemo && window.polydemo.stats() && window.polydemo.stats().running === 1);
    await until("the welcome text", () => window.polydemo.shown.consoleText.includes("Press any key"));
    await page.click("#picture");
    await page.keyboard.press("Space");
    await until("graphics mode", () => !window.polydemo.shown.textMode);
    await sleep(300);
    await page.keyboard.press("Space");  // past the palette screen: the 3D view
    await page.keyboard.press("Digit3");  // flat shaded
    await sleep(300);

    await page.click("#inspect");
    await sleep(400);  // past the page's own first take
    await until("a recorded frame", () => window.polydemoInspector.take());
    const record = await page.evaluate(() => window.polydemoInspector.record());
    if (record.format !== "polydemo-frame") throw new Error(`format ${record.format}`);
    if (record.rows.length < 1) throw new Error("no rows");
    for (let i = 1; i < record.rows.length; ++i)
      if (record.rows[i].depth > record.rows[i - 1].depth) throw new Error(`row ${i} is farther than row ${i - 1}`);
    const listed = await page.$$eval("#display-list tbody tr", (rows) => rows.length);
    if (listed !== record.rows.length) throw new Error(`${listed} rows listed of ${record.rows.length}`);
    console.log(`ok - the display list: ${listed} rows, far to near`);

    // The pixel that most rows wrote, clicked where it lies on the frame's canvas.
    const counts = new Map();
    let best = null;
    for (const w of record.writes) {
      const key = w[1] * 320 + w[0];
      const n = (counts.get(key) || 0) + 1;
      counts.set(key, n);
      if (!best || n > best.n) best = { x: w[0], y: w[1], n };
    }
    const box = await page.$eval("#frame-canvas", (c) => { const r = c.getBoundingClientRect(); return { x: r.left, y: r.top, w: r.width, h: r.height }; });
    // Whole CSS pixels, as a mouse gives them: the first one inside the picture's pixel.
    const inside = (start, size, k, count) => Math.ceil(start + k * size / count + 0.01);
    await page.mouse.click(inside(box.x, box.w, best.x, 320), inside(box.y, box.h, best.y, 400));
    const items = await page.$$eval("#pixel-history li", (lis) => lis.map((li) => li.textContent));
    const head = await page.$eval("#pixel-history div", (d) => d.textContent);
    if (!head.startsWith(`pixel (${best.x}, ${best.y}): ${best.n} writes`)) {
      const again = await page.evaluate((x, y) => [window.polydemoInspector.record().frame, window.polydemoInspector.history(x, y).length], best.x, best.y);
      throw new Error(`history says "${head}" for pixel (${best.x}, ${best.y}) of ${best.n} writes in frame ${record.frame}; the page now has frame ${again[0]}, ${again[1]} writes there`);
    }
    if (items.length !== best.n) throw new Error(`${items.length} writes listed of ${best.n}`);
    const last = record.writes.filter((w) => w[0] === best.x && w[1] === best.y).pop();
    if (!items[items.length - 1].includes(`colour ${last[4]}`)) throw new Error(`last write "${items[items.length - 1]}"`);
    // The frame's picture shows the last write's colour there.
    const shownColour = await page.$eval("#frame-canvas", (c, x, y) => Array.from(c.getContext("2d").getImageData(x, y, 1, 1).data), best.x, best.y);
    const want = parseInt(record.palette[last[4]].slice(1), 16);
    const differs = [want >> 16, (want >> 8) & 255, want & 255].some((v, i) => v !== shownColour[i]);
    if (differs) throw new Error(`the frame shows ${shownColour} at the pixel, its last write ${record.palette[last[4]]}`);
    console.log(`ok - pixel (${best.x}, ${best.y}): ${items.length} writes, the last one shown: ${items.join(" / ")}`);

    await page.click("input[value=overdraw]");
    const heat = await page.$eval("#frame-canvas", (c, x, y) => Array.from(c.getContext("2d").getImageData(x, y, 1, 1).data), best.x, best.y);
    const blank = await page.$eval("#frame-canvas", (c) => Array.from(c.getContext("2d").getImageData(0, 0, 1, 1).data));
    if (heat.slice(0, 3).join() === shownColour.slice(0, 3).join()) throw new Error("the overdraw view did not change the pixel");
    console.log(`ok - overdraw view: ${best.n} writes shown as ${heat.slice(0, 3)}, none as ${blank.slice(0, 3)}`);
  } catch (error) {
    failed = true;
    console.log(`FAILED - ${error.message}`);
  } finally {
    await browser.close();
    server.close();
  }
  process.exit(failed ? 1 : 0);
}

main();
