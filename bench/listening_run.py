#!/usr/bin/python3
"""A listening run: what a listener hears over a long session of mixed formats.

    bench/listening_run.py PROGRAM MINUTES [OUT_DIR] [LOAD_FROM LOAD_TO]

Makes an album of 24 tracks of 40 s in the formats people keep (16 and
24-bit FLAC at 44.1, 48 and 96 kHz, MP3, AAC), three of each format in a row
(gapless joins, then a change of format), each track a tone of its own
frequency. Starts the program on it (as bench/hours_of_use.py does) playing by
the server's own protocol into a private PulseAudio whose pipe sink runs on the
system's clock, read by a process of its own into OUT_DIR/recording.raw
(48 kHz mono, 16-bit). The album plays on repeat; every 30 s the script asks,
through the local API, in turn: a volume change (digital, between 70 and 50),
a seek 8 s ahead, a volume change back. Between minutes LOAD_FROM and LOAD_TO
(by default 10 and 30) `stress-ng --cpu 4` runs beside it.

Then it judges the recording: every stretch of exact silence inside the music
(a hole), each track heard in queue order from its first second to its last
(its length less what a seek passed over), and each volume change heard (its
level step, the time from the ask). Figures go to OUT_DIR/report.txt.
"""

import json
import os
import subprocess
import sys
import tempfile
import time

import numpy as np

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import hours_of_use  # noqa: E402

RATE = 48000          # the sink's
SECONDS = 40          # a track's length
FORMATS = [("flac", 16, 44100), ("flac", 24, 96000), ("mp3", 16, 44100), ("flac", 24, 44100),
           ("aac", 16, 48000), ("flac", 16, 48000), ("flac", 24, 48000), ("flac", 16, 96000)]
PER_FORMAT = 3
TRACKS = len(FORMATS) * PER_FORMAT
EVERY = 30            # seconds between two changes
SEEK_AHEAD = 8


def frequency(k):
    return 300 + 60 * k


