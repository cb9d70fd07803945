#!/usr/bin/python3
"""A listening run: what a listener hears over a long session of mixed formats.

    bench/listening_run.py PROGRAM MINUTES [--out DIR] [--routes protocol,plug]
                           [--load-from 10] [--load-to 50] [--build-source REPO] [--stress] [--every 30]
                           [--sink pipe|null]

Makes an album of 33 tracks of 40 s in the formats people keep (FLAC of 16,
24 and 32 bits at 44.1, 96 and 192 kHz, MP3, AAC), three of each format in a
row (gapless joins, then a change of format). Each track is a sine gliding
linearly from 300 + 100 k Hz to 40 Hz above it, k its place: what is heard in
any 10 ms tells the track and the position in it to a few hundredths of a
second, so a seek, a lost or repeated stretch, and a track not heard to its
end show as they are.

For each route asked, a program of its own (its own home, config, data, API
port, display) plays the album on repeat into a private PulseAudio of its own,
whose pipe sink runs on the system's clock and is read by a process of its
own into DIR/ROUTE/recording.raw (48 kHz mono, 16-bit). With --sink null the
server's sink is a null sink of that format instead, which renders ahead in
blocks and takes back what is written over it (as a desktop's sound card
under a timer-scheduled server does); parec records its monitor, at parec's
own latency, into the same reader. The monitor passes what the sink rendered
at no fixed distance from when it plays it, so there each ask is placed where
the recording plays the track and position the program showed at the ask,
and a change's time from the ask is approximate; holes, order, tracks heard
to their end and silences are judged as on the pipe sink. Two things there
are the null sink's and its monitor's, not a listener's, and the report says
so. A new stream's join (a change of format's reopen; through ALSA's plug a
seek, a pause and Play too, whose plugin connects its stream anew): with no
stream on it the sink renders its idle latency ahead, and when the new
stream joins it takes back only that stream's latency of it (a card's ALSA
sink takes back all it can when its latency drops); silences across a join,
which the server's list of streams at each status tells, are counted less
that share, by the server's own latencies. The place a resume plays from:
the monitor already passed on what the sink rendered ahead of a held stream
when the sink takes it back, and loses what it renders again of it after
Play, while the server plays on from the frame it took back. The routes: the
server's own protocol (ALSA's default is the server's plugin: the desktop's
default output), and ALSA's plug (ALSA's default is a plug over the server's
plugin: the program plays through ALSA). Both routes run at the same time.

Every EVERY seconds each program is asked, through the local API, in turn: a
volume change (digital, 70 to 50), a seek (8 s ahead, or 12 s back near a
track's end), the volume back, a pause of 2 s and play. The API and its MCP
bridge make no other change while playing (no DSP preset, tower EQ or
ReplayGain). From minute LOAD_FROM to LOAD_TO a real parallel build runs
beside it: a clean copy of REPO (by default this checkout's HEAD) configured
afresh and built by `ninja -j8` without the compiler cache, cleaned and built
again until the load ends (with --stress, `stress-ng --cpu 4` too).

Then it judges each recording: every stretch of silence inside the music
(asked: a pause, a seek's jump, a change of format's reopen; else a hole),
each track heard in queue order to its last second, every change heard and
its time from the ask, the program's RSS at start and end. Figures go to
DIR/ROUTE/report.txt. With MINUTES 0 it judges what DIR holds.
"""

import argparse
import bisect
import json
import os
import signal
import subprocess
import sys
import tempfile
import threading
import time

import numpy as np

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import hours_of_use  # noqa: E402

RATE = 48000          # the sink's
BLOCK = RATE // 100   # 10 ms: the unit the recording is judged in
HUSH = RATE // 1000   # 1 ms: a run of zeros this long is silence, never a sine's crossing
SECONDS = 40          # a track's length
GLIDE = 40            # Hz a track's sine rises over it: 1 Hz a second
FORMATS = [("flac", 16, 44100), ("flac", 24, 96000), ("flac", 32, 192000), ("mp3", 16, 44100),
           ("flac", 24, 44100), ("flac", 32, 96000), ("aac", 16, 48000), ("flac", 16, 192000),
           ("flac", 32, 44100), ("flac", 16, 96000), ("flac", 24, 192000)]
PER_FORMAT = 3
TRACKS = len(FORMATS) * PER_FORMAT
SEEK_AHEAD, SEEK_BACK = 8, 12
PAUSE = 2.0
ROUTES = ("protocol", "plug")


def base(k):
    return 300 + 100 * k


