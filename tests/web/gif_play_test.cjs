// A GIF of the headless host played by Debian's Chromium, and by its Firefox when given
// (headless, through puppeteer-core): one loop of it, as each browser shows it, lasts the sum of
// the GIF's delays within 10%.
// Browsers raise delays under 2 hundredths to 10; a GIF that has them plays several times too
// slowly, which this measures.
//
//   node gif_play_test.cjs --gif FILE --chromium PATH --out DIR [--firefox PATH]
"use strict";
const crypto = require("crypto");
const fs = require("fs");
const path = require("path");
const puppeteer = require("puppeteer-core");

function options() {
  const args = {};
  for (let i = 2; i + 1 < process.argv.length; i += 2) args[process.argv[i].slice(2)] = process.argv[i + 1];
  for (const name of ["gif", "chromium", "out"])
    if (!args[name]) throw new Error(`gif_play_test.cjs: --${name} is missing`);
  return args;
}

// The delays of a GIF's frames in hundredths, read from its graphic control extensions.
function gifDelays(bytes) {
  let at = 13;
  const packed = bytes[10];
  if (packed & 0x80) at += 3 << ((packed & 7) + 1);
  const delays = [];
  const skipBlocks = () => {
    while (bytes[at] !== 0) at += bytes[at] + 1;
    at += 1;
  };
  for (;;) {
    const kind = bytes[at++];
    if (kind === 0x3b) return delays;
    if (kind === 0x21) {
      const label = bytes[at++];
      if (label === 0xf9) delays.push(bytes[at + 2] | (bytes[at + 3] << 8));
      skipBlocks();
    } else if (kind === 0x2c) {
      const local = bytes[at + 8];
      at += 9;
      if (local & 0x80) at += 3 << ((local & 7) + 1);
      at += 1;  // LZW code size
      skipBlocks();
    } else {
      throw new Error(`not a GIF block: 0x${kind.toString(16)} at ${at - 1}`);
    }
  }
}

// The time one loop of the GIF takes in the browser `name`, in milliseconds.
async function playedLoopMs(args, gif, name) {
  const profile = path.join(args.out, `gif-profile-${name}`);
  fs.mkdirSync(profile, { recursive: true });
  const browser = await puppeteer.launch(name === "firefox"
    ? { browser: "firefox", executablePath: args.firefox, headless: true, userDataDir: profile }
    : { executablePath: args.chromium, headless: true, userDataDir: profile,
        args: ["--no-sandbox", "--disable-gpu", "--disable-background-timer-throttling",
               "--disable-renderer-backgrounding"] });
  try {
    const page = await browser.newPage();
    await page.setViewport({ width: 700, height: 520 });
    const url = "data:image/gif;base64," + gif.toString("base64");
    await page.setContent(`<body style="margin:8px"><img id="g" src="${url}"></body>`);
    // Sample the picture as the browser composites it (screenshots of the corner that shows
    // the palette screen, a few dozen a second); the loop starts again each time the first
    // frame's picture comes back after another. (A canvas copy of the image is no use here:
    // headless Chromium gives it the first frame only.)
    const clip = { x: 8, y: 8, width: 160, height: 120 };
    const sample = async () =>
      crypto.createHash("md5").update(await page.screenshot({ clip, type: "png" })).digest("hex");
    const first = await sample();
    const starts = [];
    let previous = first;
    const deadline = Date.now() + 60000;
    while (starts.length < 3 && Date.now() < deadline) {
      const now = await sample();
      if (now === first && previous !== first) starts.push(Date.now());
      previous = now;
    }
    if (starts.length < 3)
      throw new Error(`${name}: the GIF did not loop twice in a minute (${starts.length} starts)`);
    return (starts[starts.length - 1] - starts[0]) / (starts.length - 1);
  } finally {
    await browser.close();
  }
}

async function main() {
  const args = options();
  const gif = fs.readFileSync(args.gif);
  const delays = gifDelays(gif);
  const loopMs = delays.reduce((a, b) => a + b, 0) * 10;
  for (const name of args.firefox ? ["chromium", "firefox"] : ["chromium"]) {
    const played = await playedLoopMs(args, gif, name);
    const ratio = played / loopMs;
    console.log(`gif_play: ${delays.length} frames, delays add up to ${loopMs} ms, ` +
                `${name} plays a loop in ${played.toFixed(0)} ms (${ratio.toFixed(3)})`);
    if (Math.abs(ratio - 1) > 0.1) {
      console.log(`gif_play: FAILED: ${name}'s loop time is more than 10% off the delays`);
      process.exitCode = 1;
    }
  }
}

main().catch((e) => {
  console.error(e);
  process.exit(1);
});
