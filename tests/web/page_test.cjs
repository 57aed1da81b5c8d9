// The browser test of the page, in Debian's Chromium and Firefox (both driven through
// puppeteer-core, Firefox over WebDriver BiDi): each loads build/web from a local server and
// plays the demo through, comparing its pictures with those of the headless host:
//   - the welcome screen is pixel for pixel the headless host's first text-mode frame, the
//     legend tells the keys of the hosts' key table; keys reach the program only once a click
//     gave the picture the focus;
//   - the palette screen is the headless host's; when the animation starts the "hold a key"
//     hint shows, and it goes once a key is held;
//   - each render-mode key gives the headless host's picture of that mode, scene unmoved;
//   - the page runs at 70 frames a second over 5 s (its own counter);
//   - held keys turn and move the objects, and the browser does not scroll on the arrows;
//     F7 records a GIF of it that the browser and Python's imaging library decode;
//     on-screen keys held by two touches at once do the same;
//   - the canvas is the picture enlarged by whole factors after the flame's flicker, after held
//     keys and at another size; where the room is a whole multiple the screen shows just that;
//   - F9 stops the retraces, F10 then runs exactly one, F9 goes on; a hidden page and a
//     picture without the keys pause it too, and the report leaves the paused time out;
//   - the screenshot is 1280x960 and shows the frame on show, whole source pixels unblended;
//   - Escape brings the report, a tap on the picture ends the program and the status says so;
//   - "Run again" starts afresh (the welcome screen again) without loading the page, and a
//     PLG file chosen with the picker replaces the cube as it does in the headless host, and
//     one the program refuses ends the run with the page saying so;
//   - the second visit takes the shade table from the browser's storage, and after "Forget"
//     the next one computes it again.
// Before that, a copy of the folder in a subfolder of Python's static server must start.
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
const OWN_OBJECT = path.join(__dirname, "pyramid.plg");
// Reads a GIF with Python's imaging library: its size, frames, distinct pictures and delays.
const GIF_READER = `
import json, sys
from PIL import Image, ImageSequence
gif = Image.open(sys.argv[1])
delays, seen = [], set()
for frame in ImageSequence.Iterator(gif):
    delays.append(frame.info.get("duration", 0))
    seen.add(frame.convert("RGB").tobytes())
print(json.dumps({"width": gif.size[0], "height": gif.size[1], "frames": len(delays),
                  "distinct": len(seen), "shortest": min(delays), "total": sum(delays)}))
`;

function parseArgs() {
  const args = {};
  for (let i = 2; i + 1 < process.argv.length; i += 2) args[process.argv[i].slice(2)] = process.argv[i + 1];
  for (const name of ["headless", "page", "assets", "out", "chromium", "firefox"]) {
    if (!args[name]) throw new Error(`page_test.cjs: --${name} is missing`);
    if (name !== "chromium" && name !== "firefox") args[name] = path.resolve(args[name]);
  }
  return args;
}

// A PNG file (8-bit grey, RGB, RGBA or palette, not interlaced, as the headless host writes
// them) as { width, height, rgba }.
function readPng(file) {
  const bytes = fs.readFileSync(file);
  let offset = 8, width = 0, height = 0, channels = 0, indexed = false, palette = null;
  const data = [];
  while (offset < bytes.length) {
    const length = bytes.readUInt32BE(offset);
    const type = bytes.toString("latin1", offset + 4, offset + 8);
    const body = bytes.subarray(offset + 8, offset + 8 + length);
    if (type === "IHDR") {
      width = body.readUInt32BE(0);
      height = body.readUInt32BE(4);
      if (body[8] !== 8 || body[12] !== 0) throw new Error(`${file}: not an 8-bit plain PNG`);
      channels = { 0: 1, 2: 3, 3: 1, 6: 4 }[body[9]];
      if (!channels) throw new Error(`${file}: colour type ${body[9]} not read here`);
      indexed = body[9] === 3;
    } else if (type === "PLTE") {
      palette = Buffer.from(body);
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
  if (indexed) {
    if (!palette) throw new Error(`${file}: a palette PNG without its palette`);
    for (let i = 0; i < width * height; ++i) {
      const k = rows[i] * 3;
      if (k + 2 >= palette.length) throw new Error(`${file}: colour ${rows[i]} beyond the palette`);
      for (let c = 0; c < 3; ++c) rgba[i * 4 + c] = palette[k + c];
      rgba[i * 4 + 3] = 255;
    }
    return { width, height, rgba };
  }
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

const PAGE_DIGEST = "window.polydemo.digest()";

// Runs of the headless host with a key script, one after the other in one folder (the first
// computes and writes the shade table, later ones read it); the PNG files of each run in order.
function headlessRuns(args, name, script, runs, cube) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), `polydemo-web-${name}-`));
  for (const file of fs.readdirSync(args.assets)) fs.copyFileSync(path.join(args.assets, file), path.join(dir, file));
  if (cube) fs.copyFileSync(cube, path.join(dir, "cube.plg"));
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
  // The visitor's own object in place of the cube, flat shaded (mode 4).
  refs.own = still(headlessRuns(args, "own", "key space\nkey space\nat 300 tap 4\nat 1200 tap esc\nkey space\n", 1, OWN_OBJECT)[0].slice(0, -1));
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

