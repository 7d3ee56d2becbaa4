#!/usr/bin/env python3
"""Writes PipeModelLibrary.ini and DuctModelLibrary.ini beside this script.

The tables below hold the figures of the public standards named in each file's header;
the duct rows are derived from the rules stated there. Run it after changing a table:
    python3 config/gen_model_library.py [--out DIR]
(--out writes the two files into DIR instead, which the regeneration test compares with the
committed ones).
"""
import argparse
import math
import os

HERE = os.path.dirname(os.path.abspath(__file__))

# Nominal size -> outside diameter (mm), JIS G 3452 (SGP) / JIS G 3454 / JIS G 3459 (SUS-TP).
OUTSIDE = [
    ("15A", 21.7), ("20A", 27.2), ("25A", 34.0), ("32A", 42.7), ("40A", 48.6), ("50A", 60.5),
    ("65A", 76.3), ("80A", 89.1), ("90A", 101.6), ("100A", 114.3), ("125A", 139.8), ("150A", 165.2),
    ("175A", 190.7), ("200A", 216.3), ("225A", 241.8), ("250A", 267.4), ("300A", 318.5),
    ("350A", 355.6), ("400A", 406.4), ("450A", 457.2), ("500A", 508.0), ("550A", 558.8),
    ("600A", 609.6),
]
OD = dict(OUTSIDE)

# Butt-welding fittings, JIS B 2311 (dimensions as ASME B16.9), centre-to-end in mm.
# nominal: (90E long, 90E short or None, 45E long, tee centre-to-end, reducer length)
FITTINGS = {
    "15A": (38.1, None, 15.8, 25.4, None),
    "20A": (28.6, None, 11.1, 28.6, 38.1),
    "25A": (38.1, 25.4, 22.2, 38.1, 50.8),
    "32A": (47.6, 31.8, 25.4, 47.6, 50.8),
    "40A": (57.2, 38.1, 28.6, 57.2, 63.5),
    "50A": (76.2, 50.8, 34.9, 63.5, 76.2),
    "65A": (95.3, 63.5, 44.5, 76.2, 88.9),
    "80A": (114.3, 76.2, 50.8, 85.7, 88.9),
    "90A": (133.4, 88.9, 57.2, 95.3, 101.6),
    "100A": (152.4, 101.6, 63.5, 104.8, 101.6),
    "125A": (190.5, 127.0, 79.4, 123.8, 127.0),
    "150A": (228.6, 152.4, 95.3, 142.9, 139.7),
    "200A": (304.8, 203.2, 127.0, 177.8, 152.4),
    "250A": (381.0, 254.0, 158.8, 215.9, 177.8),
    "300A": (457.2, 304.8, 190.5, 254.0, 203.2),
    "350A": (533.4, 355.6, 222.3, 279.4, 330.2),
    "400A": (609.6, 406.4, 254.0, 304.8, 355.6),
    "450A": (685.8, 457.2, 285.8, 342.9, 381.0),
    "500A": (762.0, 508.0, 317.5, 381.0, 508.0),
    "550A": (838.2, 558.8, 342.9, 419.1, 508.0),
    "600A": (914.4, 609.6, 381.0, 431.8, 508.0),
}
FITTING_SIZES = list(FITTINGS)

