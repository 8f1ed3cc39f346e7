// The web loop page in a real browser: Debian's chromium driven by
// playwright-core. A 4-frame loop of the GINI samples is written by `sat`
// (raster workstation, -pp web=DIR) and played from the file system and
// from a local static server; the latitude/longitude readout is checked
// against PROJ's inverse of the plot domain, and a refresh run adds a
// frame while the page is open.
//
// Environment: SAT_BIN (the program), SAT_TEST_DATA (tests/data), and
// optionally SAT_WEB_SCREENSHOT (where to keep the page's screenshot).
// Exits 77 (skipped) with a message only when chromium is absent.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { spawn, execFileSync } from "node:child_process";
import fs from "node:fs";
import net from "node:net";
import os from "node:os";
import path from "node:path";
import { createRequire } from "node:module";

const CHROMIUM = process.env.SAT_CHROMIUM || "/usr/bin/chromium";
if (!fs.existsSync(CHROMIUM)) {
  console.log(`SKIP: no chromium at ${CHROMIUM}: the web loop page is not tested in a browser`);
  process.exit(77);
}
const require = createRequire(import.meta.url);
let chromium;
try {
  ({ chromium } = require("playwright-core"));
} catch (e) {
  console.error("playwright-core is not installed: run scripts/install-deps (npm install in tests/web)");
  process.exit(1);
}

const SAT = process.env.SAT_BIN;
const DATA = process.env.SAT_TEST_DATA;
assert.ok(SAT && DATA, "SAT_BIN and SAT_TEST_DATA must be set");
const GINI = ["EAST-CONUS_8km_13.3_20050912_2240.gini", "HI-NATIONAL_10km_SOUND-6.51_20050918_1824.gini",
  "TIGH05", "SUPER-NATIONAL_1km_PW_20050923_1400.gini"].map((f) => path.join(DATA, "gini", f));
// The polar stereographic "us" domain on the program's sphere.
const US_PROJ = ["+proj=stere", "+lat_0=90", "+lat_ts=60", "+lon_0=-97", "+R=6371220"];

const tmp = fs.mkdtempSync(path.join(os.tmpdir(), "sat-web-"));
let browser;
const children = [];

// A series of hourly files 12 to 15 UTC of one day (the GINI samples under
// a name convention), as a data feed leaves them.
function makeSeries(dir) {
  fs.mkdirSync(path.join(dir, "vis"), { recursive: true });
  fs.writeFileSync(path.join(dir, "nc"), "sat_vis %S/vis/%y%m%d%h_vis.gini - 0\n");
  GINI.forEach((f, i) => fs.symlinkSync(f, path.join(dir, "vis", `040512${12 + i}_vis.gini`)));
}
const seriesArgs = (dir) => ["-nc", path.join(dir, "nc"), "-sp", dir, "-cu", "la", "-nh", "-3"];
const satEnv = { ...process.env, zorcurtime: "#200405121800" };
delete satEnv.DISPLAY;

function runSat(args) {
  return execFileSync(SAT, args, { env: satEnv, encoding: "utf8", stdio: ["ignore", "pipe", "pipe"] });
}
const commonArgs = ["-ba", "-de", "g", "-input", "awip", "-pd", "us", "-cof", "ir_enh", "-me", "warn"];

function readIndex(dir) { return JSON.parse(fs.readFileSync(path.join(dir, "index.json"), "utf8")); }

// PROJ's forward and inverse transforms of one point (metres, degrees).
function proj(args, a, b, inverse) {
  const out = execFileSync(inverse ? "invproj" : "proj", ["-f", "%.8f", ...args], { input: `${a} ${b}\n`, encoding: "utf8" });
  return out.trim().split(/\s+/).map(Number);
}