function launchOptions(args, name, profile) {
  if (name === "firefox") {
    return { browser: "firefox", executablePath: args.firefox, headless: true, userDataDir: profile };
  }
  return {
    executablePath: args.chromium,
    headless: true,
    userDataDir: profile,
    args: ["--no-sandbox", "--disable-gpu", "--disable-background-timer-throttling",
           "--disable-renderer-backgrounding"],
  };
}

// One browser's run of the whole test; returns [passed, failed].
async function testBrowser(args, refs, url, name) {
  const out = path.join(args.out, name);
  fs.mkdirSync(out, { recursive: true });
  const profile = path.join(out, "profile");
  fs.rmSync(profile, { recursive: true, force: true });
  fs.mkdirSync(profile, { recursive: true });
  const browser = await puppeteer.launch(launchOptions(args, name, profile));
  let passed = 0, failed = 0;
  let page = null;

  const step = async (title, body) => {
    try {
      await body();
      ++passed;
      console.log(`ok - ${name}: ${title}`);
    } catch (error) {
      ++failed;
      console.log(`FAILED - ${name}: ${title}: ${error.message}`);
      throw error;
    }
  };
  const until = async (what, predicate, timeout = 10000, arg = null) => {
    try {
      await page.waitForFunction(predicate, { timeout, polling: 20 }, arg);
    } catch (error) {
      const where = await page.evaluate(() => JSON.stringify({ focus: document.activeElement && document.activeElement.id, paused: window.polydemo.shown.paused, hidden: document.hidden })).catch(() => "");
      throw new Error(`timed out waiting for ${what} ${where}`);
    }
  };
  const shown = () => page.evaluate(() => window.polydemo.shown);
  const stats = () => page.evaluate(() => window.polydemo.stats());
  const saveCanvas = async (title) => {
    const pixels = await page.evaluate(() => ({ w: window.polydemo.shown.width, h: window.polydemo.shown.height, data: window.polydemo.pixels() }));
    writePng(path.join(out, `${title}-page.png`), pixels.w, pixels.h, Uint8Array.from(pixels.data));
  };
  const expectPicture = async (title, expected, sample) => {
    const actual = await page.evaluate(PAGE_DIGEST);
    if (expected.has(actual)) return;
    await saveCanvas(title);
    writePng(path.join(out, `${title}-expected.png`), sample.width, sample.height, sample.rgba);
    throw new Error(`the picture (${actual}) is none of the headless host's (${[...expected].join(", ")}); ` +
                    `see ${title}-page.png and ${title}-expected.png in ${out}`);
  };
  // The picture on show is the latest scan-out enlarged by whole factors, each of its pixels a
  // block of the canvas, with nothing left of an earlier picture (the page redraws only the
  // part that changed).
  const expectEnlarged = async (title) => {
    const wrong = await page.evaluate(() => {
      const source = window.polydemo.pixels();  // paints what is pending first
      const w = window.polydemo.shown.width, h = window.polydemo.shown.height;
      const canvas = document.getElementById("picture");
      const fx = canvas.width / w, fy = canvas.height / h;
      if (!Number.isInteger(fx) || !Number.isInteger(fy)) return `a canvas of ${canvas.width}x${canvas.height} for ${w}x${h}`;
      const data = canvas.getContext("2d").getImageData(0, 0, canvas.width, canvas.height).data;
      let count = 0, first = "";
      for (let y = 0; y < canvas.height; ++y) {
        for (let x = 0; x < canvas.width; ++x) {
          const i = (y * canvas.width + x) * 4, j = (Math.floor(y / fy) * w + Math.floor(x / fx)) * 4;
          if (data[i] !== source[j] || data[i + 1] !== source[j + 1] || data[i + 2] !== source[j + 2]) {
            if (!count++) first = `(${x}, ${y})`;
          }
        }
      }
      return count ? `${count} pixels of the ${canvas.width}x${canvas.height} canvas differ from the picture enlarged ${fx}x${fy}, the first at ${first}` : "";
    });
    if (wrong) {
      await saveCanvas(`${title}-source`);
      throw new Error(wrong);
    }
  };
  const started = () => window.polydemo && window.polydemo.stats() !== null && window.polydemo.stats().running === 1;
  const openPage = async () => {
    page = await browser.newPage();
    page.on("console", (message) => console.log(`  [${name} page] ${message.text()}`));
    page.on("pageerror", (error) => console.log(`  [${name} page error] ${error.message}`));
    await page.setViewport({ width: 1024, height: 900 });
    await page.goto(url);
    // Running: the stored table (if any) has been read from the browser's storage.
    await until("the program to start", started);
  };
  const state = (text, key) => (text.split("\n").find((line) => line.startsWith(key + " ")) || "").slice(key.length + 1);
  const retraces = async () => (await stats()).retraces;
  const centre = (selector) => page.evaluate((s) => {
    const r = document.querySelector(s).getBoundingClientRect();
    return [r.x + r.width / 2, r.y + r.height / 2];
  }, selector);
  const welcome = new Set([digest(refs.welcome.width, refs.welcome.height, refs.welcome.rgba)]);
  const expectWelcome = async (title) => {
    await until("the welcome text", () => window.polydemo.shown.consoleText.includes("Press any key"));
    await sleep(150);
    await expectPicture(title, welcome, refs.welcome);
  };

  try {
    await openPage();
    await step("the welcome screen is the headless host's first text-mode frame; the legend tells the key table", async () => {
      await expectWelcome("welcome");
      const legend = await page.evaluate(() => document.getElementById("legend").textContent);
      for (const text of ["w e r s d f", "turn both objects", "Up, Down", "1 2 3 4 5 6", "Pause, F9", "F10", "while paused: run one frame", "a 4:3 PNG file"]) {
        if (!legend.includes(text)) throw new Error(`the legend lacks "${text}": ${legend}`);
      }
      if (legend.includes("F1 ") || legend.includes("close button")) throw new Error(`the legend tells the window's own keys: ${legend}`);
      const heading = await page.evaluate(() => document.querySelector("h1").textContent);
      if (!heading) throw new Error("no heading");
    });
    await step("keys reach the program only after a click on the picture", async () => {
      await page.click("#status");  // the focus leaves the picture
      await page.keyboard.press(" ");
      await sleep(300);
      await expectPicture("welcome-unfocused", welcome, refs.welcome);
      await page.click("#picture");
      await page.keyboard.press(" ");
      await until("graphics mode", () => !window.polydemo.shown.textMode, 20000);
    });
    await step("the palette screen is the headless host's", async () => {
      await sleep(200);
      await expectPicture("palette", new Set([digest(refs.palette.width, refs.palette.height, refs.palette.rgba)]), refs.palette);
      const s = await stats();
      if (s.tableFromStorage || !s.tableStored) throw new Error(`first visit: ${JSON.stringify(s)}`);
      if ((await shown()).hintShown) throw new Error("the hint shows before the animation");
    });
    await page.keyboard.press(" ");
    let animationStart = Date.now();
    let pausedMs = 0;
    await step("the hint shows when the animation starts and goes once a key is held", async () => {
      await until("the hint", () => window.polydemo.shown.hintShown && !document.getElementById("hint").hidden);
      await sleep(300);
      if (!(await shown()).hintShown) throw new Error("the hint went with no key held");
    });
    for (const key of ["2", "3", "4", "6", "1", "5"]) {
      await step(`render mode key ${key} gives the headless host's picture`, async () => {
        await page.keyboard.press(key);
        await sleep(250);
        await expectPicture(`mode${key}`, refs.modes[key].pictures, refs.modes[key].sample);
        if (await page.evaluate(() => window.polydemo.shown.hintShown || !document.getElementById("hint").classList.contains("gone"))) {
          throw new Error("the hint stays after a key was held");
        }
      });
    }
    await step("the page runs at 70 frames a second over 5 s", async () => {
      const before = await page.evaluate(() => [window.polydemo.shown.framesPainted, performance.now()]);
      await sleep(5000);
      const after = await page.evaluate(() => [window.polydemo.shown.framesPainted, performance.now()]);
      const rate = (after[0] - before[0]) * 1000 / (after[1] - before[1]);
      console.log(`  ${name}: frames a second: ${rate.toFixed(2)} (retrace rate ${RETRACE_HZ.toFixed(2)})`);
      if (Math.abs(rate - RETRACE_HZ) > 2.5) throw new Error(`${rate.toFixed(2)} frames a second`);
    });
    await step("after 5 s of the flame's flicker the canvas shows the picture enlarged by whole factors, at another size too", async () => {
      await expectEnlarged("flicker");
      const before = await page.evaluate(() => window.polydemo.view());
      await page.setViewport({ width: 1400, height: 1000 });
      await until("the canvas at the new size", (w) => window.polydemo.view().canvasW !== w, 5000, before.canvasW);
      await sleep(300);
      await expectEnlarged("flicker-resized");
      await page.setViewport({ width: 1024, height: 900 });
      await until("the canvas at its first size", (w) => window.polydemo.view().canvasW === w, 5000, before.canvasW);
    });
    await step("held keys turn and move the objects; the arrows do not scroll the page", async () => {
      const before = await page.evaluate(() => window.polydemo.sceneState());
      await page.evaluate(() => {
        window.arrowPrevented = null;
        window.addEventListener("keydown", (e) => { if (e.code === "ArrowUp") window.arrowPrevented = e.defaultPrevented; });
      });
      const scrolled = await page.evaluate(() => window.scrollY);
      await page.keyboard.down("w");
      await sleep(600);
      await page.keyboard.up("w");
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
      await expectEnlarged("held-keys");
    });
    await step("F7 records a GIF that both Python's imaging library and the browser decode, delays of 2 cs or more", async () => {
      const downloads = (await shown()).downloads.length;
      await page.keyboard.press("F7");
      await until("the recording", () => window.polydemo.shown.recording);
      // Travel: the stars move past whether or not the objects are in view.
      await page.keyboard.down("ArrowDown");
      await sleep(700);
      await page.keyboard.up("ArrowDown");
      await page.keyboard.press("2");
      await sleep(300);
      await page.keyboard.press("F7");
      await until("the GIF download", (n) => window.polydemo.shown.downloads.length === n + 1, 10000, downloads);
      if ((await shown()).recording) throw new Error("still recording");
      const offered = await page.evaluate(async () => {
        const d = window.polydemo.shown.downloads[window.polydemo.shown.downloads.length - 1];
        const bytes = new Uint8Array(await (await fetch(d.url)).arrayBuffer());
        const img = new Image();
        img.src = d.url;
        await img.decode();
        let text = "";
        for (const b of bytes) text += String.fromCharCode(b);
        return { name: d.name, base64: btoa(text), width: img.naturalWidth, height: img.naturalHeight };
      });
      // Firefox's downloads panel takes the focus, which pauses the demo: a click goes on.
      await page.click("#picture");
      if (!/^polydemo-\d{4}\.gif$/.test(offered.name)) throw new Error(`offered as ${offered.name}`);
      if (offered.width !== 640 || offered.height !== 480) throw new Error(`the browser decodes it at ${offered.width}x${offered.height}`);
      const file = path.join(out, offered.name);
      fs.writeFileSync(file, Buffer.from(offered.base64, "base64"));
      const decoded = JSON.parse(childProcess.execFileSync("/usr/bin/python3", ["-c", GIF_READER, file]).toString());
      console.log(`  ${name}: ${offered.name}: ${decoded.frames} frames, ${decoded.distinct} distinct, ${decoded.total} ms`);
      if (decoded.width !== 640 || decoded.height !== 480) throw new Error(`${decoded.width}x${decoded.height}`);
      if (decoded.distinct < 5) throw new Error(`${decoded.distinct} distinct pictures: the travel is not in it`);
      if (decoded.shortest < 20) throw new Error(`a delay of ${decoded.shortest} ms`);
      if (decoded.total < 900 || decoded.total > 1600) throw new Error(`${decoded.total} ms recorded of about 1.1 s`);
    });
    await step("two touches hold two on-screen keys at once: turn and travel", async () => {
      await page.click("#touch-toggle");
      await sleep(100);
      const before = await page.evaluate(() => window.polydemo.sceneState());
      const turn = await centre('[data-code="KeyR"]');
      const travel = await centre('[data-code="ArrowDown"]');
      const first = await page.touchscreen.touchStart(turn[0], turn[1]);
      const second = await page.touchscreen.touchStart(travel[0], travel[1]);
      // Sampled while held, well within a whole turn (5 degrees a frame).
      await sleep(300);
      const held = await page.evaluate(() => [...document.querySelectorAll(".pad button.held")].map((b) => b.getAttribute("data-code")).sort().join(" "));
      const after = await page.evaluate(() => window.polydemo.sceneState());
      await first.end();
      await second.end();
      await sleep(150);
      if (held !== "ArrowDown KeyR") throw new Error(`held: "${held}"`);
      if (state(before, "object_angles") === state(after, "object_angles")) throw new Error(`r left the angles at ${state(after, "object_angles")}`);
      if (state(before, "cube_position") === state(after, "cube_position")) throw new Error(`the down key left the cube at ${state(after, "cube_position")}`);
      const stillHeld = await page.evaluate(() => document.querySelectorAll(".pad button.held").length);
      if (stillHeld) throw new Error("a key stays held after its touch ended");
      const a = state(await page.evaluate(() => window.polydemo.sceneState()), "object_angles");
      await sleep(300);
      if (state(await page.evaluate(() => window.polydemo.sceneState()), "object_angles") !== a) throw new Error("the objects still turn after the touch ended");
    });
    await step("F9 pauses (no retrace), F10 runs one frame, F9 goes on", async () => {
      const t0 = Date.now();
      await page.keyboard.press("F9");
      await until("the pause", () => window.polydemo.stats().paused === 1);
      const held = await retraces();
      await sleep(500);
      if (await retraces() !== held) throw new Error("retraces went on while paused");
      if (await page.evaluate(() => document.getElementById("paused-note").hidden)) throw new Error("the page does not show the pause");
      await page.keyboard.press("F10");
      await sleep(300);
      if (await retraces() !== held + 1) throw new Error(`F10 ran ${(await retraces()) - held} retraces`);
      await page.keyboard.press("F9");
      await sleep(300);
      pausedMs += Date.now() - t0 - 300;
      if (await retraces() <= held + 5) throw new Error("the machine did not go on");
    });
    await step("where the room is a whole multiple, the screen shows the picture on show enlarged 5x3, pixel for pixel", async () => {
      // What reaches the screen, as the browser composes it (the canvas draws itself outside
      // the page's frames): a room of exactly 1600x1200 (and the outline) shows the canvas
      // unscaled. The window is sized to give #screen that room.
      const room = () => page.evaluate(() => [document.getElementById("screen").clientWidth, document.getElementById("screen").clientHeight]);
      await page.setViewport({ width: 2100, height: 1500 });
      await sleep(200);
      const [w, h] = await room();
      await page.setViewport({ width: 2100 - (w - 1604), height: 1500 + Math.max(0, 1204 - h) });
      await until("a 1600x1200 canvas shown at its size", () => {
        const v = window.polydemo.view();
        return v.canvasW === 1600 && v.canvasH === 1200 && v.cssW === 1600 && v.cssH === 1200;
      }, 5000);
      const t0 = Date.now();
      await page.keyboard.press("F9");
      await until("the pause", () => window.polydemo.stats().paused === 1);
      await sleep(300);
      const shownNow = await page.evaluate(() => {
        const r = document.getElementById("picture").getBoundingClientRect();
        const note = document.getElementById("paused-note").getBoundingClientRect();
        return { x: r.x, y: r.y, note: [note.left - r.x, note.top - r.y, note.right - r.x, note.bottom - r.y],
                 w: window.polydemo.shown.width, h: window.polydemo.shown.height, data: window.polydemo.pixels() };
      });
      const file = path.join(out, "screen-1600x1200.png");
      await page.screenshot({ path: file, clip: { x: shownNow.x, y: shownNow.y, width: 1600, height: 1200 } });
      await page.keyboard.press("F9");
      await until("the machine to go on", () => !window.polydemo.shown.paused);
      pausedMs += Date.now() - t0;
      await page.setViewport({ width: 1024, height: 900 });
      const screen = readPng(file);
      if (screen.width !== 1600 || screen.height !== 1200) throw new Error(`a screenshot of ${screen.width}x${screen.height}`);
      // Everything but the pause's note over the picture.
      const [n0, n1, n2, n3] = shownNow.note;
      let wrong = 0, first = "";
      for (let y = 0; y < 1200; ++y) {
        for (let x = 0; x < 1600; ++x) {
          if (x >= n0 - 1 && x <= n2 && y >= n1 - 1 && y <= n3) continue;
          const i = (y * 1600 + x) * 4, j = (Math.floor(y / 3) * shownNow.w + Math.floor(x / 5)) * 4;
          if (screen.rgba[i] !== shownNow.data[j] || screen.rgba[i + 1] !== shownNow.data[j + 1] || screen.rgba[i + 2] !== shownNow.data[j + 2]) {
            if (!wrong++) first = `(${x}, ${y})`;
          }
        }
      }
      if (wrong) {
        await saveCanvas("screen-1600x1200-source");
        throw new Error(`${wrong} pixels on the screen differ from the picture enlarged 5x3, the first at ${first}; see ${file}`);
      }
    });
    await step("a hidden page pauses the machine, and it goes on when shown", async () => {
      const t0 = Date.now();
      const other = await browser.newPage();
      await other.bringToFront();
      await until("the page to be hidden", () => document.hidden && window.polydemo.shown.paused);
      const held = await retraces();
      await sleep(2000);
      if (await retraces() > held + 1) throw new Error(`${(await retraces()) - held} retraces while hidden`);
      await page.bringToFront();
      await other.close();
      await until("the machine to go on", () => !document.hidden && !window.polydemo.shown.paused);
      pausedMs += Date.now() - t0;
      await page.click("#picture");
      await sleep(300);
      if (await retraces() <= held + 5) throw new Error("the machine did not go on");
    });
    await step("the picture losing the keys pauses the animation; a click goes on", async () => {
      const t0 = Date.now();
      await page.click("#status");
      await until("the pause", () => window.polydemo.shown.paused);
      const held = await retraces();
      await sleep(500);
      if (await retraces() > held + 1) throw new Error("retraces went on");
      await page.click("#picture");
      await until("the machine to go on", () => !window.polydemo.shown.paused);
      pausedMs += Date.now() - t0;
    });
    await step("the screenshot is the frame on show at 1280x960, whole pixels unblended", async () => {
      const t0 = Date.now();
      await page.keyboard.press("F9");
      await until("the pause", () => window.polydemo.stats().paused === 1);
      const raw = await page.evaluate(() => ({ w: window.polydemo.shown.width, h: window.polydemo.shown.height, data: window.polydemo.pixels(), digest: window.polydemo.digest() }));
      const downloads = (await shown()).downloads.length;
      await page.keyboard.press("F12");
      await until("the download", (n) => window.polydemo.shown.downloads.length === n + 1, 10000, downloads);
      const offered = await page.evaluate(async () => {
        const d = window.polydemo.shown.downloads[window.polydemo.shown.downloads.length - 1];
        const bytes = new Uint8Array(await (await fetch(d.url)).arrayBuffer());
        let text = "";
        for (const b of bytes) text += String.fromCharCode(b);
        return { name: d.name, of: d.of, base64: btoa(text) };
      });
      // Firefox opens its downloads panel, which takes the focus from the page (the pause then
      // lasts until the picture is clicked, as for any loss of focus).
      await page.click("#picture");
      await page.keyboard.press("F9");
      await until("the machine to go on", () => !window.polydemo.shown.paused);
      pausedMs += Date.now() - t0;
      const file = path.join(out, offered.name);
      fs.writeFileSync(file, Buffer.from(offered.base64, "base64"));
      const shot = readPng(file);
      if (shot.width !== 1280 || shot.height !== 960) throw new Error(`${shot.width}x${shot.height}`);
      if (offered.of !== raw.digest) throw new Error("made of another frame than the one on show");
      // Graphics frames are 320x400: 4 columns a pixel, 2.4 rows; an output row inside one
      // source row has its colour exactly, a row across an edge lies between the two.
      let exact = 0, blended = 0;
      for (let y = 0; y < 960; ++y) {
        const y0 = y * raw.h / 960, y1 = (y + 1) * raw.h / 960;
        const r0 = Math.floor(y0), r1 = Math.min(raw.h - 1, Math.ceil(y1) - 1);
        for (let x = 0; x < 1280; x += 7) {
          const sx = Math.floor(x * raw.w / 1280);
          for (let k = 0; k < 3; ++k) {
            const v = shot.rgba[(y * 1280 + x) * 4 + k];
            const a = raw.data[(r0 * raw.w + sx) * 4 + k], b = raw.data[(r1 * raw.w + sx) * 4 + k];
            if (r0 === r1) {
              if (v !== a) throw new Error(`(${x}, ${y}) channel ${k} is ${v}, the frame has ${a}`);
              ++exact;
            } else {
              if (v < Math.min(a, b) - 1 || v > Math.max(a, b) + 1) throw new Error(`(${x}, ${y}) ${v} not between ${a} and ${b}`);
              ++blended;
            }
          }
        }
      }
      if (!exact || !blended) throw new Error(`${exact} exact, ${blended} blended samples`);
    });
    await step("Escape brings the report without the paused time; a tap on the picture ends the program", async () => {
      await page.keyboard.press("Escape");
      const ranMs = Date.now() - animationStart;
      await until("the report", () => window.polydemo.shown.textMode && window.polydemo.shown.consoleText.includes("frames per second"));
      const report = (await shown()).consoleText;
      const match = /(\d+) seconds have elapsed\n([0-9.]+|inf) frames per second\.\.\.\n$/.exec(report);
      if (!match) throw new Error(`no report at the end of: ${JSON.stringify(report.slice(-120))}`);
      const seconds = Number(match[1]);
      const running = (ranMs - pausedMs) / 1000;
      console.log(`  ${name}: report ${seconds} s; ${(ranMs / 1000).toFixed(1)} s on the clock, ${(pausedMs / 1000).toFixed(1)} s of it paused`);
      if (seconds > running + 0.5 || seconds < running - 2) throw new Error(`the report says ${seconds} seconds, the demo ran ${running.toFixed(1)} s unpaused`);
      const rate = Number(match[2]);
      if (!(rate > 60 && rate < 90)) throw new Error(`the report says ${match[2]} frames per second`);
      const s = await shown();
      if (s.width !== 640 || s.height !== 400) throw new Error(`report shown at ${s.width}x${s.height}`);
      const tap = await centre("#picture");
      await page.touchscreen.tap(tap[0], tap[1]);
      await until("the end of the program", () => window.polydemo.shown.ended);
      if ((await shown()).exitStatus !== 0) throw new Error(`exit status ${(await shown()).exitStatus}`);
      const status = await page.evaluate(() => document.getElementById("status").textContent);
      if (!/ended/.test(status) || /frames\/s/.test(status)) throw new Error(`status: ${status}`);
    });
    await step("Run again starts the machine afresh without loading the page", async () => {
      await page.evaluate(() => { window.notReloaded = true; });
      await page.click("#again");
      await until("the second run", () => window.polydemo.shown.runs === 2 && window.polydemo.stats() && window.polydemo.stats().running === 1);
      await expectWelcome("welcome-again");
      if (!(await page.evaluate(() => window.notReloaded))) throw new Error("the page was loaded again");
      await page.keyboard.press(" ");
      await until("the palette screen", () => !window.polydemo.shown.textMode, 5000);
      await sleep(200);
      const stored = refs.paletteStored;
      await expectPicture("palette-again", new Set([digest(stored.width, stored.height, stored.rgba)]), stored);
    });
    await step("a PLG file chosen with the picker replaces the cube", async () => {
      const input = await page.$("#own-cube");
      await input.uploadFile(OWN_OBJECT);
      await until("the run with the file", () => window.polydemo.shown.runs === 3 && window.polydemo.stats() && window.polydemo.stats().running === 1);
      await until("the welcome text", () => window.polydemo.shown.consoleText.includes("Press any key"));
      await page.keyboard.press(" ");
      await until("the palette screen", () => !window.polydemo.shown.textMode, 5000);
      await sleep(100);
      await page.keyboard.press(" ");
      await until("the animation", () => window.polydemo.shown.animating);
      await page.keyboard.press("4");
      await sleep(300);
      await expectPicture("own-object", refs.own.pictures, refs.own.sample);
      const told = await page.evaluate(() => document.getElementById("own-status").textContent);
      if (!told.includes("pyramid.plg")) throw new Error(`the page says: ${told}`);
      await page.keyboard.press("Escape");
      await until("the report", () => window.polydemo.shown.consoleText.includes("frames per second"));
      await page.keyboard.press(" ");
      await until("the end of the program", () => window.polydemo.shown.ended);
    });
    await step("a file the program refuses as the flame ends the run, and the page says so", async () => {
      const bad = path.join(out, "not-an-object.plg");
      fs.writeFileSync(bad, "This is no PLG file.\n");
      const input = await page.$("#own-flame");
      await input.uploadFile(bad);
      await until("the run with the file", () => window.polydemo.shown.runs === 4 && window.polydemo.stats() && window.polydemo.stats().running === 1);
      await until("the welcome text", () => window.polydemo.shown.consoleText.includes("Press any key"));
      await page.keyboard.press(" ");
      await until("the program's message", () => window.polydemo.shown.consoleText.includes("Error in flame.plg"));
      await page.keyboard.press(" ");
      await until("the end of the program", () => window.polydemo.shown.ended);
      const status = await page.evaluate(() => document.getElementById("status").textContent);
      if ((await shown()).exitStatus !== 1 || !/could not load your object file/.test(status)) throw new Error(`exit ${(await shown()).exitStatus}, status: ${status}`);
    });
    await page.close();

    await step("the second visit takes the shade table from the browser's storage", async () => {
      await openPage();
      let s = await stats();
      if (!s.tableFromStorage) throw new Error(JSON.stringify(s));
      await page.keyboard.press(" ");
      await until("the palette screen", () => !window.polydemo.shown.textMode, 5000);
      await sleep(200);
      const stored = refs.paletteStored;
      await expectPicture("palette-stored", new Set([digest(stored.width, stored.height, stored.rgba)]), stored);
      s = await stats();
      if (s.tableStored) throw new Error(`the table was written again: ${JSON.stringify(s)}`);
    });
    await step("after Forget the next visit computes the shade table again", async () => {
      await page.click("#forget");
      await until("the table to be forgotten", () => document.getElementById("status").textContent.includes("forgotten"));
      // The program's later key waits (the palette screen's, the report's) must not store it again.
      await page.keyboard.press(" ");
      await sleep(300);
      await page.keyboard.press("Escape");
      await until("the report", () => window.polydemo.shown.consoleText.includes("frames per second"));
      await page.keyboard.press(" ");
      await until("the end of the program", () => window.polydemo.shown.ended);
      await sleep(200);
      await page.close();
      await openPage();
      const s = await stats();
      if (s.tableFromStorage) throw new Error(JSON.stringify(s));
    });
  } catch (error) {
    if (!failed) {
      ++failed;
      console.log(`FAILED - ${name}: ${error.message}`);
    }
  } finally {
    await browser.close();
  }
  return [passed, failed];
}