# Reducing tees (run x branch): centre-to-end of the run and of the branch outlet, mm.
REDUCING_TEES = [
    ("25A", "20A", 38.1, 38.1), ("25A", "15A", 38.1, 38.1),
    ("32A", "25A", 47.6, 47.6), ("32A", "20A", 47.6, 47.6),
    ("40A", "32A", 57.2, 57.2), ("40A", "25A", 57.2, 57.2),
    ("50A", "40A", 63.5, 60.3), ("50A", "32A", 63.5, 57.2), ("50A", "25A", 63.5, 50.8),
    ("65A", "50A", 76.2, 69.9), ("65A", "40A", 76.2, 66.7),
    ("80A", "65A", 85.7, 82.6), ("80A", "50A", 85.7, 76.2), ("80A", "40A", 85.7, 73.0),
    ("100A", "80A", 104.8, 98.4), ("100A", "65A", 104.8, 95.3), ("100A", "50A", 104.8, 88.9),
    ("125A", "100A", 123.8, 117.5), ("125A", "80A", 123.8, 111.1),
    ("150A", "125A", 142.9, 136.5), ("150A", "100A", 142.9, 130.2), ("150A", "80A", 142.9, 123.8),
    ("200A", "150A", 177.8, 168.3), ("200A", "125A", 177.8, 161.9), ("200A", "100A", 177.8, 155.6),
    ("250A", "200A", 215.9, 203.2), ("250A", "150A", 215.9, 193.7),
    ("300A", "250A", 254.0, 241.3), ("300A", "200A", 254.0, 228.6),
]

# Flanges, JIS B 2220 (slip-on): nominal -> (outside diameter D, thickness t), mm.
FLANGES = {
    "JIS5K": {
        "15A": (80, 9), "20A": (85, 10), "25A": (95, 10), "32A": (115, 12), "40A": (120, 12),
        "50A": (130, 14), "65A": (155, 14), "80A": (180, 14), "90A": (190, 14), "100A": (200, 16),
        "125A": (235, 16), "150A": (265, 18), "200A": (320, 20), "250A": (385, 22), "300A": (430, 22),
        "350A": (480, 24), "400A": (540, 24), "450A": (605, 24), "500A": (655, 24), "550A": (720, 26),
        "600A": (770, 26),
    },
    "JIS20K": {
        "15A": (95, 14), "20A": (100, 16), "25A": (125, 16), "32A": (135, 18), "40A": (140, 18),
        "50A": (155, 18), "65A": (175, 20), "80A": (200, 22), "90A": (210, 24), "100A": (225, 24),
        "125A": (270, 26), "150A": (305, 28), "200A": (350, 30), "250A": (430, 34), "300A": (480, 36),
    },
    "JIS16K": {
        "15A": (95, 12), "20A": (100, 14), "25A": (125, 14), "32A": (135, 16), "40A": (140, 16),
        "50A": (155, 16), "65A": (175, 18), "80A": (200, 20), "90A": (210, 20), "100A": (225, 22),
        "125A": (270, 22), "150A": (305, 24), "200A": (350, 26), "250A": (430, 28), "300A": (480, 30),
    },
    "JIS10K": {
        "15A": (95, 12), "20A": (100, 14), "25A": (125, 14), "32A": (135, 16), "40A": (140, 16),
        "50A": (155, 16), "65A": (175, 18), "80A": (185, 18), "90A": (195, 18), "100A": (210, 18),
        "125A": (250, 20), "150A": (280, 22), "200A": (330, 22), "250A": (400, 24), "300A": (445, 24),
        "350A": (490, 26), "400A": (560, 28), "450A": (620, 30), "500A": (675, 30), "550A": (745, 32),
        "600A": (795, 32),
    },
}

# Flanged valves: nominal -> (face-to-face, centre-to-handwheel, handwheel diameter), mm.
# Face-to-face: ASME B16.10 class 125/150 gate valves; the angle valve's length is its
# centre-to-face. Handwheel figures are typical catalogue values.
GATE_VALVES = {
    "50A": (178, 300, 160), "65A": (190, 340, 180), "80A": (203, 370, 200), "100A": (229, 430, 224),
    "125A": (254, 500, 250), "150A": (267, 570, 280), "200A": (292, 700, 315), "250A": (330, 830, 355),
    "300A": (356, 950, 400),
}
ANGLE_VALVES = {
    "50A": (102, 250, 160), "65A": (108, 280, 180), "80A": (121, 300, 200), "100A": (146, 340, 224),
    "150A": (203, 430, 280),
}
VALVE_CODE = "C01-01-01"

