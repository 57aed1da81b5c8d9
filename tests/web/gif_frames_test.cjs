// Every frame of a GIF as Debian's Chromium decodes it (WebCodecs' ImageDecoder, which gives
// each frame composited over the ones before, as the browser shows it) against the same frame
// as Python's imaging library decodes it: two decoders nobody here wrote agree pixel for pixel.
//
//   node gif_frames_test.cjs --gif FILE --chromium PATH --out DIR
"use strict";
const crypto = require("crypto");
const fs = require("fs");
const path = require("path");
const { execFileSync } = require("child_process");
const puppeteer = require("puppeteer-core");

function options() {
  const args = {};
  for (let i = 2; i + 1 < process.argv.length; i += 2) args[process.argv[i].slice(2)] = process.argv[i + 1];
  for (const name of ["gif", "chromium", "out"])
    if (!args[name]) throw new Error(`gif_frames_test.cjs: --${name} is missing`);
  return args;
}

// SHA-256 of each frame's RGB bytes as Pillow composites it.
function pillowFrames(file) {
  const script =
    "import hashlib, sys\nfrom PIL import Image\nim = Image.open(sys.argv[1])\n" +
    "for k in range(im.n_frames):\n  im.seek(k); print(hashlib.sha256(im.convert('RGB').tobytes()).hexdigest())\n";
  return execFileSync("/usr/bin/python3", ["-c", script, file], { encoding: "utf8" }).trim().split("\n");
}

async function main() {
  const args = options();
  const want = pillowFrames(args.gif);
  const profile = path.join(args.out, "frames-profile");
  fs.mkdirSync(profile, { recursive: true });
  const blank = path.join(args.out, "blank.html");
  fs.writeFileSync(blank, "<!doctype html><title>frames</title>");
  const browser = await puppeteer.launch({
    executablePath: args.chromium,
    headless: true,
    userDataDir: profile,
    args: ["--no-sandbox", "--disable-gpu"],
  });
  try {
    const page = await browser.newPage();
    await page.goto("file://" + blank);
    const got = await page.evaluate(async (base64) => {
      const bytes = Uint8Array.from(atob(base64), (c) => c.charCodeAt(0));
      const decoder = new ImageDecoder({ data: bytes, type: "image/gif" });
      await decoder.tracks.ready;
      await decoder.completed;
      const count = decoder.tracks.selectedTrack.frameCount;
      const out = [];
      for (let k = 0; k < count; ++k) {
        const { image } = await decoder.decode({ frameIndex: k });
        const canvas = new OffscreenCanvas(image.displayWidth, image.displayHeight);
        const context = canvas.getContext("2d");
        context.drawImage(image, 0, 0);
        image.close();
        const rgba = context.getImageData(0, 0, canvas.width, canvas.height).data;
        const rgb = new Uint8Array((rgba.length / 4) * 3);
        for (let i = 0, j = 0; i < rgba.length; i += 4, j += 3) {
          rgb[j] = rgba[i];
          rgb[j + 1] = rgba[i + 1];
          rgb[j + 2] = rgba[i + 2];
        }
        const digest = new Uint8Array(await crypto.subtle.digest("SHA-256", rgb));
        out.push(Array.from(digest, (b) => b.toString(16).padStart(2, "0")).join(""));
      }
      return out;
    }, fs.readFileSync(args.gif).toString("base64"));
    let differ = 0;
    for (let k = 0; k < Math.max(want.length, got.length); ++k)
      if (want[k] !== got[k]) {
        if (differ < 5) console.log(`gif_frames: frame ${k} differs between Chromium and Pillow`);
        ++differ;
      }
    console.log(`gif_frames: Pillow ${want.length} frames, Chromium ${got.length}, ${differ} differ`);
    if (want.length < 2 || want.length !== got.length || differ > 0) process.exitCode = 1;
  } finally {
    await browser.close();
  }
}

main().catch((e) => {
  console.error(e);
  process.exit(1);
});