// The folder as it would be put online: copied into a subfolder of a plain static server
// (Python's, which knows nothing of the page), where the page must start and show frames.
async function deployedCopyStarts(args) {
  const site = fs.mkdtempSync(path.join(os.tmpdir(), "polydemo-site-"));
  const folder = path.join(site, "some", "where");
  fs.mkdirSync(folder, { recursive: true });
  for (const file of fs.readdirSync(args.page)) fs.copyFileSync(path.join(args.page, file), path.join(folder, file));
  const server = childProcess.spawn("/usr/bin/python3", ["-u", "-m", "http.server", "--bind", "127.0.0.1", "0"], { cwd: site, stdio: ["ignore", "pipe", "ignore"] });
  const browser = await puppeteer.launch(launchOptions(args, "chromium", path.join(site, "profile")));
  try {
    const port = await new Promise((done, fail) => {
      let text = "";
      server.stdout.on("data", (d) => {
        text += d;
        const m = /port (\d+)/.exec(text);
        if (m) done(Number(m[1]));
      });
      setTimeout(() => fail(new Error("Python's server did not start")), 10000);
    });
    const page = await browser.newPage();
    const failed = [];
    page.on("requestfailed", (r) => failed.push(r.url()));
    page.on("response", (r) => { if (r.status() >= 400) failed.push(`${r.status()} ${r.url()}`); });
    await page.goto(`http://127.0.0.1:${port}/some/where/`);
    await page.waitForFunction(() => window.polydemo && window.polydemo.shown.framesPainted > 10, { timeout: 15000 });
    if (failed.length) throw new Error(`requests failed: ${failed.join(", ")}`);
  } finally {
    await browser.close();
    server.kill();
    fs.rmSync(site, { recursive: true, force: true });
  }
}

async function main() {
  const args = parseArgs();
  const refs = references(args);
  let deployed = 0;
  try {
    await deployedCopyStarts(args);
    console.log("ok - the page folder runs from a subfolder of Python's static server");
  } catch (error) {
    deployed = 1;
    console.log(`FAILED - the page folder from a plain static server: ${error.message}`);
  }
  const server = await startServer(args.page, 0);
  const url = `http://127.0.0.1:${server.address().port}/`;
  const only = process.env.POLYDEMO_WEB_BROWSERS ? process.env.POLYDEMO_WEB_BROWSERS.split(",") : ["chromium", "firefox"];
  let passed = 1 - deployed, failed = deployed;
  try {
    for (const name of only) {
      const [p, f] = await testBrowser(args, refs, url, name);
      passed += p;
      failed += f;
    }
  } finally {
    server.close();
  }
  console.log(`web page: ${passed} passed, ${failed} failed`);
  process.exit(failed ? 1 : 0);
}

main().catch((error) => {
  console.error(error);
  process.exit(1);
});
