#!/usr/bin/env python3
# How much of the frame a 3D scene's moving subject fills: the scene is built twice, as it is and
# with the subject's nodes hidden, both are rendered alone at 24 times spread over the scene, and
# the pixels that differ are the subject's. Prints the share of the frame at each time, the largest,
# and the times the subject is cut by the frame's edge (covers more than 1 % of the border) or
# missing.
#   python3 benchmarks/subject_coverage.py BRISK SOURCE SECONDS NODE... [--renderer gl|d3d]
#   (SOURCE: a JSON scene source or a glTF file; NODE: the names of the subject's nodes)
import json
import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import zlib

SIZE = (320, 240)
TIMES = 24
THRESHOLD = 12  # levels of 255: closer than this on every channel is the same pixel
EDGE_SHARE = 0.01  # of the frame's border pixels: more is a subject cut by the edge


def read_png(path):
    data = open(path, "rb").read()
    at, width, height, kind, packed = 8, 0, 0, 0, b""
    while at < len(data):
        (length,) = struct.unpack(">I", data[at : at + 4])
        tag, body = data[at + 4 : at + 8], data[at + 8 : at + 8 + length]
        at += 12 + length
        if tag == b"IHDR":
            width, height, depth, kind = struct.unpack(">IIBB", body[:10])
            if depth != 8 or kind not in (2, 6):
                sys.exit(f"{path}: not an 8-bit RGB or RGBA PNG")
        elif tag == b"IDAT":
            packed += body
    step = 3 if kind == 2 else 4
    raw, rows, above = zlib.decompress(packed), [], bytearray(width * step)
    for y in range(height):
        start = y * (width * step + 1)
        kind_of_filter, line = raw[start], bytearray(raw[start + 1 : start + 1 + width * step])
        for x in range(len(line)):
            a = line[x - step] if x >= step else 0
            b, c = above[x], above[x - step] if x >= step else 0
            if kind_of_filter == 1:
                line[x] = (line[x] + a) & 255
            elif kind_of_filter == 2:
                line[x] = (line[x] + b) & 255
            elif kind_of_filter == 3:
                line[x] = (line[x] + (a + b) // 2) & 255
            elif kind_of_filter == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[x] = (line[x] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        rows.append(bytes(line) if step == 3 else bytes(v for i, v in enumerate(line) if i % 4 != 3))
        above = line
    return width, height, rows


def hide_json(tree, names):
    found = 0
    for node in tree:
        if node.get("name") in names:
            node["hidden"] = True
            found += 1
        found += hide_json(node.get("children", []), names)
    return found


def hidden_copy(source, names, path):
    if source.endswith((".gltf", ".glb")):
        if source.endswith(".glb"):
            sys.exit("glb: give the .gltf form")
        scene = json.load(open(source))
        nodes = scene.get("nodes", [])
        marked = [i for i, n in enumerate(nodes) if n.get("name") in names]
        found = len(marked)
        while marked:  # the named nodes and everything below them lose their meshes
            node = nodes[marked.pop()]
            node.pop("mesh", None)
            marked += node.get("children", [])
    else:
        text = re.sub(r"^\s*//.*$", "", open(source).read(), flags=re.M)
        scene = json.loads(text)
        found = hide_json(scene.get("nodes", []), names)
    if found == 0:
        sys.exit(f"{source}: no node named {', '.join(sorted(names))}")
    json.dump(scene, open(path, "w"))


def main():
    args = sys.argv[1:]
    renderer = "gl"
    if "--renderer" in args:
        at = args.index("--renderer")
        renderer = args[at + 1]
        del args[at : at + 2]
    if len(args) < 4:
        sys.exit("usage: subject_coverage.py BRISK SOURCE SECONDS NODE... [--renderer gl|d3d]")
    brisk, source, seconds, names = args[0], args[1], float(args[2]), set(args[3:])
    stem = os.path.splitext(os.path.basename(source))[0]
    work = tempfile.mkdtemp(prefix="coverage-")
    # The copy stays beside the source: its textures are named relative to it.
    copy = os.path.join(os.path.dirname(os.path.abspath(source)), f".{stem}-hidden{os.path.splitext(source)[1]}")
    try:
        hidden_copy(source, names, copy)
        for folder, built in (("with", source), ("without", copy)):
            os.makedirs(os.path.join(work, folder))
            subprocess.run([brisk, "z3d", "build", built, "-o", os.path.join(work, folder, stem + ".z3d")],
                           check=True, stderr=subprocess.DEVNULL)
        largest, cut, missing = (0.0, 0.0), [], []
        print(f"{stem}: share of the frame the subject covers ({renderer}, {SIZE[0]}x{SIZE[1]})")
        for i in range(TIMES):
            t = (i + 0.5) * seconds / TIMES
            pictures = []
            for folder in ("with", "without"):
                png = os.path.join(work, f"{folder}.png")
                done = subprocess.run([brisk, "render", os.path.join(work, folder), stem + ".z3d", "--time",
                                       f"{t:.3f}", "--size", f"{SIZE[0]}x{SIZE[1]}", "--renderer", renderer, "-o",
                                       png], stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
                if done.returncode != 0:
                    sys.exit(f"{stem} at {t:.3f} s: brisk render failed ({done.returncode}): {done.stderr.strip()}")
                pictures.append(read_png(png))
            (width, height, a), (_, _, b) = pictures
            covered, border = 0, 0
            for y in range(height):
                ra, rb = a[y], b[y]
                for x in range(width):
                    if max(abs(ra[3 * x + c] - rb[3 * x + c]) for c in range(3)) > THRESHOLD:
                        covered += 1
                        border += x in (0, width - 1) or y in (0, height - 1)
            share = covered / (width * height)
            # A thread crossing the edge is a pixel or two; a cut-off body is many.
            edge = border > EDGE_SHARE * 2 * (width + height)
            largest = max(largest, (share, t))
            if edge:
                cut.append(f"{t:.1f}")
            if covered == 0:
                missing.append(f"{t:.1f}")
            print(f"  {t:6.2f} s  {100 * share:5.1f} %{'  at the edge' if edge else ''}")
        print(f"  largest {100 * largest[0]:.1f} % at {largest[1]:.2f} s; at the edge: {', '.join(cut) or 'never'};"
              f" missing: {', '.join(missing) or 'never'}")
    finally:
        if os.path.exists(copy):
            os.remove(copy)
        shutil.rmtree(work)


if __name__ == "__main__":
    main()