# BE-Bridge material codes of the carbon steel pipe material, key -> large-middle-small.
MATERIAL_CODES = [
    ("CYLINDER", "A01-01-02"), ("TEE", "B01-06-09"), ("BOX", "B00-00-00"),
    ("ELBOW_90_SHORT", "B01-06-01"), ("ELBOW_90_LONG", "B01-06-02"),
    ("ELBOW_45_SHORT", "B01-06-05"), ("ELBOW_45_LONG", "B01-06-06"), ("ELBOW_OTHER", "B01-06-01"),
    ("REDUCER_CONCENTRIC", "B01-06-07"), ("REDUCER_ECCENTRIC", "B01-06-08"),
    ("FLANGE_JIS5K", "B10-02-11"), ("FLANGE_JIS10K", "B10-02-12"), ("FLANGE_JIS16K", "B10-02-13"),
    ("FLANGE_JIS20K", "B10-02-14"), ("FLANGE_OTHER", "B10-02-12"),
    ("FLANGE_BLANK_JIS5K", "B10-11-11"), ("FLANGE_BLANK_JIS10K", "B10-11-12"),
    ("FLANGE_BLANK_JIS16K", "B10-11-13"), ("FLANGE_BLANK_JIS20K", "B10-11-14"),
    ("FLANGE_BLANK_OTHER", "B10-11-12"), ("VALVE", "C01-01-01"),
]

PIPE_HEADER = """\
# Pipe model library: standard pipe, fitting, flange and valve dimensions (millimetres).
# Generated by config/gen_model_library.py; edit the tables there and run it again.
#
# Sources:
#   Outside diameters 15A-600A: JIS G 3452 (carbon steel pipes for ordinary piping, SGP),
#     JIS G 3454 / G 3459 (the same outside diameters for pressure and stainless pipes).
#   Elbows, tees, reducers: JIS B 2311 / JIS B 2312 butt-welding fittings, whose
#     centre-to-end and length dimensions are those of ASME B16.9 (90E long 1.5D, 90E short
#     1.0D, 45E long; equal and reducing tees; concentric and eccentric reducers).
#   Flanges: JIS B 2220 steel pipe flanges, slip-on, nominal pressures 5K, 10K, 16K, 20K
#     (outside diameter D, thickness t; the hub column is the outside diameter of the pipe).
#     Rows with equal D and t are one key and the later row wins: 10K is listed last.
#   Valves: flanged gate valves, face-to-face of ASME B16.10 class 125/150; angle valves with
#     their centre-to-face as length; handwheel height and diameter are typical catalogue
#     values, not fixed by the standard. The valve outside diameter is that of its pipe.
#   Material codes: the BE-Bridge large-middle-small codes that the converter writes for
#     carbon steel pipe (SGP) by default.
#
# Format: "#" starts a comment line; tokens are separated by blanks, tabs or commas; a line
# of one token is a section header. Columns per section:
#   [MATERIAL]       material name, value (only the first row of both files counts)
#   [MATERIAL_CODE]  material name, key, large-middle-small code
#   [CYLINDER]       nominal size, outside diameter
#   [FLANGE]         class, nominal size, outside diameter, thickness, pipe outside diameter
#   [ELBOW]          LONG or SHORT, angle, nominal size, centre-to-end, outside diameter
#   [TEE]            name, nominal 1, nominal 2, centre-to-end 1, centre-to-end 2, OD 1, OD 2
#   [REDUCER]        CONCENTRIC or ECCENTRIC, nominal 1, nominal 2, length, OD 1, OD 2
#   [VALVE]          name (ANGLE for angle valves), classification, equipment code,
#                    nominal size, length, centre-to-handle, handle diameter, outside diameter
"""

