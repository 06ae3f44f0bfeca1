#!/usr/bin/python3
"""Start-up and "next" against the viewers people use, on a real X server, as ratios.

usage: startup_peers.py ZAPIC_BIN_DIR [ROUNDS]

On a private Xvfb (1920x1080) with openbox, each round starts every viewer once with a picture
(the order rotated each round, so neighbouring runs are compared) and measures from exec to the
picture painted at the screen centre. A paint is seen by sampling a 64x64 box at the centre every
few milliseconds: it looks like a picture when a quarter of its samples are distinct colours with
a real brightness spread, and it is painted when it is within 30/255 of what the centre shows two
seconds later. Then "next": each viewer is started on the first of ten photos, and the time from
the next key to the next photo painted is taken.

Goals: start to paint at most 0.8 x feh's time (4000x3000 and 6000x4000 JPEG, Zapic at 100 % and
fitted); after the next key at most 0.5 x geeqie's. Exit status 1 when a goal is missed.

Environment: ZAPIC_PEERS_DISPLAY, the X display to start (default :87; give another when that
one is taken); ZAPIC_PEERS_PARTS, "start", "next" or both (the default "start,next").
"""
import json, os, shutil, signal, statistics, subprocess, sys, tempfile, time

from Xlib import X, XK, display
from Xlib.ext import xtest

DISPLAY = os.environ.get('ZAPIC_PEERS_DISPLAY', ':87')
PARTS = set(os.environ.get('ZAPIC_PEERS_PARTS', 'start,next').split(','))
BOX, STEP = 64, 4
AFTER = 2.0
WORK = tempfile.mkdtemp(prefix='zapic-peers-')

# Zapic maximised like the others, at 100 % (its default) or fitted; every value present, as a
# run of the program writes them, so that none is reported missing.
SETTINGS = r'''REGEDIT4

[HKEY_LOCAL_MACHINE\SOFTWARE\Holmvarde\Zapic]
"Version"=hex:33,33,33,33,33,33,03,40
"ssauto"=dword:00000000
"sscont"=dword:00000000
"ssfitslides"=dword:00000000
"ssshowpath"=dword:00000000
"ssuseplaylist"=dword:00000000
"ssrndplaylist"=dword:00000000
"usescanner"=dword:00000000
"JPEGprogressive"=dword:00000000
"JPEGgrayscale"=dword:00000000
"JPEGquality"=dword:00000055
"ssdelay"=dword:00000005
"ssplaylist"=""
"zoom"=dword:%08x
"bgcolor"=dword:00000000
"size1"=dword:00000080
"size2"=dword:0000008c
"hideff"=dword:00000001
"LastDir"=""
"wy"=dword:00000000
"wx"=dword:00000000
"ww"=dword:000002ea
"wh"=dword:0000021c
"Maximized"=dword:00000001
'''


def viewers(bin_dir):
    zapic = os.path.join(bin_dir, 'zapic')
    return {
        'zapic': [zapic], 'zapic-fit': [zapic],
        'feh': ['feh'], 'qimgv': ['qimgv'], 'geeqie': ['geeqie'],
    }


NEXT_KEY = {'zapic': 'Right', 'feh': 'Right', 'qimgv': 'Right', 'geeqie': 'space'}


def environment(name):
    root = os.path.join(WORK, 'run', name)
    shutil.rmtree(root, ignore_errors=True)
    for sub in ('home', 'config', 'data', 'cache', 'runtime'):
        os.makedirs(os.path.join(root, sub))
    os.chmod(os.path.join(root, 'runtime'), 0o700)
    if name.startswith('zapic'):
        os.makedirs(os.path.join(root, 'config', 'Holmvarde'))
        with open(os.path.join(root, 'config', 'Holmvarde', 'zapic.reg'), 'w') as f:
            f.write(SETTINGS % (0 if name == 'zapic-fit' else 100))
    return {
        'PATH': '/usr/sbin:/usr/bin:/sbin:/bin', 'DISPLAY': DISPLAY, 'LANG': 'C.UTF-8',
        'HOME': root + '/home', 'XDG_CONFIG_HOME': root + '/config', 'XDG_DATA_HOME': root + '/data',
        'XDG_CACHE_HOME': root + '/cache', 'XDG_RUNTIME_DIR': root + '/runtime',
        'NO_AT_BRIDGE': '1', 'XDG_SESSION_TYPE': 'x11',
    }


