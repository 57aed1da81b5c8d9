// The page's cost in headless Chromium: time to the first picture, and CPU over 20 s of the
// running demo (the animation, no key held) and over 20 s hidden, per process of the browser
// (read from /proc: user + system time), as shares of one core. Then, as the floor of the
// hidden figure, the same browser started afresh with a blank page, hidden the same way. Not a
// test: a measurement, run by hand against a built page folder.
//
//   node bench/web_page_cpu.cjs [PAGE_DIR] [SECONDS] [--settle=S] [CHROMIUM_FLAGS...]
// (default build/web, 20 s). The hidden measurement starts S seconds (default 5) after hiding,
// for the page and the blank page alike: after hiding a tab the browser does work of its own
// for a while (collections of every page's memory, caches), whatever the page.
// Needs tests/web/node_modules (run the page test once) and Debian's chromium.
"use strict";

const fs = require("fs");
const path = require("path");
const root = path.join(__dirname, "..");
const puppeteer = require(path.join(root, "tests", "web", "node_modules", "puppeteer-core"));
const { startServer } = require(path.join(root, "src", "host", "web", "serve.cjs"));

const sleep = (ms) => new Promise((done) => setTimeout(done, ms));
const TICKS = 100;  // clock ticks a second of /proc/PID/stat (USER_HZ)

// Every process under pid (itself included) with its kind (--type=..., or "browser").
function tree(pid) {
  const all = fs.readdirSync("/proc").filter((d) => /^\d+$/.test(d));
  const parent = {};
  for (const d of all) {
    try {
      const stat = fs.readFileSync(`/proc/${d}/stat`, "utf8");
      parent[d] = stat.slice(stat.lastIndexOf(")") + 2).split(" ")[1];
    } catch (e) { /* gone */ }
  }
  const found = [String(pid)];
  for (let i = 0; i < found.length; ++i)
    for (const d of Object.keys(parent)) if (parent[d] === found[i]) found.push(d);
  return found.map((d) => {
    let kind = "browser";
    try {
      // Chromium rewrites its command lines into one string with spaces.
      const cmd = fs.readFileSync(`/proc/${d}/cmdline`, "utf8").replace(/\0/g, " ");
      const type = /--type=(\S+)/.exec(cmd);
      if (type) kind = type[1] + (/--utility-sub-type=(\S+)/.test(cmd) ? "(" + /--utility-sub-type=(\S+)/.exec(cmd)[1] + ")" : "");
    } catch (e) { /* gone */ }
    return { pid: d, kind };
  });
}

function cpuTicks(pid) {
  try {
    const stat = fs.readFileSync(`/proc/${pid}/stat`, "utf8");
    const fields = stat.slice(stat.lastIndexOf(")") + 2).split(" ");
    return Number(fields[11]) + Number(fields[12]);
  } catch (e) {
    return 0;
  }
}

async function measure(browserPid, seconds) {
  const procs = tree(browserPid);
  const before = procs.map((p) => cpuTicks(p.pid));
  const t0 = Date.now();
  await sleep(seconds * 1000);
  const wall = (Date.now() - t0) / 1000;
  const byKind = {};
  procs.forEach((p, i) => {
    byKind[p.kind] = (byKind[p.kind] || 0) + (cpuTicks(p.pid) - before[i]) / TICKS / wall * 100;
  });
  const total = Object.values(byKind).reduce((a, b) => a + b, 0);
  return Object.entries(byKind).map(([k, v]) => `${k} ${v.toFixed(1)}%`).join(", ") + ` | total ${total.toFixed(1)}%`;
}

async function main() {
  const dir = path.resolve(process.argv[2] || path.join(root, "build", "web"));
  const seconds = Number(process.argv[3] || 20);
  const server = await startServer(dir, 0);
  const url = `http://127.0.0.1:${server.address().port}/`;
  const rest = process.argv.slice(4);
  const settleFlag = rest.find((a) => a.startsWith("--settle="));
  const settle = settleFlag ? Number(settleFlag.slice("--settle=".length)) : 5;
  const flags = ["--no-sandbox"].concat(rest.filter((a) => a !== settleFlag));
  console.log(`chromium ${flags.join(" ")}, ${dir}, hidden measured from ${settle} s after hiding`);
  const browser = await puppeteer.launch({ executablePath: "/usr/bin/chromium", headless: true, args: flags });
  const pid = browser.process().pid;
  const page = await browser.newPage();
  await page.setViewport({ width: 1280, height: 1024 });
  // The first picture: the first time the page draws on a canvas.
  await page.evaluateOnNewDocument(() => {
    window.firstPictureMs = null;
    for (const name of ["putImageData", "drawImage"]) {
      const original = CanvasRenderingContext2D.prototype[name];
      CanvasRenderingContext2D.prototype[name] = function() {
        if (window.firstPictureMs === null) window.firstPictureMs = performance.now();
        return original.apply(this, arguments);
      };
    }
  });
  await page.goto(url);
  await page.waitForFunction(() => window.firstPictureMs !== null, { polling: 10 });
  console.log(`first picture: ${Number(await page.evaluate(() => window.firstPictureMs)).toFixed(0)} ms after the navigation began`);
  await sleep(500);
  await page.click("#picture");
  await page.keyboard.press(" ");
  await sleep(2500);
  await page.keyboard.press(" ");
  await sleep(1000);
  console.log(`running, ${seconds} s: ${await measure(pid, seconds)}`);
  const other = await browser.newPage();
  await other.bringToFront();
  await sleep(settle * 1000);  // the browser's own work on hiding a tab (collections, caches) settles
  console.log(`hidden, ${seconds} s: ${await measure(pid, seconds)}`);
  await browser.close();
  server.close();

  // The floor: a blank page on the same timeline.
  const blank = await puppeteer.launch({ executablePath: "/usr/bin/chromium", headless: true, args: flags });
  const blankPid = blank.process().pid;
  const blankPage = await blank.newPage();
  await blankPage.setViewport({ width: 1280, height: 1024 });
  await blankPage.goto("about:blank");
  await sleep(4000);
  console.log(`blank page shown, ${seconds} s: ${await measure(blankPid, seconds)}`);
  const blankOther = await blank.newPage();
  await blankOther.bringToFront();
  await sleep(settle * 1000);
  console.log(`blank page hidden, ${seconds} s: ${await measure(blankPid, seconds)}`);
  await blank.close();
}

main().catch((error) => {
  console.error(error);
  process.exit(1);
});