async function openPage(url) {
  const page = await browser.newPage({ viewport: { width: 1000, height: 800 } });
  const problems = [];
  page.on("console", (m) => { if (m.type() === "error" || m.type() === "warning") problems.push(m.text()); });
  page.on("pageerror", (e) => problems.push(String(e)));
  page.on("requestfailed", (r) => problems.push("failed: " + r.url()));
  await page.goto(url);
  await page.waitForFunction(() => /\[\d+\]$/.test(document.title));
  return { page, problems };
}
const frameNumber = (page) => page.evaluate(() => Number(/\[(\d+)\]$/.exec(document.title)[1]));
const frameInfo = (page) => page.locator("#frameinfo").textContent();
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// Titles the page shows from now on.
async function recordTitles(page) {
  await page.evaluate(() => {
    window.__titles = [document.title];
    new MutationObserver(() => {
      if (window.__titles.at(-1) !== document.title) window.__titles.push(document.title);
    }).observe(document.querySelector("title"), { childList: true, characterData: true, subtree: true });
  });
}
const recordedFrames = (page) => page.evaluate(() => window.__titles.map((t) => Number(/\[(\d+)\]$/.exec(t)[1])));

async function stop(page) {
  if ((await page.locator("#play").textContent()) === "Stop") await page.click("#play");
  assert.equal(await page.locator("#play").textContent(), "Play");
}

const loop = path.join(tmp, "loop");
before(async () => {
  makeSeries(tmp);
  runSat([...commonArgs, "-pp", `bar,lalo=10,delay=0.15:0.3,web=${loop}`, ...seriesArgs(tmp)]);
  browser = await chromium.launch({ executablePath: CHROMIUM, args: ["--no-sandbox"] });
});

after(async () => {
  for (const c of children) if (c.exitCode === null) c.kill("SIGTERM");
  if (browser) await browser.close();
  fs.rmSync(tmp, { recursive: true, force: true });
});