DUCT_HEADER = """\
# Duct model library: rectangular duct sizes with elbows, hoppers and S-curves (millimetres).
# Generated by config/gen_model_library.py; edit the rules there and run it again.
#
# Sources and rules:
#   Sizes: the usual rectangular duct sizes (inside dimensions, 50 mm steps to 500, then
#     100 mm steps), written WxH.
#   Outside dimensions: inside dimension plus twice the sheet thickness of SHASE-S 010
#     (low-pressure rectangular duct, by the long side: up to 450 0.5; 451-750 0.6;
#     751-1500 0.8; 1501-2200 1.0).
#   Straight ducts are listed once per size with W <= H: the converter matches a straight
#     duct's smaller side against W.
#   Elbows: inside radius half the width (SHASE-S 010: at least half the side in the bend),
#     so the centre-line radius equals W; centre-to-end W for 90 degrees and W tan(22.5)
#     for 45 degrees.
#   Hoppers: concentric, both sides one step smaller; length from a 15 degree taper (the
#     SHASE-S 010 limit for widening), rounded up to 50 mm; deviations are the offsets of
#     each side, (W1 - W2) / 2 and (H1 - H2) / 2.
#   S-curves: two opposite arcs of centre-line radius W offsetting by W, with straight ends
#     of F = 100; length = 2 W sin(60) + 2 F.
#
# Columns per section:
#   [DUCT_STRAIGHT]  size, outside W, outside H
#   [DUCT_ELBOW]     name, angle, size, centre-to-end, outside W, outside H
#   [DUCT_HOPPER]    name, size (W1xH1_W2xH2), eccentricity, length, outside W1, H1, W2, H2,
#                    deviation W, deviation H
#   [DUCT_SCURVE]    name, size, length, straight length F, outside W, outside H
"""


def num(value):
    """Shortest text of a millimetre figure (one decimal at most)."""
    text = f"{value:.1f}"
    return text[:-2] if text.endswith(".0") else text


def pipe_library():
    lines = [PIPE_HEADER, "[MATERIAL]", "SGP\t配管用炭素鋼鋼管", "", "[MATERIAL_CODE]"]
    lines += [f"SGP\t{key}\t{code}" for key, code in MATERIAL_CODES]
    lines += ["", "[CYLINDER]"]
    lines += [f"{nominal}\t{num(od)}" for nominal, od in OUTSIDE]
    lines += ["", "[FLANGE]"]
    for cls, table in FLANGES.items():
        lines += [f"{cls}\t{n}\t{num(d)}\t{num(t)}\t{num(OD[n])}" for n, (d, t) in table.items()]
    lines += ["", "[ELBOW]"]
    for name, angle, column in (("LONG", 90, 0), ("SHORT", 90, 1), ("LONG", 45, 2)):
        for n in FITTING_SIZES:
            c2e = FITTINGS[n][column]
            if c2e is not None:
                lines.append(f"{name}\t{angle}\t{n}\t{num(c2e)}\t{num(OD[n])}")
    lines += ["", "[TEE]"]
    for n in FITTING_SIZES:
        c = FITTINGS[n][3]
        lines.append(f"EQUAL\t{n}\t{n}\t{num(c)}\t{num(c)}\t{num(OD[n])}\t{num(OD[n])}")
    for run, branch, c, m in REDUCING_TEES:
        lines.append(f"REDUCING\t{run}\t{branch}\t{num(c)}\t{num(m)}\t{num(OD[run])}\t{num(OD[branch])}")
    lines += ["", "# Each reduction in both directions, so that either end of an element may come first.",
              "[REDUCER]"]
    for name in ("CONCENTRIC", "ECCENTRIC"):
        for i, large in enumerate(FITTING_SIZES):
            length = FITTINGS[large][4]
            if length is None:
                continue
            for small in FITTING_SIZES[max(0, i - 3):i]:
                lines.append(f"{name}\t{large}\t{small}\t{num(length)}\t{num(OD[large])}\t{num(OD[small])}")
                lines.append(f"{name}\t{small}\t{large}\t{num(length)}\t{num(OD[small])}\t{num(OD[large])}")
    lines += ["", "[VALVE]"]
    for n, (length, handle, wheel) in GATE_VALVES.items():
        lines.append(f"GATE\tGATE_VALVE\t{VALVE_CODE}\t{n}\t{num(length)}\t{num(handle)}\t{num(wheel)}\t{num(OD[n])}")
    for n, (length, handle, wheel) in ANGLE_VALVES.items():
        lines.append(f"ANGLE\tANGLE_VALVE\t{VALVE_CODE}\t{n}\t{num(length)}\t{num(handle)}\t{num(wheel)}\t{num(OD[n])}")
    return "\n".join(lines) + "\n"


