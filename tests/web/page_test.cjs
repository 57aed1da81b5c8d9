// The browser test of the page: headless Chromium (Debian's, driven through puppeteer-core)
// loads build/web from a local server and plays the demo through, comparing its canvas with
// the pictures of the headless host:
//   - the welcome screen is pixel for pixel the headless host's first text-mode frame; keys
//     reach the program only once a click gave the picture the focus;
//   - a key passes it, and the palette screen is the headless host's;
//   - each render-mode key gives the headless host's picture of that mode, scene unmoved;
//   - the page runs at 70 frames a second over 5 s (its own counter);
//   - held keys turn and move the objects, and the browser does not scroll on the arrows;
//   - Escape brings the report with its text, a last key ends the program;
//   - the second visit takes the shade table from the browser's storage, and after "Forget"
//     the next one computes it again.
// The program's console output is printed as it comes. On a failed picture comparison the
// page's and the expected pictures are written to the output folder.
"use strict";

const childProcess = require("child_process");
const fs = require("fs");
const os = require("os");
const path = require("path");
const zlib = require("zlib");

const puppeteer = require(path.join(__dirname, "node_modules", "puppeteer-core"));
const { startServer } = require(path.join(__dirname, "..", "..", "src", "host", "web", "serve.cjs"));

const RETRACE_HZ = 25175000 / (800 * 449);

function parseArgs() {
  const args = {};
  for (let i = 2; i + 1 < process.argv.length; i += 2) args[process.argv[i].slice(2)] = process.argv[i + 1];
  for (const name of ["headless", "page", "assets", "out", "chromium"]) {
    if (!args[name]) throw new Error(`page_test.cjs: --${name} is missing`);
    if (name !== "chromium") args[name] = path.resolve(args[name]);
  }
  return args;
}

// A PNG file (8-bit grey, RGB or RGBA, not interlaced, as the headless host writes them) as
// { width, height, rgba }.
function readPng(file) {
  const bytes = fs.readFileSync(file);
  let offset = 8, width = 0, height = 0, channels = 0;
  const data = [];
  while (offset < bytes.length) {
    const length = bytes.readUInt32BE(offset);
    const type = bytes.toString("latin1", offset + 4, offset + 8);
    const body = bytes.subarray(offset + 8, offset + 8 + length);
    if (type === "IHDR") {
      width = body.readUInt32BE(0);
      height = body.readUInt32BE(4);
      if (body[8] !== 8 || body[12] !== 0) throw new Error(`${file}: not an 8-bit plain PNG`);
      channels = { 0: 1, 2: 3, 6: 4 }[body[9]];
      if (!channels) throw new Error(`${file}: colour type ${body[9]} not read here`);
    } else if (type === "IDAT") {
      data.push(body);
    }
    offset += 12 + length;
  }
  const raw = zlib.inflateSync(Buffer.concat(data));
  const stride = width * channels;
  const rows = Buffer.alloc(stride * height);
  for (let y = 0; y < height; ++y) {
    const filter = raw[y * (stride + 1)];
    const line = raw.subarray(y * (stride + 1) + 1, (y + 1) * (stride + 1));
    for (let x = 0; x < stride; ++x) {
      const a = x >= channels ? rows[y * stride + x - channels] : 0;
      const b = y > 0 ? rows[(y - 1) * stride + x] : 0;
      const c = x >= channels && y > 0 ? rows[(y - 1) * stride + x - channels] : 0;
      let v = line[x];
      if (filter === 1) v += a;
      else if (filter === 2) v += b;
      else if (filter === 3) v += (a + b) >> 1;
      else if (filter === 4) {
        const p = a + b - c, pa = Math.abs(p - a), pb = Math.abs(p - b), pc = Math.abs(p - c);
        v += pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
      }
      rows[y * stride + x] = v & 0xff;
    }
  }
  const rgba = Buffer.alloc(width * height * 4);
  for (let i = 0; i < width * height; ++i) {
    for (let k = 0; k < 3; ++k) rgba[i * 4 + k] = rows[i * channels + (channels === 1 ? 0 : k)];
    rgba[i * 4 + 3] = channels === 4 ? rows[i * channels + 3] : 255;
  }
  return { width, height, rgba };
}

// The same digest the page computes of its canvas (FNV-1a over the RGBA bytes, with the size).
function digest(width, height, rgba) {
  let h = 0x811c9dc5;
  for (let i = 0; i < rgba.length; ++i) h = Math.imul(h ^ rgba[i], 0x01000193) >>> 0;
  return `${width}x${height}:${h.toString(16)}`;
}