def make_album(root):
    folder = os.path.join(root, "Listener", "Mixed formats")
    os.makedirs(folder, exist_ok=True)
    for k in range(TRACKS):
        kind, bits, rate = FORMATS[k // PER_FORMAT]
        wav = os.path.join(root, f"t{k}.wav")
        subprocess.run(["sox", "-n", "-r", str(rate), "-b", str(bits), "-c", "2", wav, "synth", str(SECONDS), "sine",
                        str(frequency(k)), "gain", "-10"], check=True)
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


class Listening(hours_of_use.Session):
    expected_tracks = TRACKS
    settings = {"volumeMode": "digital", "volume": 0.7}

    def sink(self, pulse):
        self.fifo = os.path.join(self.out, "sink.fifo")
        if not os.path.exists(self.fifo):
            os.mkfifo(self.fifo)
        return (f"load-module module-pipe-sink sink_name=listen file={self.fifo} format=s16le rate={RATE} "
                "channels=1 use_system_clock_for_timing=yes\nset-default-sink listen\n")

    def before_program(self, env):
        self.spawn(["python3", "-c", READER, self.fifo, os.path.join(self.out, "recording.raw"),
                    os.path.join(self.out, "times.txt")], env, "reader.txt")

    def event(self, kind, **fields):
        with open(os.path.join(self.out, "changes.jsonl"), "a") as f:
            f.write(json.dumps(dict(fields, kind=kind, t=time.monotonic())) + "\n")

    def listen(self, minutes, load):
        albums = (self.api("GET", "/v1/albums") or {}).get("albums", [])
        if not albums:
            return self.note("no album")
        self.api("POST", "/v1/control", {"action": "repeat", "mode": "all"})
        self.api("POST", "/v1/volume", {"level": 70})
        self.event("play")
        self.api("POST", "/v1/play", {"album_id": albums[0]["id"]})
        start, turn, stress = time.time(), 0, None
        statuses = open(os.path.join(self.out, "status.jsonl"), "w")
        next_change = start + EVERY
        while time.time() - start < minutes * 60 and self.app.poll() is None:
            elapsed = (time.time() - start) / 60
            if stress is None and load[0] <= elapsed < load[1]:
                stress = subprocess.Popen(["stress-ng", "--cpu", "4", "--quiet"])
                self.note("load on")
            if stress is not None and elapsed >= load[1]:
                stress.terminate()
                stress.wait()
                stress = None
                self.note("load off")
            st = self.api("GET", "/v1/status", quiet=True) or {}
            statuses.write(json.dumps({"t": time.monotonic(), "status": st}) + "\n")
            if time.time() >= next_change:
                next_change += EVERY
                kind = ["volume down", "seek", "volume up"][turn % 3]
                turn += 1
                if kind == "seek":
                    position = float(st.get("position") or 0)
                    if position + SEEK_AHEAD < SECONDS - 5:
                        self.event("seek", at=position, to=position + SEEK_AHEAD, track=st.get("title"))
                        self.api("POST", "/v1/control", {"action": "seek", "position": position + SEEK_AHEAD})
                else:
                    level = 50 if kind == "volume down" else 70
                    self.event("volume", level=level, track=st.get("title"))
                    self.api("POST", "/v1/volume", {"level": level, "confirm": True})
                self.note(kind)
            time.sleep(0.5)
        if stress is not None:
            stress.terminate()
            stress.wait()
        self.event("end")
        self.note("end" if self.app.poll() is None else f"the program ended ({self.app.returncode})")


def clock(out):
    """Monotonic seconds to recording sample: the earliest placing of each read (the sink's clock)."""
    pairs = np.loadtxt(os.path.join(out, "times.txt"), dtype=np.int64).reshape(-1, 2)
    origin = np.min(pairs[:, 0] / 1e9 - (pairs[:, 1] // 2) / RATE)
    return lambda t: (t - origin) * RATE


def judge(out):
    pcm = np.fromfile(os.path.join(out, "recording.raw"), dtype=np.int16)
    at = clock(out)
    events = [json.loads(line) for line in open(os.path.join(out, "changes.jsonl"))]
    block = RATE // 100  # 10 ms
    n = len(pcm) // block
    frames = pcm[:n * block].astype(np.float64).reshape(n, block)
    rms = np.sqrt(np.mean(frames ** 2, axis=1))
    silent = np.all(pcm[:n * block].reshape(n, block) == 0, axis=1)
    # The tone of each 100 ms, by zero crossings (5 Hz apart).
    tenths = n // 10
    signs = np.signbit(pcm[:tenths * block * 10].reshape(tenths, block * 10))
    tone = np.sum(signs[:, 1:] != signs[:, :-1], axis=1) * 5.0
    quiet = np.all(silent[:tenths * 10].reshape(tenths, 10), axis=1)
    first = int(np.argmax(~silent))
    last = n - int(np.argmax(~silent[::-1])) - 1
    report = []
    # Holes: silence between the first sound and the last.
    holes, run = [], 0
    for i in range(first, last + 1):
        if silent[i]:
            run += 1
        elif run:
            holes.append((i - run, run))
            run = 0
    # Tracks heard: runs of one tone.
    def track_of(f):
        k = int(round((f - 300) / 60))
        return k if 0 <= k < TRACKS and abs(f - frequency(k)) < 25 else None
    end = min(last // 10 + 1, tenths)
    heard, current, since = [], None, first // 10
    for i in range(first // 10, end):
        k = None if quiet[i] else track_of(tone[i])
        if k is None:
            continue
        if k != current:
            if current is not None:
                heard.append((current, since, i))
            current, since = k, i
    if current is not None:
        heard.append((current, since, end))
    # A run shorter than a second is a boundary's crossing: merged away.
    merged = []
    for k, a, b in heard:
        if merged and (merged[-1][0] == k or b - a < 10):
            if merged[-1][0] == k:
                merged[-1] = (k, merged[-1][1], b)
            continue
        merged.append((k, a, b))
    seeks = [e for e in events if e["kind"] == "seek"]
    order_faults, short = 0, []
    for j, (k, a, b) in enumerate(merged):
        if j and k != (merged[j - 1][0] + 1) % TRACKS:
            order_faults += 1
        skipped = sum(e["to"] - e["at"] for e in seeks if a / 10 <= at(e["t"]) / RATE <= b / 10)
        length = (b - a) / 10
        want = SECONDS - skipped
        if 0 < j < len(merged) - 1 and abs(length - want) > 0.3:
            short.append((k + 1, round(length, 2), round(want, 2)))
    # Volume changes heard: the first 10 ms whose level steps from the one before the ask.
    latencies = []
    for e in events:
        if e["kind"] != "volume":
            continue
        i = int(at(e["t"]) // block)
        if i <= 5 or i + 50 >= n:
            continue
        before = np.median(rms[i - 5:i])
        for d in range(0, 50):
            if abs(20 * np.log10(max(rms[i + d], 1) / max(before, 1))) > 1.5:
                latencies.append(d * 10)
                break
        else:
            latencies.append(None)
    # A silence where a track begins is a join (a change of format opens the stream afresh); any other a hole.
    starts = [(a * 10, FORMATS[k // PER_FORMAT] != FORMATS[(k - 1) % TRACKS // PER_FORMAT]) for k, a, _ in merged]
    def join(i):
        return next((change for start, change in starts if abs(i - start) <= 50), None)
    joins = [(i, r, join(i)) for i, r in holes if join(i) is not None]
    holes = [(i, r) for i, r in holes if join(i) is None]
    total_hole = sum(r for _, r in holes) * 10
    report.append(f"recording {n / 100 / 60:.1f} min, sound from {first / 100:.1f} s to {last / 100:.1f} s")
    report.append(f"holes: {len(holes)}, {total_hole} ms in all; at (s, ms): "
                  + ", ".join(f"{i / 100:.2f}/{r * 10}" for i, r in holes[:40]))
    report.append(f"silences where a track begins: {len(joins)} at a change of format (ms: "
                  + ", ".join(str(r * 10) for _, r, c in joins if c) + "), "
                  + f"{sum(1 for _, _, c in joins if not c)} at a gapless join (ms: "
                  + ", ".join(str(r * 10) for _, r, c in joins if not c) + ")")
    report.append(f"tracks heard: {len(merged)}; out of queue order: {order_faults}; "
                  f"not heard to their last second (track, heard s, wanted s): {short}")
    got = [x for x in latencies if x is not None]
    report.append(f"volume changes: {len(latencies)}, heard {len(got)}; from the ask to the step (ms): "
                  f"median {int(np.median(got)) if got else '-'}, worst {max(got) if got else '-'}; "
                  f"never heard: {len(latencies) - len(got)}")
    report.append(f"seeks: {len(seeks)}")
    text = "\n".join(report)
    with open(os.path.join(out, "report.txt"), "w") as f:
        f.write(text + "\n")
    return text


def main():
    if len(sys.argv) < 3:
        sys.exit(__doc__)
    program, minutes = os.path.abspath(sys.argv[1]), float(sys.argv[2])
    out = sys.argv[3] if len(sys.argv) > 3 else tempfile.mkdtemp(prefix="listening-")
    load = (float(sys.argv[4]), float(sys.argv[5])) if len(sys.argv) > 5 else (10.0, 30.0)
    os.makedirs(out, exist_ok=True)
    if minutes > 0:
        music = os.path.join(out, "music")
        if not os.path.isdir(music):
            make_album(music)
        hours_of_use.sampled(Listening(program, out), music, out, lambda session: session.listen(minutes, load))
    print(judge(out))
    print(f"in {out}")


if __name__ == "__main__":
    main()
