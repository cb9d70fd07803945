// Drives quavel-mcp with the MCP SDK's own client over stdio, against a real
// Quavel in a throw-away HOME with a small generated music folder.
//
// The bridge starts with no Quavel running, so its first call must launch the
// `quavel` beside it. The bridge runs as the first process of its own process
// namespace: Quavel processes of other runs on this machine stay invisible to
// its "is Quavel running" check, and every process it started (Quavel among
// them) ends with it, even when this script fails half-way.
//
// Usage: node mcp_client.mjs <path of quavel-mcp>
import { execFileSync } from "node:child_process";
import { existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { dirname, join } from "node:path";
import assert from "node:assert/strict";

import { Client } from "@modelcontextprotocol/sdk/client/index.js";
import { StdioClientTransport } from "@modelcontextprotocol/sdk/client/stdio.js";

const bridge = process.argv[2];
assert.ok(bridge && existsSync(bridge), `quavel-mcp not found: ${bridge}`);
assert.ok(existsSync(join(dirname(bridge), "quavel")), "quavel is not beside quavel-mcp");

const root = mkdtempSync(join(tmpdir(), "quavel-mcp-sdk-"));
const home = join(root, "home");
const env = { ...process.env };
// No session bus and no display: the app must not publish itself on the
// developer's desktop session.
for (const name of ["DBUS_SESSION_BUS_ADDRESS", "DISPLAY", "WAYLAND_DISPLAY"]) delete env[name];
Object.assign(env, {
  HOME: home,
  XDG_CONFIG_HOME: join(home, ".config"),
  XDG_DATA_HOME: join(home, ".local/share"),
  XDG_CACHE_HOME: join(home, ".cache"),
  XDG_RUNTIME_DIR: join(root, "run"),
  QT_QPA_PLATFORM: "offscreen",
});
for (const dir of [env.XDG_CONFIG_HOME, env.XDG_DATA_HOME, env.XDG_CACHE_HOME])
  mkdirSync(dir, { recursive: true });
mkdirSync(env.XDG_RUNTIME_DIR, { mode: 0o700 });

// Sound goes to a file through ALSA's `file` plugin: no sound card needed.
writeFileSync(join(home, ".asoundrc"),
  `pcm.!default {\n  type file\n  slave.pcm "null"\n  file "${root}/out.raw"\n  format "raw"\n}\n`);

// Three FLAC tracks of one album, long enough that the first is still
// playing while the checks below read the player's state.
const music = join(root, "music", "Orilla");
mkdirSync(music, { recursive: true });
const titles = ["Marea alta", "Faro", "Bajamar"];
titles.forEach((title, i) => {
  const file = join(music, `0${i + 1}.flac`);
  execFileSync("sox", ["-n", "-r", "44100", "-b", "16", "-c", "2", file, "synth", "5", "sine", String(330 + 110 * i)]);
  execFileSync("metaflac", [`--set-tag=TITLE=${title}`, "--set-tag=ARTIST=Lumbre Quieta", "--set-tag=ALBUM=Orilla",
    `--set-tag=TRACKNUMBER=${i + 1}`, file]);
});

// The library keeps its folders in its database; one listed there is scanned
// when the application starts.
const support = join(env.XDG_DATA_HOME, "Quavel");
mkdirSync(support, { recursive: true });
execFileSync("sqlite3", [join(support, "library.sqlite"),
  `CREATE TABLE folders(path TEXT PRIMARY KEY); INSERT INTO folders VALUES('${join(root, "music")}');`]);

const client = new Client({ name: "quavel-sdk-test", version: "1.0.0" });
const transport = new StdioClientTransport({
  command: "unshare",
  args: ["--map-root-user", "--pid", "--fork", "--mount-proc", bridge],
  env,
  stderr: "inherit",
});

// A tool's reply: its JSON text parsed, or the text itself.
async function call(name, args = {}) {
  const result = await client.callTool({ name, arguments: args });
  const text = result.content?.[0]?.text ?? "";
  let body;
  try { body = JSON.parse(text); } catch { body = text; }
  return { isError: result.isError === true, body, text };
}

// Asks again while the library scan has not caught up; the ctest timeout bounds it.
async function until(name, args, done) {
  for (;;) {
    const reply = await call(name, args);
    if (done(reply)) return reply;
    await new Promise((r) => setTimeout(r, 200));
  }
}

// Asks again until done, for at most `seconds`; the last reply when it never was.
async function within(seconds, name, args, done) {
  const end = Date.now() + seconds * 1000;
  for (;;) {
    const reply = await call(name, args);
    if (done(reply) || Date.now() > end) return reply;
    await new Promise((r) => setTimeout(r, 100));
  }
}

// A line on the bridge's standard output that is not a JSON-RPC message (a
// launched Quavel writing into the channel, say) reaches the client as an error.
const channelErrors = [];
client.onerror = (error) => channelErrors.push(String(error));

let failed = false;
try {
  await client.connect(transport);
  assert.equal(client.getServerVersion()?.name, "quavel");

  // No Quavel runs in this HOME: the first call launches it and still answers.
  assert.ok(!existsSync(join(support, "api.json")));
  const first = await call("now_playing");
  assert.equal(first.isError, false, first.text);
  assert.ok(existsSync(join(support, "api.json")), "the launched Quavel published no api.json in the test HOME");

  const { tools } = await client.listTools();
  assert.equal(tools.length, 15);
  for (const name of ["now_playing", "control_playback", "set_volume", "search_library", "play_music"])
    assert.ok(tools.some((t) => t.name === name), `missing tool ${name}`);
  for (const t of tools) assert.equal(t.inputSchema.type, "object", t.name);

  const stats = await until("library_stats", {}, (r) => !r.isError && r.body.tracks === 3 && !r.body.scanning);
  assert.equal(stats.body.albums, 1);

  const found = await call("search_library", { query: "faro" });
  assert.equal(found.isError, false, found.text);
  assert.deepEqual(found.body.tracks.map((t) => t.title), ["Faro"]);
  const byAlbum = await call("search_library", { query: "orilla" });
  assert.equal(byAlbum.body.albums.length, 1);
  const albumId = byAlbum.body.albums[0].album_id ?? byAlbum.body.albums[0].id;
  const album = await call("get_album", { album_id: albumId });
  assert.equal(album.isError, false, album.text);
  const missing = await call("search_library", {});
  assert.equal(missing.isError, true, "a search without query must be an error");

  // Control: the modes set through the bridge show in the player's status.
  assert.equal((await call("control_playback", { action: "shuffle", on: true })).isError, false);
  assert.equal((await call("control_playback", { action: "repeat", mode: "all" })).isError, false);
  const queue = await call("get_queue");
  assert.equal(queue.isError, false, queue.text);
  assert.equal(queue.body.shuffle, true);
  assert.equal(queue.body.repeat, "all");
  const unknown = await call("control_playback", { action: "bailar" });
  assert.equal(unknown.isError, true);
  assert.match(unknown.text, /bailar/);

  // Volume: a small step is taken; a big rise needs confirm.
  const low = await call("set_volume", { level: 30 });
  assert.equal(low.isError, false, low.text);
  const high = await call("set_volume", { level: 90 });
  assert.equal(high.isError, true, "a big rise without confirm must be refused");
  const confirmed = await call("set_volume", { level: 90, confirm: true });
  assert.equal(confirmed.isError, false, confirmed.text);
  const now = await call("now_playing");
  assert.equal(Math.round(now.body.volume), 90, now.text);

  // Play the album: its first track plays, then pauses where it was.
  const played = await call("play_music", { album_id: albumId });
  assert.equal(played.isError, false, played.text);
  assert.equal(played.body.count, 3, played.text);
  assert.equal(played.body.first.title, "Marea alta", played.text);
  // The reply waits, within its bound, until the player reports playback under way.
  assert.equal(played.body.status?.state, "playing", played.text);
  const playing = await within(10, "now_playing", {}, (r) => r.body.state === "playing");
  assert.equal(playing.body.state, "playing", playing.text);
  assert.equal(playing.body.track?.title, "Marea alta", playing.text);
  assert.equal(playing.body.track?.album_id, albumId, playing.text);
  assert.equal(playing.body.queue_index, 0, playing.text);
  assert.equal(playing.body.queue_length, 3, playing.text);
  assert.ok(playing.body.position < 5, playing.text);

  const paused = await call("control_playback", { action: "pause" });
  assert.equal(paused.isError, false, paused.text);
  const still = await within(10, "now_playing", {}, (r) => r.body.state === "paused");
  assert.equal(still.body.state, "paused", still.text);
  assert.equal(still.body.track?.title, "Marea alta", still.text);
  const later = await within(1, "now_playing", {}, () => false);
  assert.equal(later.body.state, "paused", later.text);
  assert.equal(later.body.position, still.body.position, "the position moves while paused");

  const stopped = await call("control_playback", { action: "stop" });
  assert.equal(stopped.isError, false, stopped.text);
  const ended = await within(10, "now_playing", {}, (r) => r.body.state === "stopped");
  assert.equal(ended.body.state, "stopped", ended.text);

  assert.deepEqual(channelErrors, [], "the MCP channel carried something other than JSON-RPC");
  console.log("quavel-mcp: all SDK client checks passed");
} catch (error) {
  failed = true;
  console.error(error);
} finally {
  // Closing the bridge ends its namespace, and with it the Quavel it started.
  await client.close().catch(() => {});
  rmSync(root, { recursive: true, force: true, maxRetries: 5 });
}
process.exit(failed ? 1 : 0);