DUCT_SIDES = [100, 150, 200, 250, 300, 350, 400, 450, 500, 600, 700, 800, 900, 1000, 1200, 1400, 1600]


def sheet(long_side):
    for limit, thickness in ((450, 0.5), (750, 0.6), (1500, 0.8), (2200, 1.0)):
        if long_side <= limit:
            return thickness
    return 1.2


def outside(w, h):
    t = sheet(max(w, h))
    return w + 2 * t, h + 2 * t


def duct_library():
    lines = [DUCT_HEADER, "[DUCT_STRAIGHT]"]
    for i, w in enumerate(DUCT_SIDES):
        for h in DUCT_SIDES[i:]:
            ow, oh = outside(w, h)
            lines.append(f"{w}x{h}\t{num(ow)}\t{num(oh)}")
    lines += ["", "[DUCT_ELBOW]"]
    for angle in (90, 45):
        for w in DUCT_SIDES:
            for h in DUCT_SIDES:
                if max(w, h) > 4 * min(w, h):
                    continue  # aspect ratios beyond 4 are not used
                ow, oh = outside(w, h)
                c2e = w if angle == 90 else w * math.tan(math.radians(22.5))
                lines.append(f"RADIUS\t{angle}\t{w}x{h}\t{num(c2e)}\t{num(ow)}\t{num(oh)}")
    lines += ["", "[DUCT_HOPPER]"]
    for i, w1 in enumerate(DUCT_SIDES[1:], start=1):
        for j, h1 in enumerate(DUCT_SIDES[1:], start=1):
            if max(w1, h1) > 4 * min(w1, h1):
                continue
            w2, h2 = DUCT_SIDES[i - 1], DUCT_SIDES[j - 1]
            ow1, oh1 = outside(w1, h1)
            ow2, oh2 = outside(w2, h2)
            taper = max(w1 - w2, h1 - h2) / 2 / math.tan(math.radians(15))
            length = max(100, math.ceil(taper / 50) * 50)
            lines.append(f"TAPER15\t{w1}x{h1}_{w2}x{h2}\tCONCENTRIC\t{num(length)}\t{num(ow1)}\t{num(oh1)}"
                         f"\t{num(ow2)}\t{num(oh2)}\t{num((ow1 - ow2) / 2)}\t{num((oh1 - oh2) / 2)}")
    lines += ["", "[DUCT_SCURVE]"]
    for w in DUCT_SIDES:
        for h in DUCT_SIDES:
            if max(w, h) > 4 * min(w, h):
                continue
            ow, oh = outside(w, h)
            straight = 100
            length = 2 * w * math.sin(math.radians(60)) + 2 * straight
            lines.append(f"OFFSET\t{w}x{h}\t{num(length)}\t{num(straight)}\t{num(ow)}\t{num(oh)}")
    return "\n".join(lines) + "\n"


def main():
    args = argparse.ArgumentParser(description="Writes the pipe and duct model library files.")
    args.add_argument("--out", default=HERE, help="folder for the two files")
    folder = args.parse_args().out
    for name, text in (("PipeModelLibrary.ini", pipe_library()), ("DuctModelLibrary.ini", duct_library())):
        with open(os.path.join(folder, name), "w", encoding="utf-8", newline="\n") as out:
            out.write(text)


if __name__ == "__main__":
    main()
