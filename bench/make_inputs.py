#!/usr/bin/env python3
"""Writes the seeded inputs of bench/compare into one folder.

  make_inputs.py OUT [--seed N] [--scale F]

OUT/content/     the content root handed to scrivel (-root content)
  text/big.txt       case A: 64 MiB of CRLF text
  small/NNNN.txt     case B: 1000 files of 4 KiB of CRLF text
  units.zox          case C: 64 MiB of valid unit text
  mat/NN.mat         case D: 16 MiB of valid material text in 16 files
OUT/json/
  units.json         case C: the records of units.zox as JSON
  mat/NN.json        case D: the records of mat/NN.mat as JSON

--scale shrinks every size (for a quick try of the script itself).
The same seed always gives the same bytes.
"""

import argparse
import json
import os
import random

MIB = 1 << 20

WORDS = ("harbour warehouse crane rifle medic jeep crate barrel tower gate bridge "
         "road river field forest hill wall roof door window brick glass steel "
         "wood stone sand water light shadow north south east west").split()


def text_lines(rng, size, eol):
    """CRLF or LF text of exactly `size` bytes: words in lines of varied length."""
    out = []
    total = 0
    while total < size:
        line = " ".join(rng.choice(WORDS) for _ in range(rng.randint(2, 14)))
        if rng.random() < 0.05:
            line = ""
        piece = (line + eol).encode()
        out.append(piece)
        total += len(piece)
    data = b"".join(out)[:size]
    return data


def unit_record(rng, i):
    kind = rng.choice(("soldier", "vehicle", "prop", "tower"))
    name = "units.%s.r%d" % (rng.choice(("infantry", "armour", "props", "defence")), i)
    return {
        "type": kind,
        "name": name,
        "model": "models/%s_%d.mdl" % (kind, i),
        "health": rng.randint(1, 5000),
        "speed": round(rng.uniform(0, 40), 3),
        "armour": rng.randint(0, 255),
        "spawn_offset": [rng.randint(-9, 9), round(rng.uniform(-5, 5), 2), round(rng.uniform(-5, 5), 2)],
        "orientation": [1, 0, 0, round(rng.uniform(-1, 1), 3)],
        "weapon": [rng.choice(("rifle", "pistol", "cannon", "none")), "slot_%d" % rng.randint(0, 9)],
    }


def unit_text(r):
    so = r["spawn_offset"]
    o = r["orientation"]
    return (
        "  %s : %s\n  {\n"
        "    model: \"%s\"\n"
        "    health: %d\n"
        "    speed: %s\n"
        "    armour: 0x%X\n"
        "    spawn_offset: (%s, %s, %s)\n"
        "    orientation: (%s; %s, %s, %s)\n"
        "    weapon[]: %s\n"
        "    weapon[1]: \"%s\"\n"
        "  }\n"
    ) % (r["type"], r["name"], r["model"], r["health"], r["speed"], r["armour"],
         so[0], so[1], so[2], o[0], o[1], o[2], o[3], r["weapon"][0], r["weapon"][1])


def unit_json(r):
    # One key a line, as the unit text has one attribute a line.
    return "  {\n" + ",\n".join("    %s: %s" % (json.dumps(k), json.dumps(v)) for k, v in r.items()) + "\n  }"


def material_attribute(rng):
    pick = rng.randrange(8)
    if pick == 0:
        return ("diffuse", [round(rng.random(), 3) for _ in range(3)])
    if pick == 1:
        return ("specular", [round(rng.random(), 3) for _ in range(3)])
    if pick == 2:
        return ("shininess", rng.randint(0, 128))
    if pick == 3:
        return ("texture", "textures/t%d_d.dds" % rng.randint(0, 99999))
    if pick == 4:
        return ("queue_bias", rng.randint(-8, 8))
    if pick == 5:
        return ("tint_opacity", round(rng.random(), 3))
    if pick == 6:
        return ("fresnel", [round(rng.random(), 3), rng.randint(1, 9)])
    return ("reflection", round(rng.random(), 3))


def material_line(key, value, index):
    if key == "texture":
        return '    texture[%d]: "%s"\n' % (index, value)
    if isinstance(value, list):
        return "    %s: {%s}\n" % (key, ", ".join(str(v) for v in value))
    return "    %s: %s\n" % (key, value)


def write(path, data):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("out")
    parser.add_argument("--seed", type=int, default=20261212)
    parser.add_argument("--scale", type=float, default=1.0)
    args = parser.parse_args()
    rng = random.Random(args.seed)
    content = os.path.join(args.out, "content")
    jsons = os.path.join(args.out, "json")

    # A: one large CRLF text.
    write(os.path.join(content, "text", "big.txt"), text_lines(rng, int(64 * MIB * args.scale), "\r\n"))

    # B: many small CRLF texts.
    for i in range(1000):
        write(os.path.join(content, "small", "%04d.txt" % i), text_lines(rng, 4096, "\r\n"))

    # C: one large unit text and the same records as one JSON array.
    limit = int(64 * MIB * args.scale)
    zox = ["ZoxNunit\n{\n"]
    js = ["[\n"]
    size = len(zox[0])
    i = 0
    while size < limit:
        r = unit_record(rng, i)
        t = unit_text(r)
        zox.append(t)
        js.append((",\n" if i else "") + unit_json(r))
        size += len(t)
        i += 1
    zox.append("}\n")
    js.append("\n]\n")
    write(os.path.join(content, "units.zox"), "".join(zox).encode())
    write(os.path.join(jsons, "units.json"), "".join(js).encode())

    # D: material files of 1 MiB each; one material block with many attributes.
    per_file = int(MIB * args.scale)
    for f in range(16):
        mat = ['material: "bench/m%02d" {\n' % f]
        attributes = []
        size = len(mat[0])
        index = 0
        while size < per_file:
            key, value = material_attribute(rng)
            line = material_line(key, value, index % 8)
            index += 1
            mat.append(line)
            attributes.append({key: value})
            size += len(line)
        mat.append("}\n")
        write(os.path.join(content, "mat", "%02d.mat" % f), "".join(mat).encode())
        lines = ",\n".join("    " + json.dumps(a) for a in attributes)
        text = '{"material": "bench/m%02d", "attributes": [\n%s\n]}\n' % (f, lines)
        write(os.path.join(jsons, "mat", "%02d.json" % f), text.encode())


if __name__ == "__main__":
    main()
