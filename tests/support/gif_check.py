"""Checks an animated GIF of the headless host against the PNG files of the same run, with a
GIF reader that nobody here wrote (Python's imaging library).

    gif_check.py every-retrace GIF PNG_DIR   GIF written with --gif-graphics-only, PNGs with
                                             --png-every-retrace: file N is at N frames
    gif_check.py changes GIF PNG_DIR         GIF with text screens, PNGs of the changes
    gif_check.py scale4x3 GIF PNG_DIR        GIF at --gif-scale 4x3, PNGs of the changes
    gif_check.py sampled GIF PNG_DIR         GIF at --gif-graphics-only and the default 35
                                             frames a second at 4:3, PNGs with
                                             --png-every-retrace: each frame shows the
                                             retrace on show at its start
    gif_check.py delays GIF                  prints "delays N SUM_CS MIN_CS" of every frame

Prints what differs and exits 1, or prints "ok" and a summary and exits 0.
"""
import os
import sys

from PIL import Image

FRAME_S = 359200 / 25175000  # one retrace: 800 x 449 dots at 25.175 MHz


def gif_frames(path):
    """(RGB bytes, size, delay in hundredths) of every frame, and the file's header bytes."""
    with open(path, "rb") as f:
        header = f.read(13)
    im = Image.open(path)
    frames = []
    for k in range(im.n_frames):
        im.seek(k)
        delay = im.info.get("duration", 0) // 10
        rgb = im.convert("RGB")
        frames.append((rgb.tobytes(), rgb.size, delay))
    return header, frames


def png_files(folder):
    names = sorted(n for n in os.listdir(folder) if n.endswith(".png"))
    return [os.path.join(folder, n) for n in names]


def load_png(path):
    im = Image.open(path)
    return im.convert("RGB"), im.info.get("dpi"), im


def widen(im, size):
    """The PNG at the GIF's size by nearest neighbour, as the writer scales: columns doubled
    (an exact doubling, so the library's nearest neighbour does it), each fifth row repeated."""
    w, h = im.size
    out_w, out_h = size
    if w != out_w:
        im = im.resize((out_w, h), Image.NEAREST)
    data = im.tobytes()
    if h == out_h:
        return data
    stride = out_w * 3
    rows = [data[y * stride:(y + 1) * stride] for y in range(h)]
    return b"".join(rows[(y // 6) * 5 + min(y % 6, 4)] for y in range(out_h))


def fail(message):
    print(message)
    sys.exit(1)


def main():
    mode, gif_path = sys.argv[1:3]
    png_dir = sys.argv[3] if len(sys.argv) > 3 else None
    if mode == "delays":
        im = Image.open(gif_path)
        delays = []
        for k in range(im.n_frames):
            im.seek(k)
            delays.append(im.info.get("duration", 0) // 10)
        print("delays %d %d %d" % (len(delays), sum(delays), min(delays)))
        return
    header, frames = gif_frames(gif_path)
    files = png_files(png_dir)
    aspect = header[12]
    size = frames[0][1]
    want_size, want_aspect = {"every-retrace": ((320, 400), 92), "changes": ((640, 400), 38),
                              "scale4x3": ((640, 480), 0), "sampled": ((640, 480), 0)}[mode]
    if size != want_size or aspect != want_aspect:
        fail("GIF is %r with aspect byte %d, not %r with %d" % (size, aspect, want_size,
                                                                 want_aspect))
    if any(d <= 0 for _, _, d in frames):
        fail("a frame has no delay")

    if mode == "every-retrace":
        # Group the per-retrace files into runs of equal pictures: one GIF frame each, starting
        # at the run's first retrace.
        runs = []
        previous = None
        for n, path in enumerate(files):
            if os.path.basename(path) != "frame-%05d.png" % n:
                fail("file %s is not numbered by retrace" % path)
            data = load_png(path)[0].tobytes()
            if data != previous:
                runs.append((n, data))
                previous = data
        if len(runs) != len(frames):
            fail("%d GIF frames for %d pictures" % (len(frames), len(runs)))
        elapsed = 0
        for k, ((n, data), (gif_data, _, delay)) in enumerate(zip(runs, frames)):
            if gif_data != data:
                fail("GIF frame %d differs from %s" % (k, files[n]))
            if abs(elapsed / 100 - n * FRAME_S) > 0.01:
                fail("GIF frame %d starts at %.3f s, its retrace at %.3f s" %
                     (k, elapsed / 100, n * FRAME_S))
            elapsed += delay
        if abs(elapsed / 100 - len(files) * FRAME_S) > 0.01:
            fail("the delays add up to %.3f s for %.3f s" % (elapsed / 100, len(files) * FRAME_S))
        print("ok: %d frames over %d retraces, %.2f s" % (len(frames), len(files), elapsed / 100))
        return

    if mode == "sampled":
        # Frame k starts at the sum of the delays before it (rounded to hundredths): it shows
        # the retrace on show then, the one a rounding either side of the start when a
        # retrace falls within it.
        pictures = [widen(load_png(path)[0], size) for path in files]
        elapsed = 0
        for k, (gif_data, _, delay) in enumerate(frames):
            if delay < 2:
                fail("GIF frame %d has a delay of %d hundredths" % (k, delay))
            t = elapsed / 100
            candidates = {int((t + e) / FRAME_S) for e in (-0.005, 0, 0.005) if t + e >= 0}
            if not any(n < len(pictures) and pictures[n] == gif_data for n in candidates):
                fail("GIF frame %d at %.2f s is none of the retraces %r" % (k, t,
                                                                        sorted(candidates)))
            elapsed += delay
        if abs(elapsed / 100 - len(files) * FRAME_S) > 0.01:
            fail("the delays add up to %.3f s for %.3f s" % (elapsed / 100, len(files) * FRAME_S))
        print("ok: %d frames over %d retraces, %.2f s" % (len(frames), len(files), elapsed / 100))
        return

    # A last picture that the run shows for less than half a hundredth (the report, when the
    # program ends right after it) is no frame of the GIF.
    if len(files) == len(frames) + 1:
        files = files[:-1]
    if len(files) != len(frames):
        fail("%d GIF frames for %d PNG files" % (len(frames), len(files)))
    for k, (path, (gif_data, _, _)) in enumerate(zip(files, frames)):
        png = load_png(path)[0]
        if widen(png, size) != gif_data:
            fail("GIF frame %d differs from %s" % (k, path))
    print("ok: %d frames" % len(frames))


main()