def format_of(k):
    return FORMATS[k // PER_FORMAT]


def make_album(root):
    folder = os.path.join(root, "Listener", "Mixed formats")
    os.makedirs(folder, exist_ok=True)
    for k in range(TRACKS):
        kind, bits, rate = format_of(k)
        wav = os.path.join(root, f"t{k}.wav")
        subprocess.run(["sox", "-n", "-r", str(rate), "-b", str(bits), "-c", "2", wav, "synth", str(SECONDS), "sine",
                        f"{base(k)}:{base(k) + GLIDE}", "gain", "-10"], check=True)
        tags = {"artist": "Listener", "album_artist": "Listener", "album": "Mixed formats",
                "title": f"Tone {k + 1}", "track": str(k + 1)}
        name = os.path.join(folder, f"{k + 1:02d} Tone {k + 1}")
        if kind == "flac":
            subprocess.run(["flac", "-s", "-f", "-o", name + ".flac", wav], check=True)
            subprocess.run(["metaflac"] + [f"--set-tag={'TRACKNUMBER' if key == 'track' else key.upper()}={v}"
                                           for key, v in tags.items()] + [name + ".flac"], check=True)
        else:
            codec, ext = ("libmp3lame", ".mp3") if kind == "mp3" else ("aac", ".m4a")
            meta = sum((["-metadata", f"{key}={v}"] for key, v in tags.items()), [])
            subprocess.run(["ffmpeg", "-v", "error", "-y", "-i", wav, "-c:a", codec, "-b:a", "256k"] + meta +
                           [name + ext], check=True)
        os.remove(wav)


READER = r"""
import fcntl, os, sys, time
fifo, data, times = sys.argv[1:4]
fd = os.open(fifo, os.O_RDONLY)
fcntl.fcntl(fd, 1031, 1 << 20)  # F_SETPIPE_SZ
with open(data, "wb") as out, open(times, "w") as log:
    offset = 0
    while True:
        block = os.read(fd, 1 << 16)
        if not block:
            break
        log.write(f"{time.clock_gettime_ns(time.CLOCK_MONOTONIC)} {offset}\n")
        out.write(block)
        offset += len(block)
"""


def record(path, kind, **fields):
    with open(path, "a") as f:
        f.write(json.dumps(dict(fields, kind=kind, t=time.monotonic())) + "\n")


class Listening(hours_of_use.Session):
    expected_tracks = TRACKS
    settings = {"volumeMode": "digital", "volume": 0.7}

    def __init__(self, program, out, route, taken, sink="pipe"):
        super().__init__(program, out)
        self.route, self.kind = route, sink
        self.display = next(f":{n}" for n in range(150, 250)
                            if not os.path.exists(f"/tmp/.X{n}-lock") and f":{n}" not in taken)

    def sink(self, pulse):
        self.fifo = os.path.join(self.out, "sink.fifo")
        if not os.path.exists(self.fifo):
            os.mkfifo(self.fifo)
        if self.kind == "null":
            module = f"module-null-sink sink_name=listen format=s16le rate={RATE} channels=1"
        else:
            module = (f"module-pipe-sink sink_name=listen file={self.fifo} format=s16le rate={RATE} channels=1 "
                      "use_system_clock_for_timing=yes")
        return f"load-module {module}\nset-default-sink listen\n"

    def default_pcm(self, server):
        if self.route == "plug":
            return f"type plug\n  slave.pcm {{ type pulse {server} device \"listen\" }}"
        return super().default_pcm(server)

    def program_env(self, env):
        # ALSA makes the server's plugin its default over the user's own whenever a server is running where
        # libpulse looks: the plug route names its server in its PCM only.
        if self.route == "plug":
            env = {key: value for key, value in env.items() if key != "PULSE_SERVER"}
        return env

    def before_program(self, env):
        self.spawn(["python3", "-c", READER, self.fifo, os.path.join(self.out, "recording.raw"),
                    os.path.join(self.out, "times.txt")], env, "reader.txt")
        if self.kind == "null":
            # At parec's own latency: a reader asking for less would keep the sink from rendering ahead.
            self.spawn(["parec", f"--server=unix:{os.path.join(self.out, 'pulse')}/native", "--device=listen.monitor",
                        "--raw", "--format=s16le", f"--rate={RATE}", "--channels=1", self.fifo], env, "parec.txt")

    def event(self, kind, **fields):
        record(os.path.join(self.out, "changes.jsonl"), kind, **fields)

    def sink_latency(self):
        """The latency the server set its sink to now, in ms (what it renders ahead at most); None if not told."""
        pulse = os.path.join(self.out, "pulse")
        listed = subprocess.run(["pactl", "-s", f"unix:{pulse}/native", "list", "sinks"], capture_output=True,
                                text=True).stdout
        return next((int(line.rsplit("configured", 1)[1].split()[0]) / 1000 for line in listed.splitlines()
                     if "Latency:" in line and "configured" in line), None)

    def inputs(self):
        """The indices of the streams playing into the private server now."""
        pulse = os.path.join(self.out, "pulse")
        listed = subprocess.run(["pactl", "-s", f"unix:{pulse}/native", "list", "short", "sink-inputs"],
                                capture_output=True, text=True).stdout
        return [int(line.split()[0]) for line in listed.splitlines() if line.split()]

    def clients(self):
        """What plays into the private server, by its own account (the route shows in the client's name)."""
        pulse = os.path.join(self.out, "pulse")
        return subprocess.run(["pactl", "-s", f"unix:{pulse}/native", "list", "sink-inputs"], capture_output=True,
                              text=True).stdout

    def listen(self, minutes, every):
        albums = (self.api("GET", "/v1/albums") or {}).get("albums", [])
        if not albums:
            return self.note("no album")
        self.api("POST", "/v1/control", {"action": "repeat", "mode": "all"})
        self.api("POST", "/v1/volume", {"level": 70})
        latencies = {"idle": self.sink_latency()}
        self.event("play")
        self.api("POST", "/v1/play", {"album_id": albums[0]["id"]})
        start, turn = time.time(), 0
        statuses = open(os.path.join(self.out, "status.jsonl"), "w")
        next_change, resume_at, clients_seen = start + every, None, False
        while time.time() - start < minutes * 60 and self.app.poll() is None:
            st = self.api("GET", "/v1/status", quiet=True) or {}
            shown = {"t": time.monotonic(), "status": st}
            if self.kind == "null":
                shown["inputs"] = self.inputs()
            statuses.write(json.dumps(shown) + "\n")
            if not clients_seen and time.time() - start > 5:
                with open(os.path.join(self.out, "clients.txt"), "w") as f:
                    f.write(self.clients())
                latencies["playing"] = self.sink_latency()
                with open(os.path.join(self.out, "sink-latency.json"), "w") as f:
                    json.dump(latencies, f)
                clients_seen = True
            if resume_at is not None and time.time() >= resume_at:
                resume_at = None
                self.event("resume")
                self.api("POST", "/v1/control", {"action": "play"})
                self.note("resume")
            if time.time() >= next_change:
                next_change += every
                kind = ["volume down", "seek", "volume up", "pause"][turn % 4]
                turn += 1
                if kind == "seek":
                    st = self.api("GET", "/v1/status", quiet=True) or {}
                    position = float(st.get("position") or 0)
                    to = position + SEEK_AHEAD if position + SEEK_AHEAD < SECONDS - 6 else position - SEEK_BACK
                    self.event("seek", at=position, to=to, track=(st.get("track") or {}).get("title"))
                    self.api("POST", "/v1/control", {"action": "seek", "position": to})
                elif kind == "pause":
                    self.event("pause")
                    self.api("POST", "/v1/control", {"action": "pause"})
                    resume_at = time.time() + PAUSE
                else:
                    level = 50 if kind == "volume down" else 70
                    self.event("volume", level=level, track=(st.get("track") or {}).get("title"))
                    self.api("POST", "/v1/volume", {"level": level, "confirm": True})
                self.note(kind)
            time.sleep(0.25 if resume_at is not None else 0.5)
        self.event("end")
        self.note("end" if self.app.poll() is None else f"the program ended ({self.app.returncode})")


class BuildLoad:
    """A parallel build: a clean copy of a checkout built by ninja -j8 without the compiler cache, over and over."""

    def __init__(self, repo, out, stress):
        self.out, self.stress = out, stress
        self.source = os.path.join(out, "build-load")
        self.build = os.path.join(self.source, "b")
        self.log = os.path.join(out, "load.jsonl")
        self.repo = repo
        self.env = dict(os.environ, CCACHE_DISABLE="1")

    def configure(self):
        if os.path.isfile(os.path.join(self.build, "build.ninja")):
            return
        os.makedirs(self.source, exist_ok=True)
        archive = subprocess.Popen(["git", "-C", self.repo, "archive", "HEAD"], stdout=subprocess.PIPE)
        subprocess.run(["tar", "-x", "-C", self.source], stdin=archive.stdout, check=True)
        archive.wait()
        subprocess.run(["cmake", "-S", self.source, "-B", self.build, "-G", "Ninja", "-DCMAKE_BUILD_TYPE=RelWithDebInfo"],
                       env=self.env, check=True, stdout=open(os.path.join(self.out, "load-configure.txt"), "w"),
                       stderr=subprocess.STDOUT)

    def run(self, begin, end, finished):
        """From monotonic `begin` to `end` (or `finished` set) the build runs, cleaned and started again."""
        self.configure()
        while time.monotonic() < begin and not finished.wait(1):
            pass
        if finished.is_set():
            return
        record(self.log, "load on")
        stress = subprocess.Popen(["stress-ng", "--cpu", "4", "--quiet"]) if self.stress else None
        builds = 0
        with open(os.path.join(self.out, "load-build.txt"), "w") as output:
            while time.monotonic() < end and not finished.is_set():
                subprocess.run(["ninja", "-C", self.build, "-t", "clean"], stdout=output, stderr=subprocess.STDOUT,
                               env=self.env)
                build = subprocess.Popen(["ninja", "-C", self.build, "-j8"], stdout=output, stderr=subprocess.STDOUT,
                                         env=self.env, start_new_session=True)
                while build.poll() is None and time.monotonic() < end and not finished.is_set():
                    finished.wait(1)
                if build.poll() is None:
                    os.killpg(build.pid, signal.SIGTERM)
                    build.wait()
                    break
                builds += 1
                record(self.log, "build done", code=build.returncode)
        if stress is not None:
            stress.terminate()
            stress.wait()
        record(self.log, "load off", builds=builds)


def clock(out):
    """Monotonic seconds to recording sample: the earliest placing of each read (the sink's clock)."""
    pairs = np.loadtxt(os.path.join(out, "times.txt"), dtype=np.int64).reshape(-1, 2)
    origin = np.min(pairs[:, 0] / 1e9 - (pairs[:, 1] // 2) / RATE)
    return lambda t: (t - origin) * RATE


def blocks(pcm):
    """Per 10 ms: all zero, its samples of silence (in a run of zeros of HUSH or longer), its RMS, and its sine's
    frequency (NaN when it holds fewer than three rising crossings)."""
    n = len(pcm) // BLOCK
    whole = pcm[:n * BLOCK].reshape(n, BLOCK)
    silent = np.all(whole == 0, axis=1)
    zero = np.concatenate(([0], (pcm[:n * BLOCK] == 0).astype(np.int8), [0]))
    edge = np.diff(zero)
    begin, end = np.nonzero(edge == 1)[0], np.nonzero(edge == -1)[0]
    long_enough = end - begin >= HUSH
    # Runs of zeros never overlap: a mark of +1 at each long run's start and -1 at its end sums to 1 inside it.
    mark = np.zeros(n * BLOCK + 1, dtype=np.int8)
    mark[begin[long_enough]] = 1
    mark[end[long_enough]] = -1
    hushed = np.cumsum(mark[:-1], dtype=np.int8).reshape(n, BLOCK).sum(axis=1)
    rms = np.sqrt(np.mean(whole.astype(np.float64) ** 2, axis=1))
    x = pcm[:n * BLOCK].astype(np.int32)
    i = np.nonzero((x[:-1] < 0) & (x[1:] >= 0))[0]
    crossings = i + (-x[i]) / (x[i + 1] - x[i])
    edges = np.searchsorted(crossings, np.arange(n + 1) * BLOCK)
    lo, hi = edges[:-1], edges[1:]
    count = hi - lo
    ok = count >= 3
    span = np.where(ok, crossings[np.minimum(hi - 1, len(crossings) - 1)] - crossings[np.minimum(lo, len(crossings) - 1)], 1)
    freq = np.where(ok, (count - 1) / np.maximum(span, 1e-9) * RATE, np.nan)
    return silent, hushed, rms, freq


def places(freq, hushed):
    """Per block the track and the position in it its sine tells, or (-1, NaN). A block partly silent tells none:
    its crossings lie on both sides of the silence."""
    k = np.round((np.nan_to_num(freq, nan=0) - base(0) - GLIDE / 2) / 100).astype(int)
    p = np.nan_to_num(freq, nan=-99) - (base(0) + 100 * k)
    ok = (hushed == 0) & ~np.isnan(freq) & (k >= 0) & (k < TRACKS) & (p > -1) & (p < GLIDE + 1)
    return np.where(ok, k, -1), np.where(ok, p * SECONDS / GLIDE, np.nan)


def stretches(track, position, hushed):
    """Runs of blocks heard as one track playing on: a new run where the track changes, its position jumps, or a
    silence comes between (a hole that loses nothing plays on within a jump's tolerance)."""
    runs, current = [], None
    quiet_to = np.concatenate(([0], np.cumsum(hushed)))

    def goes_on(run, b, k, p):
        return (run is not None and k == run["k"] and abs(p - (run["p1"] + (b - run["b1"]) / 100)) < 0.15
                and quiet_to[b] == quiet_to[run["b1"] + 1])

    for b in np.nonzero(track >= 0)[0]:
        k, p = int(track[b]), float(position[b])
        # A block or two astride a join or a jump read as a place between: they make no run of their own.
        if current is not None and not goes_on(current, b, k, p) and current["b1"] - current["b0"] < 3:
            runs.pop()
            current = runs[-1] if runs else None
        if goes_on(current, b, k, p):
            current["b1"], current["p1"] = int(b), p
            continue
        current = {"k": k, "b0": int(b), "b1": int(b), "p0": p, "p1": p}
        runs.append(current)
    return [r for r in runs if r["b1"] - r["b0"] >= 3]


def mmss(block):
    s = block / 100
    return f"{int(s // 60)}:{s % 60:05.2f}"


def spread(values):
    values = [v for v in values if v is not None]
    if not values:
        return "-"
    return f"median {int(np.median(values))}, worst {int(max(values))} (n {len(values)})"


def placed_by_position(out, events, track, position):
    """Moves each ask to where the recording plays what the program showed then, its track at its position; an ask
    made while it showed none playing (a Play after a pause) moves as the one before it."""
    shown = [json.loads(line) for line in open(os.path.join(out, "status.jsonl"))]
    times = [s["t"] for s in shown]
    shift = 0
    for e in events:
        i = bisect.bisect_right(times, e["t"]) - 1
        st = shown[i]["status"] if i >= 0 else {}
        if st.get("state") == "playing" and st.get("track") and e["t"] - times[i] < 1:
            k, p = st["track"]["track_no"] - 1, float(st.get("position") or 0) + e["t"] - times[i]
            near = np.arange(max(e["b"] - 300, 0), min(e["b"] + 300, len(track)))
            near = near[(track[near] == k) & (np.abs(position[near] - p) < 0.05)]
            if len(near):
                shift = int(near[np.argmin(np.abs(near - e["b"]))]) - e["b"]
        e["b"] += shift


def judge(out, load_log):
    pcm = np.fromfile(os.path.join(out, "recording.raw"), dtype=np.int16)
    at = clock(out)
    events = [json.loads(line) for line in open(os.path.join(out, "changes.jsonl"))]
    for e in events:
        e["b"] = int(at(e["t"]) // BLOCK)
    load = [json.loads(line) for line in open(load_log)] if os.path.exists(load_log) else []
    load_on = next((int(at(e["t"]) // BLOCK) for e in load if e["kind"] == "load on"), None)
    load_off = next((int(at(e["t"]) // BLOCK) for e in load if e["kind"] == "load off"), None)
    builds = sum(1 for e in load if e["kind"] == "build done")
    silent, hushed, rms, freq = blocks(pcm)
    n = len(silent)
    track, position = places(freq, hushed)
    runs = stretches(track, position, hushed)
    null_sink = "module-null-sink" in open(os.path.join(out, "pulse", "server.pa")).read()
    if null_sink:
        placed_by_position(out, events, track, position)
    share, share_told = 0, None
    # A resume plays on from where the pause took the stream; on a null sink the monitor may lose up to what the
    # sink rendered ahead of the held stream.
    resume_slack = 0.15
    if null_sink:
        latency_file = os.path.join(out, "sink-latency.json")
        sink_ms = json.load(open(latency_file)) if os.path.exists(latency_file) else {}
        idle, playing = sink_ms.get("idle"), sink_ms.get("playing")
        if idle is not None and playing is not None:
            share = max(idle - playing, 0)
            resume_slack += playing / 1000
            share_told = (f"the null sink's own share, {share:.0f} ms at most: with no stream on it it renders {idle:.0f} "
                          f"ms ahead (its idle latency, by the server) and, when a new stream joins, takes back "
                          f"{playing:.0f} ms of that (the latency the stream sets), where a card's ALSA sink takes "
                          "back all it can when its latency drops")
    polls = [(s["t"], set(s["inputs"])) for s in map(json.loads, open(os.path.join(out, "status.jsonl")))
             if "inputs" in s]

    def opens_stream(t):
        """A stream the server did not have at `t` joined it within the next 2.5 s (as told at each status)."""
        before = next((i for pt, i in reversed(polls) if pt <= t), set())
        return any(i - before for pt, i in polls if t < pt <= t + 2.5)

    def heard_ms(ms, opened):
        """Silence a listener meets: on a null sink, less the sink's own share where a new stream joined it."""
        return max(ms - share, 0) if opened else ms

    def quiet_ms(b0, b1):
        """Milliseconds of silence in blocks b0 to b1 (not included)."""
        return int(round(np.sum(hushed[max(b0, 0):max(b1, 0)]) * 1000 / RATE))
    first, last = runs[0]["b0"], runs[-1]["b1"]

    pauses = []  # (asked, resumed) in blocks
    for e in events:
        if e["kind"] == "pause":
            resume = next((r for r in events if r["kind"] == "resume" and r["t"] > e["t"]), None)
            pauses.append((e["b"], resume["b"] if resume else n, resume is not None and opens_stream(resume["t"])))
    seeks = [e for e in events if e["kind"] == "seek"]

    def pause_over(b0, b1):
        """The pause whose asked silence (from its ask to a second after its Play) meets blocks b0 to b1."""
        return next(((a, r, opened) for a, r, opened in pauses if a <= b1 and b0 <= r + 100), None)

    def onset(k):
        # A lossy file's first half second reads unevenly as the decoder of any program gives it (the encoder's
        # start on a sine that starts at once): measured places there are not the file's.
        return 0.6 if format_of(k)[0] in ("mp3", "aac") else 0.1

    def seek_before(b):
        return next((e for e in reversed(seeks) if e["b"] - 10 <= b <= e["b"] + 200), None)

    faults, reopens, gapless_holes, holes, jumps, seek_heard, seek_aim, resumed_at = [], [], [], [], [], {}, [], []
    tracks_heard, order_faults, short_end, late_start = 0, 0, [], []
    seek_quiet, seek_quiet_heard, reopens_heard, lossy_onsets = [], [], [], 0
    for a, b in zip(runs, runs[1:]):
        quiet = quiet_ms(a["b1"] + 1, b["b0"])
        where = f"{mmss(a['b1'] + 1)} (track {a['k'] + 1} at {a['p1']:.2f} s)"
        pause = pause_over(a["b1"], b["b0"])
        if pause is not None and pause[1] <= a["b1"]:
            # Heard again after its Play: a silence after that is not the pause's (a reopen at the track's end).
            pause = None
        if pause is not None:
            # Silence past a second after Play was not asked for.
            late = heard_ms(quiet_ms(max(a["b1"] + 1, pause[1] + 100), b["b0"]), pause[2])
            if late:
                holes.append((pause[1] + 100, late, f"{where}, after Play asked at {mmss(pause[1])}"))
        if pause is not None and b["k"] == a["k"] and -0.15 < b["p0"] - a["p1"] < resume_slack:
            resumed_at.append(b["p0"] - a["p1"])
            continue
        if b["k"] == a["k"] and abs(b["p0"] - a["p1"]) < 0.15:
            # Played on from where it stopped: the stream ran dry for a while.
            holes.append((a["b1"] + 1, quiet, where))
            continue
        if b["k"] == a["k"] and a["p1"] < onset(a["k"]):
            lossy_onsets += 1
            continue
        expected_on = a["p1"] + (b["b0"] - a["b1"]) / 100
        if b["k"] == a["k"] and abs(b["p0"] - expected_on) < 0.15:
            # Played on as if heard all along: what came between was not the music.
            faults.append(f"{(b['b0'] - a['b1'] - 1) * 10} ms not the music ({quiet} ms of it silent) at {where}")
            continue
        seek = seek_before(b["b0"])
        if seek is not None and id(seek) not in seek_heard and abs(b["p0"] - seek["to"]) < 1.0:
            seek_heard[id(seek)] = (b["b0"] - seek["b"]) * 10
            seek_aim.append(round(b["p0"] - seek["to"], 2))
            seek_quiet.append(quiet_ms(max(a["b1"] + 1, seek["b"]), b["b0"]))
            seek_quiet_heard.append(heard_ms(seek_quiet[-1], opens_stream(seek["t"])))
            if b["k"] == a["k"]:
                continue
        else:
            seek = None
        if b["k"] == (a["k"] + 1) % TRACKS:
            tracks_heard += 1
            if a["p1"] < SECONDS - 0.1:
                short_end.append(f"track {a['k'] + 1} ends at {a['p1']:.2f} s at {mmss(a['b1'])}")
            if b["p0"] > onset(b["k"]) and seek is None:
                late_start.append(f"track {b['k'] + 1} starts at {b['p0']:.2f} s at {mmss(b['b0'])}")
            if pause is not None:
                resumed_at.append(b["p0"] + SECONDS - a["p1"])
            elif format_of(a["k"]) != format_of(b["k"]):
                reopens.append(quiet)
                reopens_heard.append(heard_ms(quiet, null_sink))
            elif quiet:
                gapless_holes.append((a["b1"] + 1, quiet, where))
            continue
        if b["k"] == a["k"]:
            jumps.append(f"{b['p0'] - expected_on:+.2f} s unasked at {where}")
            continue
        order_faults += 1
        faults.append(f"track {b['k'] + 1} at {b['p0']:.2f} s after track {a['k'] + 1} at {a['p1']:.2f} s, {where}")

    def heard_after(e, test, within=200):
        for d in range(0, within):
            if e["b"] + d < n and test(e["b"] + d):
                return d * 10
        return None

    volumes, volume_at = [], []
    for e in events:
        if e["kind"] != "volume" or e["b"] <= 5 or e["b"] + 200 >= n:
            continue
        before = np.median(rms[e["b"] - 5:e["b"]])
        down = e["level"] < 70
        volumes.append(heard_after(e, lambda b: not silent[b] and (20 * np.log10(max(rms[b], 1) / max(before, 1)))
                                   * (-1 if down else 1) > 1.5))
        volume_at.append(e["b"])
    paused = [heard_after(e, lambda b: silent[b]) for e in events if e["kind"] == "pause"]
    resumed = [heard_after(e, lambda b: not silent[b], 500) for e in events if e["kind"] == "resume"]
    seek_times = [seek_heard.get(id(e)) for e in seeks if e["b"] < last - 200]

    def under_load(b):
        return load_on is not None and load_on <= b <= (load_off if load_off is not None else n)

    clients = open(os.path.join(out, "clients.txt")).read() if os.path.exists(os.path.join(out, "clients.txt")) else ""
    route = ("ALSA's plug" if "ALSA plug-in" in clients else "the server's protocol" if "Quavel" in clients else "?")
    latency = next((line.split(":")[1].strip() for line in clients.splitlines() if "Buffer Latency" in line), "?")
    report = [f"route heard by the server: {route}, its buffer {latency}"]
    if null_sink:
        report.append("sink: a null sink recorded from its monitor, which passes what it rendered at no fixed "
                      "distance from its playing: asks placed where the program's position showed then was heard, "
                      "so times from the ask are as near as that position is to what is heard")
    rss = [line.strip().split(",") for line in open(os.path.join(out, "rss.csv"))][1:]
    report.append(f"recording {n / 100 / 60:.1f} min, music from {mmss(first)} to {mmss(last)}; "
                  f"build load {mmss(load_on) if load_on else '-'} to {mmss(load_off) if load_off else '-'}, "
                  f"{builds} clean builds finished")
    if share_told:
        report.append(f"silences across a new stream's join, after Play and below, are counted less {share_told}")
    report.append(f"holes (silence not asked for): {len(holes)}, {sum(h[1] for h in holes)} ms in all, "
                  f"{sum(1 for h in holes if under_load(h[0]))} under the load; "
                  + "; ".join(f"{ms} ms at {w}" for _, ms, w in holes[:30]))
    report.append(f"silences at a gapless join: {len(gapless_holes)}; "
                  + "; ".join(f"{ms} ms at {w}" for _, ms, w in gapless_holes[:30]))
    reopened = f"reopens at a change of format: {len(reopens)}, silent ms {spread(reopens)}"
    if null_sink:
        reopened += (f" as recorded, {spread(reopens_heard)} less the null sink's own share" if share_told
                     else "; the null sink's latencies were not told by the server")
    report.append(reopened)
    report.append(f"jumps not asked for (frames lost or repeated): {len(jumps)}; " + "; ".join(jumps[:30])
                  + f" (in a lossy track's first half second, not judged: {lossy_onsets})")
    report.append(f"tracks changed: {tracks_heard}, out of queue order {order_faults}; "
                  f"not heard to the last 0.1 s: {len(short_end)} " + "; ".join(short_end[:20])
                  + f"; not heard from the start: {len(late_start)} " + "; ".join(late_start[:20]))
    worst = max(range(len(volumes)), key=lambda i: volumes[i] if volumes[i] is not None else 10 ** 6, default=None)
    report.append(f"volume changes heard: {sum(1 for v in volumes if v is not None)} of {len(volumes)}; "
                  f"ms from the ask: {spread(volumes)}"
                  + (f", the worst asked at {mmss(volume_at[worst])}" if worst is not None else "")
                  + f"; under the load {spread([v for v, b in zip(volumes, volume_at) if under_load(b)])}, "
                  f"without {spread([v for v, b in zip(volumes, volume_at) if not under_load(b)])}")
    report.append(f"seeks heard: {sum(1 for v in seek_times if v is not None)} of {len(seek_times)}; "
                  f"ms from the ask: {spread(seek_times)}; landed from the asked place (s): "
                  f"{min(seek_aim, default=0):+.2f} to {max(seek_aim, default=0):+.2f}; silent ms {spread(seek_quiet)}"
                  + (f" as recorded, {spread(seek_quiet_heard)} less that share where the seek opened a new stream"
                     if share_told else ""))
    report.append(f"pauses: silent after ms {spread(paused)}; never silent {sum(1 for v in paused if v is None)}; "
                  f"plays again after ms {spread(resumed)}; never again {sum(1 for v in resumed if v is None)}; "
                  f"position on resuming less on pausing (s): "
                  f"{min(resumed_at, default=0):+.2f} to {max(resumed_at, default=0):+.2f}"
                  + (" (the monitor's, not judged: it passed on what the sink rendered ahead of a held stream before "
                     "the sink took that back, and loses what it renders again of it after Play)" if null_sink else ""))
    if rss:
        report.append(f"RSS MiB: at start {rss[0][1]} (minute {rss[0][0]}), at end {rss[-1][1]} "
                      f"(minute {rss[-1][0]}), most {max(float(r[1]) for r in rss)}; threads {rss[0][4]} to "
                      f"{rss[-1][4]}, fds {rss[0][5]} to {rss[-1][5]}")
        loads = [float(r[6]) for r in rss]
        report.append(f"machine's load (1 min): median {np.median(loads):.1f}, least {min(loads):.1f}, "
                      f"most {max(loads):.1f}")
        busy = [(100 * (float(b[7]) - float(a[7])) / max(60 * (float(b[0]) - float(a[0])), 1), b[0])
                for a, b in zip(rss, rss[1:]) if len(a) > 7 and len(b) > 7]
        if busy:
            most = max(busy)
            report.append(f"program CPU % of a core per 30 s: median {np.median([c for c, _ in busy]):.0f}, "
                          f"most {most[0]:.0f} (to minute {most[1]})")
    report.append(f"other faults: {len(faults)}; " + "; ".join(faults[:30]))
    text = "\n".join(report)
    with open(os.path.join(out, "report.txt"), "w") as f:
        f.write(text + "\n")
    return text


def main():
    parser = argparse.ArgumentParser(usage=__doc__)
    parser.add_argument("program")
    parser.add_argument("minutes", type=float)
    parser.add_argument("--out")
    parser.add_argument("--routes", default=",".join(ROUTES))
    parser.add_argument("--load-from", type=float, default=10)
    parser.add_argument("--load-to", type=float, default=50)
    parser.add_argument("--build-source", default=os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
    parser.add_argument("--stress", action="store_true")
    parser.add_argument("--every", type=float, default=30)
    parser.add_argument("--sink", choices=("pipe", "null"), default="pipe")
    args = parser.parse_args()
    routes = args.routes.split(",")
    if any(r not in ROUTES for r in routes):
        sys.exit(f"routes: {', '.join(ROUTES)}")
    out = os.path.abspath(args.out or tempfile.mkdtemp(prefix="listening-"))
    os.makedirs(out, exist_ok=True)
    if args.minutes > 0:
        music = os.path.join(out, "music")
        if not os.path.isdir(music):
            make_album(music)
        load = BuildLoad(args.build_source, out, args.stress) if args.load_to > args.load_from else None
        finished = threading.Event()
        begin = time.monotonic()
        loader = None
        if load is not None:
            loader = threading.Thread(target=load.run, args=(begin + args.load_from * 60, begin + args.load_to * 60,
                                                             finished))
            loader.start()
        sessions, taken = [], set()
        for route in routes:
            os.makedirs(os.path.join(out, route), exist_ok=True)
            session = Listening(os.path.abspath(args.program), os.path.join(out, route), route, taken, args.sink)
            taken.add(session.display)
            sessions.append(threading.Thread(target=hours_of_use.sampled, args=(
                session, music, session.out, lambda s: s.listen(args.minutes, args.every))))
            sessions[-1].start()
        for s in sessions:
            s.join()
        finished.set()
        if loader is not None:
            loader.join()
    for route in routes:
        print(f"-- {route}")
        print(judge(os.path.join(out, route), os.path.join(out, "load.jsonl")))
    print(f"in {out}")


if __name__ == "__main__":
    main()
