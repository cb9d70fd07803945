#!/usr/bin/python3
"""Hours of use: the program's memory over a long scripted session.

    bench/hours_of_use.py PROGRAM MINUTES [OUT_DIR]

Makes a library of 30 albums of ten 25 s tracks with covers of the sizes
people have (2000-2900 px folder JPEGs, 1000-1450 px embedded JPEGs beside a
1600 px folder PNG, 1200 px embedded PNGs), starts the program on it under
Xvfb and openbox, playing into a private PulseAudio's null sink, and every
250 s: plays the next album through the local API, browses pages (clicks,
wheel, a search), opens and closes the full player, the tower, the
now-playing window and the manual, and every second time closes the main
window from the full player and brings it back (Ctrl+1); the API's status is
asked every 5 s. Every 30 s it writes the process's RSS, anonymous memory,
the main heap's resident size, threads, file descriptors and CPU seconds to rss.csv, and
what it did to events.log, both in OUT_DIR (by default a new folder in /tmp).
"""

import json
import os
import subprocess
import sys
import tempfile
import threading
import time
import urllib.request

ALBUMS, TRACKS, SECONDS = 30, 10, 25
CYCLE = 250  # one album's length


def make_library(root):
    def album(a):
        artist, title = f"Artist {a % 10}", f"Album {a}"
        folder = os.path.join(root, artist, title)
        os.makedirs(folder, exist_ok=True)
        for t in range(1, TRACKS + 1):
            path = os.path.join(folder, f"{t:02d} Track {t}.flac")
            freq = 200 + a * 13 + t * 29
            subprocess.run(["sox", "-n", "-r", "44100", "-b", "16", "-c", "2", path, "synth", str(SECONDS), "sine",
                            str(freq), "sine", str(freq * 3 // 2), "tremolo", "0.5", "40", "gain", "-12"], check=True)
            subprocess.run(["metaflac", f"--set-tag=ARTIST={artist}", f"--set-tag=ALBUMARTIST={artist}",
                            f"--set-tag=ALBUM={title}", f"--set-tag=TITLE=Song {a}-{t}", f"--set-tag=TRACKNUMBER={t}",
                            f"--set-tag=DATE={1970 + a}", f"--set-tag=GENRE=Genre {a % 6}", path], check=True)

        def picture(size, seed, path, colours=4):
            subprocess.run(["ffmpeg", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                            f"gradients=s={size}x{size}:seed={seed}:n={colours}", "-frames:v", "1", "-q:v", "3", path],
                           check=True)

        def embed(path):
            for name in os.listdir(folder):
                if name.endswith(".flac"):
                    subprocess.run(["metaflac", f"--import-picture-from=3||||{path}", os.path.join(folder, name)],
                                   check=True)
            os.remove(path)

        if a < 10:
            picture(2000 + a * 100, a, os.path.join(folder, "cover.jpg"), 6)
        elif a < 20:
            picture(1000 + (a - 10) * 50, a, os.path.join(root, f"embedded{a}.jpg"))
            picture(1600, a + 100, os.path.join(folder, "folder.png"))
            embed(os.path.join(root, f"embedded{a}.jpg"))
        else:
            picture(1200, a, os.path.join(root, f"embedded{a}.png"), 3)
            embed(os.path.join(root, f"embedded{a}.png"))

    threads = []
    for a in range(ALBUMS):
        threads.append(threading.Thread(target=album, args=(a,)))
        threads[-1].start()
        if len(threads) >= 4:
            threads.pop(0).join()
    for t in threads:
        t.join()


class Session:
    # What a session of another kind changes (bench/listening_run.py).
    expected_tracks = ALBUMS * TRACKS
    settings = {}

    def sink(self, pulse):
        return "load-module module-null-sink sink_name=hours\n"

    def before_program(self, env):
        pass

    def program_env(self, env):
        """The program's environment."""
        return env

    def default_pcm(self, server):
        """The body of ALSA's default PCM: the server's plugin, which the program plays by the server's protocol."""
        return f"type pulse\n  {server}"

    def __init__(self, program, out):
        self.out, self.program = out, program
        self.home = os.path.join(out, "home")
        self.log = open(os.path.join(out, "events.log"), "a")
        self.children = []
        self.display = next(f":{n}" for n in range(150, 250) if not os.path.exists(f"/tmp/.X{n}-lock"))
        self.last_poll = 0

    def note(self, text):
        self.log.write(f"{time.strftime('%H:%M:%S', time.gmtime())} {text}\n")
        self.log.flush()

    def spawn(self, argv, env, log):
        p = subprocess.Popen(argv, env=env, stdin=subprocess.DEVNULL, stdout=open(os.path.join(self.out, log), "w"),
                             stderr=subprocess.STDOUT)
        self.children.append(p)
        return p

    def start(self, music):
        pulse = os.path.join(self.out, "pulse")
        for d in (pulse, os.path.join(self.home, "run"), os.path.join(self.home, ".config/Quavel"),
                  os.path.join(self.home, ".local/share/Quavel")):
            os.makedirs(d, mode=0o700, exist_ok=True)
        base = {"PATH": "/usr/bin:/bin", "HOME": self.out}
        self.spawn(["Xvfb", self.display, "-nolisten", "tcp", "-screen", "0", "1366x768x24"], base, "xvfb.txt")
        time.sleep(1.5)
        self.spawn(["openbox"], dict(base, DISPLAY=self.display), "openbox.txt")
        with open(os.path.join(pulse, "server.pa"), "w") as f:
            f.write(f"load-module module-native-protocol-unix auth-anonymous=1 socket={pulse}/native\n"
                    + self.sink(pulse))
        self.spawn(["pulseaudio", "-n", "-F", os.path.join(pulse, "server.pa"), "--daemonize=no",
                    "--exit-idle-time=-1", "--disallow-exit=1", "--log-level=error"],
                   dict(base, XDG_RUNTIME_DIR=pulse), "pulse.txt")
        time.sleep(1.5)
        self.before_program(base)
        server = f'server "unix:{pulse}/native"'
        with open(os.path.join(self.home, ".asoundrc"), "w") as f:
            f.write(f"pcm.!default {{\n  {self.default_pcm(server)}\n}}\nctl.!default {{\n  type pulse\n  {server}\n}}\n")
        with open(os.path.join(self.home, ".config/Quavel/settings.json"), "w") as f:
            json.dump(self.settings, f)
        subprocess.run(["sqlite3", os.path.join(self.home, ".local/share/Quavel/library.sqlite"),
                        "CREATE TABLE IF NOT EXISTS folders(path TEXT PRIMARY KEY); "
                        f"INSERT OR IGNORE INTO folders VALUES('{music}');"], check=True)
        env = {"HOME": self.home, "XDG_CONFIG_HOME": self.home + "/.config",
               "XDG_DATA_HOME": self.home + "/.local/share", "XDG_CACHE_HOME": self.home + "/.cache",
               "XDG_RUNTIME_DIR": self.home + "/run", "PATH": "/usr/bin:/bin", "DISPLAY": self.display,
               "LANG": "C.UTF-8", "PULSE_SERVER": f"unix:{pulse}/native"}
        self.app = self.spawn([self.program], self.program_env(env), "program.txt")
        for _ in range(240):
            library = self.api("GET", "/v1/library", quiet=True)
            if library and library.get("tracks") == self.expected_tracks and not library.get("scanning"):
                return True
            time.sleep(0.5)
        return False

    def stop(self):
        for p in reversed(self.children):
            p.terminate()
            try:
                p.wait(5)
            except subprocess.TimeoutExpired:
                p.kill()

    def api(self, method, target, body=None, quiet=False):
        try:
            with open(os.path.join(self.home, ".local/share/Quavel/api.json")) as f:
                info = json.load(f)
            request = urllib.request.Request(
                f"http://127.0.0.1:{info['port']}{target}", method=method,
                data=json.dumps(body).encode() if body is not None else None,
                headers={"Authorization": f"Bearer {info['token']}", "Content-Type": "application/json"})
            return json.loads(urllib.request.urlopen(request, timeout=5).read() or b"null")
        except Exception as e:  # noqa: BLE001 - a failed call is noted and the session goes on
            if not quiet:
                self.note(f"api {target} failed: {e}")
            return None

    def sh(self, command):
        return subprocess.run(command, shell=True, capture_output=True, text=True,
                              env=dict(os.environ, DISPLAY=self.display)).stdout

    def windows(self):
        return {i: self.sh(f"xdotool getwindowname {i}").strip()
                for i in self.sh(f"xdotool search --onlyvisible --pid {self.app.pid}").split()}

    def main_window(self):
        return next((i for i, name in self.windows().items() if name == "Quavel"), None)

    def wait(self, seconds):
        end = time.time() + seconds
        while time.time() < end:
            if time.time() - self.last_poll >= 5:
                self.api("GET", "/v1/status")
                self.last_poll = time.time()
            time.sleep(min(1, max(0, end - time.time())))

    def keys(self, window, keys):
        self.sh(f"xdotool windowactivate --sync {window}")
        time.sleep(0.3)
        for k in keys.split():
            self.sh(f"xdotool key --clearmodifiers {k}")
            time.sleep(0.25)

    def until(self, test, seconds=10):
        end = time.time() + seconds
        while time.time() < end:
            if test():
                return True
            time.sleep(0.25)
        return False

    def new_window(self, before):
        found = []
        self.until(lambda: found.extend(i for i in self.windows() if i not in before) or found)
        return found[0] if found else None

    def open_close(self, name, opener, stay):
        main = self.main_window()
        if not main:
            return self.note(f"{name}: no main window")
        before = set(self.windows())
        opener(main)
        window = self.new_window(before)
        if not window:
            return self.note(f"{name}: did not open")
        self.note(f"open {name}")
        self.wait(stay)
        self.keys(window, "ctrl+w")
        if not self.until(lambda: window not in self.windows()):
            self.note(f"{name}: still open")
        self.note(f"closed {name}")

    def now_playing(self, main):
        # The View menu by the keyboard: the first title clicked, right to the fourth menu, its fourth entry.
        self.sh(f"xdotool windowactivate --sync {main}")
        time.sleep(0.3)
        self.sh(f"xdotool mousemove --window {main} 20 10 click 1")
        time.sleep(0.6)
        for k in ["Right"] * 3 + ["Down"] * 3 + ["Return"]:
            self.sh(f"xdotool key {k}")
            time.sleep(0.25)

    def browse(self):
        main = self.main_window()
        if not main:
            return
        self.sh(f"xdotool windowactivate --sync {main}")
        # The sidebar's Albums, Artists, Tracks, Recent and 80s, each page wheeled down and up; then Home and a search.
        for x, y in [(146, 152), (143, 178), (142, 204), (144, 350), (133, 402), (146, 152)]:
            self.sh(f"xdotool mousemove {x} {y} click 1")
            self.wait(2)
            self.sh("xdotool mousemove 600 400 click --repeat 12 --delay 60 5")
            self.wait(1)
            self.sh("xdotool click --repeat 6 --delay 60 4")
            self.wait(1)
        self.sh("xdotool mousemove 140 126 click 1")
        self.wait(2)
        self.keys(main, "ctrl+f")
        self.sh("xdotool type --delay 80 'Song 1'")
        self.wait(2)
        self.sh("xdotool key Escape")
        self.note("browsed")

    def reopen_main(self):
        main = self.main_window()
        if not main:
            return
        before = set(self.windows())
        self.keys(main, "ctrl+shift+p")
        full = self.new_window(before)
        if not full:
            return self.note("no full player to reopen the main window from")
        self.keys(main, "ctrl+w")
        self.until(lambda: not self.main_window())
        self.note("closed main")
        self.wait(5)
        self.keys(full, "ctrl+1")
        self.note("reopened main" if self.until(self.main_window, 20) else "main did not reopen")
        self.keys(full, "ctrl+w")
        self.until(lambda: full not in self.windows())

    def run(self, minutes):
        albums = (self.api("GET", "/v1/albums") or {}).get("albums", [])
        start, cycle = time.time(), 0
        while albums and time.time() - start < minutes * 60 and self.app.poll() is None:
            began = time.time()
            album = albums[cycle % len(albums)]
            self.api("POST", "/v1/play", {"album_id": album["id"]})
            self.note(f"cycle {cycle}: {album['title']}")
            self.api("GET", "/v1/albums")
            self.api("GET", "/v1/search?q=Song")
            self.browse()
            self.open_close("full player", lambda m: self.keys(m, "ctrl+shift+p"), 20)
            self.open_close("tower", lambda m: self.keys(m, "ctrl+shift+t"), 15)
            self.open_close("now playing", self.now_playing, 15)
            self.open_close("manual", lambda m: self.keys(m, "F1"), 10)
            if cycle % 2:
                self.reopen_main()
            cycle += 1
            self.wait(max(0, min(CYCLE - (time.time() - began), start + minutes * 60 - time.time())))
        self.note("end" if self.app.poll() is None else f"the program ended ({self.app.returncode})")


def sample(pid, path, every, stop):
    with open(path, "w") as out:
        out.write("minute,rss_mib,anon_mib,heap_mib,threads,fds,load1,cpu_s\n")
        start = time.time()
        while not stop.is_set() and os.path.exists(f"/proc/{pid}"):
            try:
                status = dict(line.split(":", 1) for line in open(f"/proc/{pid}/status"))
                kib = lambda key: int(status[key].split()[0])  # noqa: E731
                heap, in_heap = 0, False
                for line in open(f"/proc/{pid}/smaps"):
                    if "-" in line.split()[0] and not line.split()[0].endswith(":"):
                        in_heap = line.rstrip().endswith("[heap]")
                    elif in_heap and line.startswith("Rss:"):
                        heap += int(line.split()[1])
                fds = len(os.listdir(f"/proc/{pid}/fd"))
                load = open("/proc/loadavg").read().split()[0]
                # User and system time of all its threads (the 14th and 15th fields after the command's name).
                ticks = open(f"/proc/{pid}/stat").read().rsplit(")", 1)[1].split()
                cpu = (int(ticks[11]) + int(ticks[12])) / os.sysconf("SC_CLK_TCK")
                out.write(f"{(time.time() - start) / 60:.1f},{kib('VmRSS') / 1024:.1f},{kib('RssAnon') / 1024:.1f},"
                          f"{heap / 1024:.1f},{kib('Threads')},{fds},{load},{cpu:.2f}\n")
                out.flush()
            except (FileNotFoundError, ProcessLookupError):
                break
            stop.wait(every)


def sampled(session, music, out, work):
    """Starts the session on `music`, runs `work(session)` while its memory is sampled, and stops it."""
    stop = threading.Event()
    try:
        if not session.start(music):
            sys.exit("the program did not start or scan its library")
        sampler = threading.Thread(target=sample, args=(session.app.pid, os.path.join(out, "rss.csv"), 30, stop))
        sampler.start()
        work(session)
    finally:
        stop.set()
        session.stop()


def main():
    if len(sys.argv) < 3:
        sys.exit(__doc__)
    program, minutes = os.path.abspath(sys.argv[1]), float(sys.argv[2])
    out = sys.argv[3] if len(sys.argv) > 3 else tempfile.mkdtemp(prefix="hours-of-use-")
    os.makedirs(out, exist_ok=True)
    music = os.path.join(out, "music")
    if not os.path.isdir(music):
        make_library(music)
    sampled(Session(program, out), music, out, lambda session: session.run(minutes))
    print(open(os.path.join(out, "rss.csv")).read())
    print(f"in {out}")


if __name__ == "__main__":
    main()