test("the program writes four frames, their values, the index and the page", () => {
  const ix = readIndex(loop);
  assert.equal(ix.frames.length, 4);
  assert.deepEqual(ix.frames.map((f) => f.label), ["2240Z 12 SEP 05", "1824Z 18 SEP 05", "1745Z 16 JUL 15", "1400Z 23 SEP 05"]);
  for (const f of ix.frames) {
    assert.ok(fs.existsSync(path.join(loop, f.file)), f.file);
    assert.ok(fs.existsSync(path.join(loop, f.values)), f.values);
  }
  assert.ok(fs.readFileSync(path.join(loop, "index.js"), "utf8").startsWith("satLoopIndex({"));
  const html = fs.readFileSync(path.join(loop, "index.html"), "utf8");
  assert.doesNotMatch(html, /(src|href)=["']?https?:/i, "the page loads nothing from the network");
  assert.deepEqual(fs.readdirSync(loop).filter((n) => n.startsWith(".")), [], "no temporary file is left");
});

test("from the file system: loads cleanly, plays, stops, steps, rocks and deletes", async () => {
  const { page, problems } = await openPage("file://" + path.join(loop, "index.html"));
  assert.match(await page.title(), /^sat \[\d\]$/);

  // Playing: the title's frame number moves on.
  await recordTitles(page);
  await sleep(2000);
  const seen = await recordedFrames(page);
  assert.ok(new Set(seen).size >= 3, `frames shown while playing: ${seen}`);
  assert.ok(seen.some((n, i) => i > 0 && seen[i - 1] === 3 && n === 0), `the loop wraps from 3 to 0: ${seen}`);

  // Stopped (button, then space, then Alt-l): the frame number holds.
  for (const how of ["button", "Space", "Alt+l"]) {
    if (how === "button") await page.click("#play"); else await page.keyboard.press(how);
    assert.equal(await page.locator("#play").textContent(), "Play", how);
    const held = await frameNumber(page);
    await sleep(700);
    assert.equal(await frameNumber(page), held, `stopped by ${how}`);
    if (how !== "Alt+l") {
      await page.keyboard.press("Alt+l");
      assert.equal(await page.locator("#play").textContent(), "Stop");
    }
  }

  // Steps while stopped: Alt-] forward, Alt-[ back, wrapping at the ends;
  // the slider follows and moves the loop itself.
  await page.locator("#slider").fill("3");
  assert.equal(await frameNumber(page), 3);
  assert.match(await frameInfo(page), /^4\/4  1400Z 23 SEP 05$/);
  await page.keyboard.press("Alt+BracketRight");
  assert.equal(await frameNumber(page), 0);
  await page.keyboard.press("Alt+BracketLeft");
  await page.keyboard.press("Alt+BracketLeft");
  assert.equal(await frameNumber(page), 2);
  await page.click("#next");
  assert.equal(await frameNumber(page), 3);
  assert.equal(await page.locator("#slider").inputValue(), "3");

  // While looping Alt-] and Alt-[ change the speed as the window does.
  assert.equal(await page.locator("#speed").textContent(), "0.15 s");
  await page.keyboard.press("Alt+l");
  await page.keyboard.press("Alt+BracketRight");
  assert.equal(await page.locator("#speed").textContent(), "0.05 s");
  await page.keyboard.press("Alt+BracketLeft");
  assert.equal(await page.locator("#speed").textContent(), "0.10 s");
  await page.keyboard.press("Alt+BracketLeft");
  assert.equal(await page.locator("#speed").textContent(), "0.20 s");

  // Rock: forward and back, never from one end straight to the other.
  await stop(page);
  await page.keyboard.press("Alt+b");
  await recordTitles(page);
  await page.keyboard.press("Alt+l");
  await sleep(2500);
  await stop(page);
  const rocked = await recordedFrames(page);
  assert.ok(rocked.includes(0) && rocked.includes(3), `rocking reaches both ends: ${rocked}`);
  for (let i = 1; i < rocked.length; ++i) assert.equal(Math.abs(rocked[i] - rocked[i - 1]), 1, `rock steps: ${rocked}`);
  await page.keyboard.press("Alt+b");

  // Delete the frame shown (frame 1 of 4): three frames are left and the
  // deleted one is never shown again.
  await page.locator("#slider").fill("1");
  assert.match(await frameInfo(page), /1824Z 18 SEP 05$/);
  await page.keyboard.press("Alt+d");
  assert.match(await frameInfo(page), /^2\/3  1745Z 16 JUL 15$/);
  assert.equal(await page.locator("#slider").getAttribute("max"), "2");
  const labels = [];
  for (let i = 0; i < 3; ++i) {
    await page.keyboard.press("Alt+BracketRight");
    labels.push((await frameInfo(page)).replace(/^\S+\s+/, ""));
  }
  assert.deepEqual(labels.sort(), ["1400Z 23 SEP 05", "1745Z 16 JUL 15", "2240Z 12 SEP 05"]);
  await page.click("#delete");
  assert.match(await frameInfo(page), /\/2  /);

  const shot = process.env.SAT_WEB_SCREENSHOT;
  if (shot) await page.screenshot({ path: shot });
  assert.deepEqual(problems, []);
  await page.close();
});

test("the readout gives PROJ's inverse of the plot domain within half a pixel, and the value", async () => {
  const ix = readIndex(loop);
  const d = ix.domain;
  assert.equal(d.proj, 1);
  const { page, problems } = await openPage("file://" + path.join(loop, "index.html"));
  await stop(page);
  const box = await page.locator("#pic").boundingBox();
  assert.equal(Math.round(box.width), ix.width, "the picture is shown at its own size");
  const [cx, cy] = proj(US_PROJ, d.clon, d.clat);
  for (const [px, py] of [[100, 120], [523, 400]]) {
    await page.mouse.move(box.x + px + 0.5, box.y + py + 0.5);
    const text = await page.locator("#readout").textContent();
    const m = /^Lat:\s+(-?[\d.]+) Lon:\s+(-?[\d.]+) Value: (\d+)\s+Pixel: (\d+) (\d+)$/.exec(text);
    assert.ok(m, text);
    assert.deepEqual([Number(m[4]), Number(m[5])], [px, py]);
    // The pixel's place in the domain's grid, in metres of the projection.
    const x = cx + (px - ix.panel.x - (d.nx - 1) / 2) * d.dx * 1e5;
    const y = cy - (py - ix.panel.y - (d.ny - 1) / 2) * d.dy * 1e5;
    const [lon, lat] = proj(US_PROJ, x, y, true);
    const [rx, ry] = proj(US_PROJ, Number(m[2]), Number(m[1]));
    assert.ok(Math.abs(rx - x) <= 0.5 * d.dx * 1e5 && Math.abs(ry - y) <= 0.5 * d.dy * 1e5,
      `pixel ${px},${py}: page ${m[1]} ${m[2]}, PROJ ${lat.toFixed(3)} ${lon.toFixed(3)}`);
  }

  // Zoom by 2 at the pointer: the pixel under the pointer moves to the
  // middle of the picture; Alt-u goes back.
  await page.mouse.move(box.x + 200.5, box.y + 150.5);
  await page.keyboard.press("Alt+z");
  assert.match(await page.locator("#status").textContent(), /zoomed 2x/);
  await page.mouse.move(box.x + ix.width / 2 + 0.5, box.y + ix.height / 2 + 0.5);
  const zoomed = /Pixel: (\d+) (\d+)$/.exec(await page.locator("#readout").textContent());
  assert.ok(Math.abs(Number(zoomed[1]) - 200) <= 1 && Math.abs(Number(zoomed[2]) - 150) <= 1, zoomed[0]);
  // Panning by a drag of 40 picture pixels moves the view by 20.
  await page.mouse.down();
  await page.mouse.move(box.x + ix.width / 2 + 40.5, box.y + ix.height / 2 + 0.5);
  await page.mouse.up();
  const panned = /Pixel: (\d+) (\d+)$/.exec(await page.locator("#readout").textContent());
  assert.ok(Math.abs(Number(panned[1]) - 200) <= 1, panned[0]);
  await page.keyboard.press("Alt+u");
  assert.doesNotMatch(await page.locator("#status").textContent(), /zoomed/);
  assert.match(await page.locator("#readout").textContent(), /Pixel: 360 256$/);
  assert.deepEqual(problems, []);
  await page.close();
});

async function freePort() {
  return new Promise((resolve) => {
    const s = net.createServer();
    s.listen(0, "127.0.0.1", () => { const { port } = s.address(); s.close(() => resolve(port)); });
  });
}

test("from a local static server (python3 -m http.server)", async () => {
  const port = await freePort();
  const server = spawn("python3", ["-m", "http.server", String(port), "--bind", "127.0.0.1"], { cwd: loop, stdio: "ignore" });
  children.push(server);
  try {
    for (let i = 0; i < 100; ++i) {
      const up = await new Promise((r) => { const c = net.connect(port, "127.0.0.1", () => { c.end(); r(true); }); c.on("error", () => r(false)); });
      if (up) break;
      await sleep(100);
    }
    const { page, problems } = await openPage(`http://127.0.0.1:${port}/index.html`);
    await recordTitles(page);
    await sleep(2000);
    assert.ok(new Set(await recordedFrames(page)).size >= 3, "the loop plays");
    assert.equal(await page.locator("#frameinfo").textContent().then((t) => /\/4  /.test(t)), true);
    assert.deepEqual(problems, []);
    await page.close();
  } finally {
    server.kill("SIGTERM");
  }
});

test("a refresh adds the newest frame while the page is open", async () => {
  const dir = path.join(tmp, "refresh");
  fs.mkdirSync(dir);
  makeSeries(dir);
  const web = path.join(dir, "loop");
  const child = spawn(SAT, [...commonArgs, "-pp", `web=${web},refresh=1`, ...seriesArgs(dir)], { env: satEnv, stdio: "ignore" });
  children.push(child);
  try {
    for (let i = 0; i < 200 && !(fs.existsSync(path.join(web, "index.json")) && readIndex(web).frames.length === 4); ++i) await sleep(100);
    assert.equal(readIndex(web).poll, 1);
    const { page, problems } = await openPage("file://" + path.join(web, "index.html"));
    // Stopped on the newest frame, the page follows the newest frame.
    await stop(page);
    await page.locator("#slider").fill("3");
    assert.match(await frameInfo(page), /^4\/4  1400Z 23 SEP 05$/);
    const first = readIndex(web).frames[0].file;

    // The 16 UTC file arrives: the program draws it, the page shows it.
    fs.symlinkSync(path.join(DATA, "gini", "ntp_20041206_2154"), path.join(dir, "vis", "04051216_vis.gini"));
    await page.waitForFunction(() => /2154Z  6 DEC 04$/.test(document.getElementById("frameinfo").textContent), null, { timeout: 15000 });
    assert.match(await frameInfo(page), /^4\/4  /);
    const ix = readIndex(web);
    assert.deepEqual(ix.frames.map((f) => f.label), ["1824Z 18 SEP 05", "1745Z 16 JUL 15", "1400Z 23 SEP 05", "2154Z  6 DEC 04"]);
    assert.ok(!fs.existsSync(path.join(web, first)), "the oldest frame's file is gone");
    await sleep(300);
    assert.deepEqual(problems, []);
    await page.close();
  } finally {
    child.kill("SIGTERM");
  }
});