class Screen:
    def __init__(self):
        self.d = display.Display(DISPLAY)
        self.root = self.d.screen().root
        self.cx = self.d.screen().width_in_pixels // 2
        self.cy = self.d.screen().height_in_pixels // 2

    def sample(self):
        data = self.root.get_image(self.cx - BOX // 2, self.cy - BOX // 2, BOX, BOX, X.ZPixmap, 0xffffffff).data
        row_bytes = BOX * 4
        out = []
        for row in range(0, BOX, STEP):
            r = data[row * row_bytes:(row + 1) * row_bytes]
            out.extend(zip(r[2::4 * STEP], r[1::4 * STEP], r[0::4 * STEP]))
        return out

    def key(self, name):
        code = self.d.keysym_to_keycode(XK.string_to_keysym(name))
        xtest.fake_input(self.d, X.KeyPress, code)
        self.d.sync()
        pressed = time.monotonic()
        xtest.fake_input(self.d, X.KeyRelease, code)
        self.d.sync()
        return pressed


def picture_like(px):
    lum = [0.299 * r + 0.587 * g + 0.114 * b for r, g, b in px]
    return len(set(px)) >= 0.25 * len(px) and statistics.pstdev(lum) >= 4.0


def difference(a, b):
    return sum(abs(x - y) for p, q in zip(a, b) for x, y in zip(p, q)) / (3 * len(a))


def wait_blank(scr, limit=5.0):
    end = time.monotonic() + limit
    while time.monotonic() < end and len(set(scr.sample())) > 2:
        time.sleep(0.05)


def start(name, command, env, cwd):
    return subprocess.Popen(command, env=env, cwd=cwd, stdout=subprocess.DEVNULL,
                            stderr=subprocess.DEVNULL, start_new_session=True)


def stop(proc):
    try:
        os.killpg(proc.pid, signal.SIGTERM)
        proc.wait(timeout=3)
    except Exception:
        try:
            os.killpg(proc.pid, signal.SIGKILL)
        except Exception:
            pass


def watch(scr, t0, until):
    """Samples the centre until the first picture-like sample plus AFTER seconds (or a time-out);
    returns the series of (seconds since t0, sample)."""
    series, first = [], None
    while True:
        now = time.monotonic() - t0
        px = scr.sample()
        series.append((now, px))
        if first is None and until(px):
            first = now
        if (first is not None and now > first + AFTER) or now > 25:
            return series, first
        time.sleep(0.003)


def cold(scr, name, command, picture):
    wait_blank(scr)
    time.sleep(0.3)
    env = environment(name)
    t0 = time.monotonic()
    proc = start(name, command + [picture], env, env['HOME'])
    series, first = watch(scr, t0, picture_like)
    stop(proc)
    if first is None:
        return None
    final = series[-1][1]
    for t, px in series:
        if picture_like(px) and difference(px, final) < 30:
            return 1000 * t
    return None


def next_picture(scr, name, command, folder):
    wait_blank(scr)
    env = environment(name)
    first_file = os.path.join(folder, '01.jpg')
    args = command + ([first_file] if name != 'feh' else ['--start-at', first_file, folder])
    proc = start(name, args, env, folder)
    if name == 'geeqie':
        # It opens a small window of its own size, away from the centre that is watched: it is
        # made as large as the screen, as the others open.
        subprocess.run(['xdotool', 'search', '--sync', '--onlyvisible', '--name', 'Geeqie', 'windowmove', '%@', '0', '0',
                        'windowsize', '%@', '100%', '100%'], env={'DISPLAY': DISPLAY}, timeout=30,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    watch(scr, time.monotonic(), picture_like)
    if name == 'zapic':
        # Give the file list the focus on the first entry, as a user's click does.
        subprocess.run(['xdotool', 'search', '--onlyvisible', '--name', 'Zapic', 'windowactivate', '--sync'],
                       env={'DISPLAY': DISPLAY}, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    times = []
    for _ in range(4):
        before = scr.sample()
        t0 = scr.key(NEXT_KEY[name])
        series, first = watch(scr, t0, lambda px: picture_like(px) and difference(px, before) > 10)
        final = series[-1][1]
        gap = difference(before, final)
        for t, px in series:
            if picture_like(px) and difference(px, final) < 0.5 * gap:
                times.append(1000 * t)
                break
    stop(proc)
    return times


def make_pictures():
    pics = os.path.join(WORK, 'pics')
    os.makedirs(os.path.join(pics, 'next'))
    for name, size, seed in (('photo4000.jpg', '4000x3000', 1), ('photo6000.jpg', '6000x4000', 2)):
        if 'start' not in PARTS:
            break
        subprocess.run(['convert', '-seed', str(seed), '-size', size, 'plasma:fractal', '-quality', '85',
                        os.path.join(pics, name)], check=True)
    for i in range(1, 11):
        subprocess.run(['convert', '-seed', str(100 + i), '-size', '4000x3000', 'plasma:fractal', '-quality', '85',
                        os.path.join(pics, 'next', f'{i:02d}.jpg')], check=True)
    return pics


def start_x():
    xvfb = subprocess.Popen(['Xvfb', DISPLAY, '-screen', '0', '1920x1080x24', '-nolisten', 'tcp'],
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, start_new_session=True)
    for _ in range(100):
        if os.path.exists('/tmp/.X11-unix/X' + DISPLAY[1:]):
            break
        time.sleep(0.05)
    wm_home = os.path.join(WORK, 'wm')
    os.makedirs(wm_home)
    wm = subprocess.Popen(['openbox'], env={'DISPLAY': DISPLAY, 'HOME': wm_home, 'PATH': '/usr/bin:/bin'},
                          stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, start_new_session=True)
    time.sleep(1)
    return [wm, xvfb]


def median(values):
    values = [v for v in values if v is not None]
    return statistics.median(values) if values else None


def main():
    bin_dir = sys.argv[1]
    rounds = int(sys.argv[2]) if len(sys.argv) > 2 else 5
    commands = viewers(bin_dir)
    # A display already served is someone else's: measuring on it would mix their windows in.
    if os.path.exists('/tmp/.X11-unix/X' + DISPLAY[1:]):
        shutil.rmtree(WORK, ignore_errors=True)
        sys.exit(f'startup_peers: display {DISPLAY} is in use; set ZAPIC_PEERS_DISPLAY to a free one')
    pics = make_pictures()
    servers = start_x()
    missed = False
    try:
        scr = Screen()
        for picture in ('photo4000.jpg', 'photo6000.jpg') if 'start' in PARTS else ():
            names = ['zapic', 'zapic-fit', 'feh', 'qimgv']
            results = {n: [] for n in names}
            for r in range(rounds + 1):  # round 0 warms the caches and is dropped
                order = names[r % len(names):] + names[:r % len(names)]
                for n in order:
                    t = cold(scr, n, commands[n], os.path.join(pics, picture))
                    if r:
                        results[n].append(t)
            feh = median(results['feh'])
            print(f'== start to paint, {picture} (median of {rounds}, ms)')
            for n in names:
                m = median(results[n])
                ratio = f'{m / feh:.2f} x feh' if m and feh else 'n/a'
                print(f'{n:10} {m if m is None else round(m)}  {ratio}')
                if n.startswith('zapic') and (m is None or feh is None or m > 0.8 * feh):
                    missed = True
        results = {n: [] for n in ('zapic', 'geeqie', 'feh', 'qimgv')}
        for r in range(max(1, rounds // 2) if 'next' in PARTS else 0):
            for n in results:
                results[n] += next_picture(scr, n, commands[n], os.path.join(pics, 'next'))
        if 'next' in PARTS:
            geeqie = median(results['geeqie'])
            print('== next picture after the key (median, ms)')
            for n, times in results.items():
                m = median(times)
                ratio = f'{m / geeqie:.2f} x geeqie' if m and geeqie else 'n/a'
                print(f'{n:10} {m if m is None else round(m)}  {ratio}')
            m = median(results['zapic'])
            if m is None or geeqie is None or m > 0.5 * geeqie:
                missed = True
        print('goals:', 'missed' if missed else 'met')
    finally:
        for p in servers:
            stop(p)
        shutil.rmtree(WORK, ignore_errors=True)
    return 1 if missed else 0


if __name__ == '__main__':
    sys.exit(main())