const PAGE_DIGEST = `(() => {
  const canvas = document.getElementById("picture");
  const data = canvas.getContext("2d").getImageData(0, 0, canvas.width, canvas.height).data;
  let h = 0x811c9dc5;
  for (let i = 0; i < data.length; ++i) h = Math.imul(h ^ data[i], 0x01000193) >>> 0;
  return canvas.width + "x" + canvas.height + ":" + h.toString(16);
})()`;

// Runs of the headless host with a key script, one after the other in one folder (the first
// computes and writes the shade table, later ones read it); the PNG files of each run in order.
function headlessRuns(args, name, script, runs) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), `polydemo-web-${name}-`));
  for (const file of fs.readdirSync(args.assets)) fs.copyFileSync(path.join(args.assets, file), path.join(dir, file));
  fs.writeFileSync(path.join(dir, "keys.txt"), script);
  const results = [];
  for (let run = 0; run < runs; ++run) {
    const frames = path.join(dir, `frames${run}`);
    childProcess.execFileSync(args.headless, ["--script", "keys.txt", "--png", frames], { cwd: dir, stdio: ["ignore", "ignore", "inherit"] });
    results.push(fs.readdirSync(frames).sort().map((f) => readPng(path.join(frames, f))));
  }
  fs.rmSync(dir, { recursive: true, force: true });
  return results;
}
const headlessRun = (args, name, script) => headlessRuns(args, name, script, 1)[0];

// What the headless host shows: the welcome screen, the palette screen, and for each render
// mode key the pictures of the unmoved scene (two: the flame flickers).
function references(args) {
  const refs = { modes: {} };
  const still = (frames) => {
    const graphics = frames.filter((f) => f.width === 320);
    const last = graphics.slice(-20);
    return { pictures: new Set(last.map((f) => digest(f.width, f.height, f.rgba))), sample: last[last.length - 1] };
  };
  const [base, again] = headlessRuns(args, "base", "key space\nkey space\nat 1200 tap esc\nkey space\n", 2);
  refs.welcome = base[0];
  refs.palette = base.find((f) => f.width === 320);
  // With the table read from its file the palette screen says nothing about computing it.
  refs.paletteStored = again.find((f) => f.width === 320);
  refs.unmoved = still(base.slice(0, -1));
  for (const key of ["1", "2", "3", "4", "5", "6"]) {
    const frames = headlessRun(args, `mode${key}`, `key space\nkey space\nat 300 tap ${key}\nat 1200 tap esc\nkey space\n`);
    refs.modes[key] = still(frames.slice(0, -1));
  }
  return refs;
}

function writePng(file, width, height, rgba) {
  const crcTable = [];
  for (let n = 0; n < 256; ++n) {
    let c = n;
    for (let k = 0; k < 8; ++k) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
    crcTable[n] = c >>> 0;
  }
  const crc = (buffer) => {
    let c = 0xffffffff;
    for (const b of buffer) c = crcTable[(c ^ b) & 0xff] ^ (c >>> 8);
    return (c ^ 0xffffffff) >>> 0;
  };
  const chunk = (type, body) => {
    const head = Buffer.alloc(8);
    head.writeUInt32BE(body.length, 0);
    head.write(type, 4, "latin1");
    const tail = Buffer.alloc(4);
    tail.writeUInt32BE(crc(Buffer.concat([head.subarray(4), body])), 0);
    return Buffer.concat([head, body, tail]);
  };
  const ihdr = Buffer.alloc(13);
  ihdr.writeUInt32BE(width, 0);
  ihdr.writeUInt32BE(height, 4);
  ihdr[8] = 8;
  ihdr[9] = 6;
  const raw = Buffer.alloc((width * 4 + 1) * height);
  for (let y = 0; y < height; ++y) Buffer.from(rgba.subarray(y * width * 4, (y + 1) * width * 4)).copy(raw, y * (width * 4 + 1) + 1);
  fs.writeFileSync(file, Buffer.concat([Buffer.from([137, 80, 78, 71, 13, 10, 26, 10]), chunk("IHDR", ihdr), chunk("IDAT", zlib.deflateSync(raw)), chunk("IEND", Buffer.alloc(0))]));
}

const sleep = (ms) => new Promise((done) => setTimeout(done, ms));

