"""Checks a video of the headless host with what players use (Debian's ffmpeg and ffprobe).

    video_check.py probe VIDEO               prints "probe CODEC PIX_FMT W H SAR DAR FRAMES
                                             DURATION_S" as ffprobe reads them
    video_check.py frames VIDEO PNG_DIR      every decoded frame, as RGB, equals PNG file N
                                             of --png-every-retrace (read by Pillow), scaled
                                             by the video's whole multiple

Prints what differs and exits 1, or prints "ok" (or the probe line) and exits 0.
"""
import json
import os
import subprocess
import sys

from PIL import Image


def fail(message):
    print(message)
    sys.exit(1)


def probe(path):
    out = subprocess.run(["ffprobe", "-v", "error", "-count_frames", "-select_streams", "v:0",
                          "-show_entries",
                          "stream=codec_name,pix_fmt,width,height,sample_aspect_ratio,"
                          "display_aspect_ratio,nb_read_frames:format=duration",
                          "-of", "json", path], capture_output=True, text=True, check=True)
    info = json.loads(out.stdout)
    s = info["streams"][0]
    return (s["codec_name"], s["pix_fmt"], s["width"], s["height"], s["sample_aspect_ratio"],
            s["display_aspect_ratio"], int(s["nb_read_frames"]), float(info["format"]["duration"]))


def main():
    mode, video = sys.argv[1:3]
    if mode == "probe":
        print("probe %s %s %d %d %s %s %d %.4f" % probe(video))
        return
    png_dir = sys.argv[3]
    _, _, width, height, _, _, count, _ = probe(video)
    names = sorted(n for n in os.listdir(png_dir) if n.endswith(".png"))
    if count != len(names):
        fail("%d video frames for %d PNG files" % (count, len(names)))
    decoder = subprocess.Popen(["ffmpeg", "-v", "error", "-i", video, "-f", "rawvideo",
                                "-pix_fmt", "rgb24", "-"], stdout=subprocess.PIPE)
    size = width * height * 3
    for n, name in enumerate(names):
        data = decoder.stdout.read(size)
        if len(data) != size:
            fail("the video ends at frame %d" % n)
        png = Image.open(os.path.join(png_dir, name)).convert("RGB")
        if png.size != (width, height):
            png = png.resize((width, height), Image.NEAREST)
        if png.tobytes() != data:
            fail("video frame %d differs from %s" % (n, name))
    decoder.stdout.close()
    decoder.wait()
    print("ok: %d frames" % len(names))


main()
