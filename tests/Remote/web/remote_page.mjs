// The phone remote's page in Debian's headless Chromium, as a phone would
// use it against a running Quavel: pair with the code, see the playing
// track, pause (the page then leaves the clock and the slider alone), raise the volume through its confirmation, search and play
// an album; then the page of an English browser.
//
// node remote_page.mjs <base URL> <code file> <playing title> <screenshot folder>
// Exits 0 when every step held; otherwise prints the step that failed.

import { chromium } from "playwright-core";
import { readFileSync, mkdirSync } from "node:fs";

const [base, codeFile, playingTitle, shots] = process.argv.slice(2);
mkdirSync(shots, { recursive: true });

const iPhone = {
  viewport: { width: 390, height: 844 },
  deviceScaleFactor: 3,
  isMobile: true,
  hasTouch: true,
  userAgent:
    "Mozilla/5.0 (iPhone; CPU iPhone OS 17_0 like Mac OS X) AppleWebKit/605.1.15 (KHTML, like Gecko) Version/17.0 Mobile/15E148 Safari/604.1",
};

let step = "start";
const browser = await chromium.launch({
  executablePath: "/usr/bin/chromium",
  args: ["--no-sandbox", "--disable-gpu", "--disable-dev-shm-usage"],
});
try {
  const context = await browser.newContext({ ...iPhone, locale: "es-ES" });
  const page = await context.newPage();
  const pageErrors = [];
  page.on("pageerror", (e) => pageErrors.push(String(e)));
  const dialogs = [];
  page.on("dialog", async (d) => {
    dialogs.push(d.message());
    await d.accept();
  });
  // The player's status, as the paired page itself may ask it.
  const status = () => page.evaluate(() => fetch("/api/v1/status", { credentials: "same-origin" }).then((r) => r.json()));
  const waitFor = async (what, test, timeout = 15000) => {
    step = what;
    const end = Date.now() + timeout;
    for (;;) {
      const value = await test();
      if (value) return value;
      if (Date.now() > end) throw new Error("timed out");
      await page.waitForTimeout(100);
    }
  };

  step = "open the page";
  await page.goto(base + "/", { waitUntil: "domcontentloaded" });
  await page.locator("#pair").waitFor({ state: "visible" });
  if ((await page.inputValue("#name")) !== "iPhone") throw new Error("the name field is not preset to iPhone");
  await page.screenshot({ path: shots + "/remote-pair.png" });

  step = "a wrong length is refused without a request";
  await page.fill("#code", "12 34");
  await page.click("#pairBtn");
  if ((await page.textContent("#pairErr")) !== "Son 6 cifras.") throw new Error("no 'Son 6 cifras.'");

  step = "pair with the code (the sixth digit submits)";
  const code = readFileSync(codeFile, "utf8").trim();
  await page.fill("#code", "");
  await page.type("#code", code.slice(0, 3) + " " + code.slice(3));
  await page.locator("#pair").waitFor({ state: "hidden" });

  await waitFor("see the playing track", async () => (await page.textContent("#title")) === playingTitle);
  await waitFor("the pause symbol while playing", async () =>
    (await page.innerHTML("#playIcon")).includes("M6 5h4v14H6z"));
  await page.waitForTimeout(1200);
  const elapsed = await page.textContent("#elapsed");
  if (elapsed === "0:00") throw new Error("the clock does not run while playing");
  await page.screenshot({ path: shots + "/remote-playing.png" });

  step = "pause";
  await page.click("#play");
  await waitFor("the player pauses", async () => (await status()).state === "paused");
  await waitFor("the page shows the play symbol", async () =>
    (await page.innerHTML("#playIcon")).includes("M8 5v14l11-7z"));

  step = "paused, the clock and the slider are left alone";
  await page.waitForTimeout(300);
  const writes = await page.evaluate(
    () =>
      new Promise((resolve) => {
        let changes = 0, frames = 0;
        const seen = new MutationObserver((list) => (changes += list.length));
        seen.observe(document.getElementById("elapsed"), { childList: true, characterData: true, subtree: true });
        seen.observe(document.getElementById("pos"), { attributes: true });
        const counted = window.requestAnimationFrame.bind(window);
        window.requestAnimationFrame = (f) => {
          frames += 1;
          return counted(f);
        };
        setTimeout(() => {
          seen.disconnect();
          window.requestAnimationFrame = counted;
          resolve({ changes, frames });
        }, 1000);
      })
  );
  if (writes.changes !== 0 || writes.frames !== 0)
    throw new Error("while paused the page wrote the clock or slider " + writes.changes + " times and asked for " +
      writes.frames + " frames in 1 s");

  step = "volume with confirmation";
  await page.evaluate(() =>
    fetch("/api/v1/volume", { method: "POST", credentials: "same-origin", headers: { "Content-Type": "application/json" },
      body: JSON.stringify({ level: 20, confirm: true }) }));
  await waitFor("the slider follows the volume", async () => (await page.inputValue("#vol")) === "20");
  const fixed = await page.isDisabled("#vol");
  if (fixed) throw new Error("the volume is fixed on this output; the confirmation cannot be shown");
  await page.evaluate(() => {
    const v = document.getElementById("vol");
    v.value = "90";
    v.dispatchEvent(new Event("input"));
    v.dispatchEvent(new Event("change"));
  });
  await waitFor("the volume rises after the confirmation", async () => Math.round((await status()).volume) === 90);
  if (dialogs.length !== 1 || !dialogs[0].includes("¿Subir de todas formas?") || dialogs[0].includes("confirm=true"))
    throw new Error("unexpected confirmation: " + JSON.stringify(dialogs));

  step = "search and play an album";
  await page.click("#tabs button[data-tab=lib]");
  await page.locator("#results .card").first().waitFor();
  await page.fill("#search", "señales");
  await page.locator("#results .section").first().waitFor();
  await page.screenshot({ path: shots + "/remote-search.png" });
  await page.locator("#results .card", { hasText: "Señales" }).first().click();
  await page.locator("#sheet.open .buttons button").first().waitFor();
  await page.waitForTimeout(400);
  await page.screenshot({ path: shots + "/remote-album.png" });
  await page.locator("#sheet .buttons button").first().click();
  await waitFor("the album plays", async () => {
    const s = await status();
    return s.state === "playing" && s.track && s.track.album === "Señales";
  });
  await waitFor("the toast names the album", async () => (await page.textContent("#toast")) === "Reproduciendo Señales");
  await page.click("#tabs button[data-tab=np]");
  await waitFor("now playing shows the new album", async () => (await page.textContent("#album")).startsWith("Señales"));
  await page.screenshot({ path: shots + "/remote-album-playing.png" });

  step = "the queue lists the album";
  await page.click("#tabs button[data-tab=queue]");
  await page.locator("#qlist .row.current").waitFor();
  await page.screenshot({ path: shots + "/remote-queue.png" });

  if (pageErrors.length) throw new Error("script errors: " + pageErrors.join("; "));
  await context.close();

  step = "an English browser";
  const en = await browser.newContext({ ...iPhone, locale: "en-US" });
  const enPage = await en.newPage();
  await enPage.goto(base + "/", { waitUntil: "domcontentloaded" });
  await enPage.locator("#pair").waitFor({ state: "visible" });
  const texts = await enPage.evaluate(() => ({
    lang: document.documentElement.lang,
    button: document.getElementById("pairBtn").textContent,
    name: document.getElementById("name").placeholder,
    tab: document.querySelector("#tabs button[data-tab=lib] span").textContent,
    fav: document.getElementById("fav").getAttribute("aria-label"),
  }));
  await enPage.screenshot({ path: shots + "/remote-pair-en.png" });
  const expected = { lang: "en", button: "Pair", name: "Name of this device", tab: "Library", fav: "Favorite" };
  if (JSON.stringify(texts) !== JSON.stringify(expected)) throw new Error("English page: " + JSON.stringify(texts));
  await en.close();
  console.log("remote page: every step held");
} catch (e) {
  console.error("remote page: failed at '" + step + "': " + e.message);
  process.exitCode = 1;
} finally {
  await browser.close();
}