async function main() {
  const args = parseArgs();
  const refs = references(args);
  const server = await startServer(args.page, 0);
  const url = `http://127.0.0.1:${server.address().port}/`;
  const profile = path.join(args.out, "profile");
  fs.rmSync(profile, { recursive: true, force: true });
  const browser = await puppeteer.launch({
    executablePath: args.chromium,
    headless: true,
    userDataDir: profile,
    args: ["--no-sandbox", "--disable-gpu", "--disable-background-timer-throttling",
           "--disable-renderer-backgrounding"],
  });
  let passed = 0, failed = 0;
  let page = null;

  const step = async (name, body) => {
    try {
      await body();
      ++passed;
      console.log(`ok - ${name}`);
    } catch (error) {
      ++failed;
      console.log(`FAILED - ${name}: ${error.message}`);
      throw error;
    }
  };
  const until = async (what, predicate, timeout = 10000) => {
    try {
      await page.waitForFunction(predicate, { timeout, polling: 20 });
    } catch (error) {
      throw new Error(`timed out waiting for ${what}`);
    }
  };
  const shown = () => page.evaluate(() => window.polydemo.shown);
  const saveCanvas = async (name) => {
    const pixels = await page.evaluate(() => {
      const c = document.getElementById("picture");
      return { w: c.width, h: c.height, data: Array.from(c.getContext("2d").getImageData(0, 0, c.width, c.height).data) };
    });
    writePng(path.join(args.out, `${name}-page.png`), pixels.w, pixels.h, Uint8Array.from(pixels.data));
  };
  const expectPicture = async (name, expected, sample) => {
    const actual = await page.evaluate(PAGE_DIGEST);
    if (expected.has(actual)) return;
    await saveCanvas(name);
    writePng(path.join(args.out, `${name}-expected.png`), sample.width, sample.height, sample.rgba);
    throw new Error(`the picture (${actual}) is none of the headless host's (${[...expected].join(", ")}); ` +
                    `see ${name}-page.png and ${name}-expected.png in ${args.out}`);
  };
  const openPage = async () => {
    page = await browser.newPage();
    page.on("console", (message) => console.log(`  [page] ${message.text()}`));
    page.on("pageerror", (error) => console.log(`  [page error] ${error.message}`));
    await page.setViewport({ width: 1024, height: 900 });
    await page.goto(url);
    // Running: the stored table (if any) has been read from the browser's storage.
    await until("the program to start", () => window.polydemo && window.polydemo.stats() !== null &&
                                               window.polydemo.stats().running === 1);
  };

  try {
    await openPage();
    const welcome = new Set([digest(refs.welcome.width, refs.welcome.height, refs.welcome.rgba)]);
    await step("the welcome screen is the headless host's first text-mode frame", async () => {
      await until("the welcome text", () => window.polydemo.shown.consoleText.includes("Press any key"));
      await sleep(100);
      await expectPicture("welcome", welcome, refs.welcome);
    });
    await step("keys reach the program only after a click on the picture", async () => {
      await page.click("#status");  // the focus leaves the picture
      await page.keyboard.press("Space");
      await sleep(300);
      await expectPicture("welcome-unfocused", welcome, refs.welcome);
      await page.click("#picture");
      await page.keyboard.press("Space");
      await until("graphics mode", () => !window.polydemo.shown.textMode, 20000);
    });
    await step("the palette screen is the headless host's", async () => {
      await sleep(200);
      await expectPicture("palette", new Set([digest(refs.palette.width, refs.palette.height, refs.palette.rgba)]), refs.palette);
      const stats = await page.evaluate(() => window.polydemo.stats());
      if (stats.tableFromStorage || !stats.tableStored) throw new Error(`first visit: ${JSON.stringify(stats)}`);
    });
    await page.keyboard.press("Space");
    await sleep(300);
    for (const key of ["2", "3", "4", "6", "1", "5"]) {
      await step(`render mode key ${key} gives the headless host's picture`, async () => {
        await page.keyboard.press(`Digit${key}`);
        await sleep(250);
        await expectPicture(`mode${key}`, refs.modes[key].pictures, refs.modes[key].sample);
      });
    }
    await step("the page runs at 70 frames a second over 5 s", async () => {
      const before = await page.evaluate(() => [window.polydemo.shown.framesPainted, performance.now()]);
      await sleep(5000);
      const after = await page.evaluate(() => [window.polydemo.shown.framesPainted, performance.now()]);
      const rate = (after[0] - before[0]) * 1000 / (after[1] - before[1]);
      console.log(`  frames a second: ${rate.toFixed(2)} (retrace rate ${RETRACE_HZ.toFixed(2)})`);
      if (Math.abs(rate - RETRACE_HZ) > 2.5) throw new Error(`${rate.toFixed(2)} frames a second`);
    });
    await step("held keys turn and move the objects; the arrows do not scroll the page", async () => {
      const state = (text, name) => (text.split("\n").find((line) => line.startsWith(name + " ")) || "").slice(name.length + 1);
      const before = await page.evaluate(() => window.polydemo.sceneState());
      await page.evaluate(() => {
        window.arrowPrevented = null;
        window.addEventListener("keydown", (e) => { if (e.code === "ArrowUp") window.arrowPrevented = e.defaultPrevented; });
      });
      const scrolled = await page.evaluate(() => window.scrollY);
      await page.keyboard.down("KeyW");
      await sleep(600);
      await page.keyboard.up("KeyW");
      await page.keyboard.down("ArrowUp");
      await sleep(400);
      await page.keyboard.up("ArrowUp");
      await sleep(100);
      const after = await page.evaluate(() => window.polydemo.sceneState());
      if (state(before, "object_angles") === state(after, "object_angles")) throw new Error(`w left the angles at ${state(after, "object_angles")}`);
      if (state(before, "cube_position") === state(after, "cube_position")) throw new Error(`the up arrow left the cube at ${state(after, "cube_position")}`);
      const picture = await page.evaluate(PAGE_DIGEST);
      if (refs.modes["5"].pictures.has(picture)) throw new Error("the picture did not change");
      if (await page.evaluate(() => window.arrowPrevented) !== true) throw new Error("the browser was left to act on the up arrow");
      if (await page.evaluate(() => window.scrollY) !== scrolled) throw new Error("the page scrolled");
    });
    await step("Escape brings the report, a key ends the program", async () => {
      await page.keyboard.press("Escape");
      await until("the report", () => window.polydemo.shown.textMode && window.polydemo.shown.consoleText.includes("frames per second"));
      const report = (await shown()).consoleText;
      const match = /(\d+) seconds have elapsed\n([0-9.]+|inf) frames per second\.\.\.\n$/.exec(report);
      if (!match) throw new Error(`no report at the end of: ${JSON.stringify(report.slice(-120))}`);
      if (Number(match[1]) < 5) throw new Error(`the report says ${match[1]} seconds`);
      const rate = Number(match[2]);
      if (!(rate > 60 && rate < 90)) throw new Error(`the report says ${match[2]} frames per second`);
      const s = await shown();
      if (s.width !== 640 || s.height !== 400) throw new Error(`report shown at ${s.width}x${s.height}`);
      await page.keyboard.press("Space");
      await until("the end of the program", () => window.polydemo.shown.ended);
      if ((await shown()).exitStatus !== 0) throw new Error(`exit status ${(await shown()).exitStatus}`);
    });
    await page.close();

    await step("the second visit takes the shade table from the browser's storage", async () => {
      await openPage();
      let stats = await page.evaluate(() => window.polydemo.stats());
      if (!stats.tableFromStorage) throw new Error(JSON.stringify(stats));
      await page.keyboard.press("Space");
      await until("the palette screen", () => !window.polydemo.shown.textMode, 5000);
      await sleep(200);
      const stored = refs.paletteStored;
      await expectPicture("palette-stored", new Set([digest(stored.width, stored.height, stored.rgba)]), stored);
      stats = await page.evaluate(() => window.polydemo.stats());
      if (stats.tableStored) throw new Error(`the table was written again: ${JSON.stringify(stats)}`);
    });
    await step("after Forget the next visit computes the shade table again", async () => {
      await page.click("#forget");
      await until("the table to be forgotten", () => document.getElementById("status").textContent.includes("forgotten"));
      // The program's later key waits (the palette screen's, the report's) must not store it again.
      await page.keyboard.press("Space");
      await sleep(300);
      await page.keyboard.press("Escape");
      await until("the report", () => window.polydemo.shown.consoleText.includes("frames per second"));
      await page.keyboard.press("Space");
      await until("the end of the program", () => window.polydemo.shown.ended);
      await sleep(200);
      await page.close();
      await openPage();
      const stats = await page.evaluate(() => window.polydemo.stats());
      if (stats.tableFromStorage) throw new Error(JSON.stringify(stats));
    });
  } catch (error) {
    if (!failed) {
      ++failed;
      console.log(`FAILED - ${error.message}`);
    }
  } finally {
    await browser.close();
    server.close();
  }
  console.log(`web page: ${passed} passed, ${failed} failed`);
  process.exit(failed ? 1 : 0);
}

main().catch((error) => {
  console.error(error);
  process.exit(1);
});
