#!/usr/bin/env python3
"""A seeded random plant: every element kind of the primitive XML with random but valid sizes.

Sizes from 1 mm to 100 m with extreme ratios, bends from 0.5 to 179.5 degrees, eccentric
deviations, unequal legs, hopper sections turned, reversed and tilted against the axis, vectors
not at right angles where the kind allows them, each element turned by its own random rotation
(a third of them mirrored) and moved up to 1e7 mm out. The same seed gives the same file.

    randomplant.py SEED COUNT OUTPUT.xml
"""

import math
import random
import sys


def fmt(v):
    return repr(float(v))


def vec(v):
    return " ".join(fmt(c) for c in v)


def add(a, b):
    return [a[i] + b[i] for i in range(3)]


def sub(a, b):
    return [a[i] - b[i] for i in range(3)]


def mul(s, a):
    return [s * c for c in a]


def dot(a, b):
    return sum(a[i] * b[i] for i in range(3))


def cross(a, b):
    return [a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]]


def norm(a):
    return math.sqrt(dot(a, a))


def unit(a):
    return mul(1.0 / norm(a), a)


class Plant:
    def __init__(self, seed):
        self.r = random.Random(seed)
        self.next_id = 1

    def log(self, lo, hi):
        return math.exp(self.r.uniform(math.log(lo), math.log(hi)))

    def sign(self):
        return self.r.choice((-1.0, 1.0))

    def angle(self):
        """A bend angle in degrees, often near 0 or 180."""
        pick = self.r.random()
        if pick < 0.15:
            return self.r.uniform(0.5, 2.0)
        if pick < 0.3:
            return self.r.uniform(170.0, 179.5)
        return self.r.uniform(2.0, 170.0)

    def placement(self):
        """A random rotation (a third of them mirrored) and a point up to 1e7 mm out."""
        q = [self.r.gauss(0, 1) for _ in range(4)]
        n = math.sqrt(sum(c * c for c in q))
        w, x, y, z = (c / n for c in q)
        m = [[1 - 2 * (y * y + z * z), 2 * (x * y - w * z), 2 * (x * z + w * y)],
             [2 * (x * y + w * z), 1 - 2 * (x * x + z * z), 2 * (y * z - w * x)],
             [2 * (x * z - w * y), 2 * (y * z + w * x), 1 - 2 * (x * x + y * y)]]
        if self.r.random() < 1.0 / 3.0:
            m[2] = [-c for c in m[2]]
        pick = self.r.random()
        distance = 0.0 if pick < 0.1 else self.log(1.0, 1.0e7 if pick > 0.3 else 1.0e4)
        at = mul(distance, unit([self.r.gauss(0, 1) for _ in range(3)]))
        return m, at

    # --- one element in its own frame: attributes (vectors as lists) and children ---

    def cylinder(self):
        return {"axis": [self.log(1, 1e5), 0, 0], "radius": self.log(0.5, 3000)}, []

    def flange(self):
        a = self.log(1, 500)
        ends = self.r.choice(((-1, -1), (5, -1), (-1, 5), (5, 5)))
        return {"axis": [0, 0, a], "radius": self.log(1, 2000), "width": self.r.uniform(0.05, 0.5) * a,
                "connection1": ends[0], "connection2": ends[1]}, []

    def elbow(self):
        theta = math.radians(self.angle())
        leg = self.log(10, 1e4)
        major = leg / math.tan(theta / 2)
        a2 = [leg * math.cos(theta), leg * math.sin(theta), 0]
        if self.r.random() < 0.1:
            a2 = mul(self.log(0.3, 3), a2)  # unequal legs
        elif self.r.random() < 0.1:
            major *= self.log(0.7, 1.4)  # a major radius of its own
        return {"axis1": [leg, 0, 0], "axis2": a2, "radius": self.r.uniform(0.05, 0.9) * min(major, leg),
                "majorRadius": major}, []

    def tee(self):
        r1 = self.log(1, 1500)
        branch = math.radians(90 if self.r.random() < 0.6 else self.r.uniform(30, 150))
        l1 = r1 * self.log(1.5, 50)
        l3 = r1 * self.log(1.5, 30)
        return {"axis1": [l1, 0, 0], "axis3": [l3 * math.cos(branch), l3 * math.sin(branch), 0],
                "axisRatio": self.r.choice((0.0, 1.0, self.r.uniform(0, 1.5))), "radius1": r1,
                "radius3": r1 * self.r.uniform(0.01, 1.0), "connection3": -1}, []

    def three(self, shear):
        a = [[self.log(1, 5e4), 0, 0], [0, self.log(1, 5e4), 0], [0, 0, self.log(1, 5e4)]]
        if shear and self.r.random() < 0.2:
            a[1] = add(a[1], mul(self.r.uniform(-1, 1) * norm(a[1]) / norm(a[0]), a[0]))
            a[2] = add(a[2], mul(self.r.uniform(-0.5, 0.5) * norm(a[2]) / norm(a[1]), a[1]))
        return a

    def box(self):
        a = self.three(True)
        return {"axis1": a[0], "axis2": a[1], "axis3": a[2]}, []

    def reducer(self):
        concentric = self.r.random() < 0.5
        length, r1, r2 = self.log(1, 5e3), self.log(1, 1500), self.log(1, 1500)
        deviation = unit([0, self.r.gauss(0, 1), self.r.gauss(0, 1)])
        if self.r.random() < 0.3:
            # leaning along the axis, so little that the far end stays ahead of the near one
            lean = self.r.uniform(-0.5, 0.5)
            if (r1 - r2) * lean < -0.5 * length:
                lean = -0.5 * length / (r1 - r2)
            deviation[0] = lean
        return {"axis": [length, 0, 0], "deviation": deviation, "radius1": r1, "radius2": r2,
                "concentric": "true" if concentric else "false"}, []

    def valve(self):
        l1, l2 = self.log(5, 2000), self.log(5, 2000)
        angle = self.r.random() < 0.4
        # the cones meet at their apexes; the radius keeps them apart
        a2 = [l2, 0, 0]
        if angle:
            turn = math.radians(self.r.uniform(60, 150))
            a2 = [l2 * math.cos(turn), l2 * math.sin(turn), 0]
        radius = self.r.uniform(0.05, 0.5) * min(l1, l2)
        handle = [0, 0, self.log(5, 2000) if self.r.random() < 0.8 else 0.0]
        return {"angle": "true" if angle else "false", "axis1": [l1, 0, 0], "axis2": a2, "axisHandle": handle,
                "radius": radius, "radiusHandle": self.r.uniform(0.05, 0.5) * max(handle[2], 1.0)}, []

    def duct_section(self, in_plane):
        """W and H for a duct bending in the xy plane: one in the plane (along +-y), one across."""
        w, h = self.log(1, 2000), self.log(1, 2000)
        plane, across = [0, self.sign() * w, 0], [0, 0, self.sign() * h]
        if in_plane is not None:
            plane[1] = math.copysign(min(w, in_plane), plane[1])
        return (plane, across) if self.r.random() < 0.5 else (across, plane)

    def duct_common(self, a):
        rect = self.r.random() < 0.75
        a.update({"thickness": self.r.choice((0.0, 0.5, 0.8, 3.0)), "rectangular": "true" if rect else "false"})
        return a

    def duct_straight(self):
        rect = self.r.random() < 0.7
        w, h = self.log(1, 2000), self.log(1, 2000)
        vw, vh = [0, w, 0], [0, 0, h if rect else w]
        if rect and self.r.random() < 0.15:
            vh = add(vh, [self.r.uniform(-0.5, 0.5) * h, 0, 0])  # not at right angles
        a = {"axis": [self.log(1, 5e4), 0, 0], "vecW": vw, "vecH": vh}
        a = self.duct_common(a)
        a["rectangular"] = "true" if rect else "false"
        return a, []

    def duct_elbow(self):
        theta = math.radians(self.angle())
        leg = self.log(10, 1e4)
        a2 = [leg * math.cos(theta), leg * math.sin(theta), 0]
        if self.r.random() < 0.15:
            a2 = mul(self.log(0.5, 2), a2)
        radius = min(leg, norm(a2)) / math.tan(theta / 2)
        vw, vh = self.duct_section(0.8 * radius)
        a = {"axis1": [leg, 0, 0], "axis2": a2, "vecW": vw, "vecH": vh, "innerShape": self.r.choice((0, 1, 2)),
             "outerShape": self.r.choice((0, 1))}
        return self.duct_common(a), []

    def duct_hopper(self):
        length = self.log(1, 2e4)
        w1, h1 = self.log(1, 2000), self.log(1, 2000)
        near_w, near_h = [0, w1, 0], [0, 0, h1]
        w2, h2 = w1 * self.log(0.01, 3), h1 * self.log(0.01, 3)
        turn = math.radians(self.r.choice((0.0, 0.0, 90.0, 180.0, self.r.uniform(-180, 180))))
        far_w = [0, w2 * math.cos(turn), w2 * math.sin(turn)]
        far_h = [0, -h2 * math.sin(turn), h2 * math.cos(turn)]
        if self.r.random() < 0.2:
            far_w = mul(-1.0, far_w)  # the far W runs the other way
        # a section tilted against the axis, by at most 40 degrees and so little that it stays
        # within its half of the length (the sections do not cross)
        def tilt(size):
            limit = math.degrees(math.asin(min(1.0, 0.45 * length / size)))
            return math.radians(self.r.uniform(-1, 1) * min(40.0, limit))
        if self.r.random() < 0.3:
            t = tilt(norm(far_w))
            far_w = [far_w[1] * math.sin(t), far_w[1] * math.cos(t), far_w[2]]
        if self.r.random() < 0.2:
            t = tilt(h1)
            near_h = [h1 * math.sin(t), 0, h1 * math.cos(t)]
        deviation = [0, 0, 0]
        if self.r.random() < 0.6:
            deviation = [0, self.r.uniform(-1, 1) * (w1 + w2), self.r.uniform(-1, 1) * (h1 + h2)]
        a = {"axis": [length, 0, 0], "vecDeviation": deviation, "vecW1": near_w, "vecH1": near_h, "vecW2": far_w,
             "vecH2": far_h}
        return self.duct_common(a), []

    def duct_scurve(self):
        theta = math.radians(self.r.uniform(1, 80))
        leg = self.log(10, 1e4)
        a1 = [leg, 0, 0]
        a2 = [2 * leg * math.cos(theta), 2 * leg * math.sin(theta), 0]
        a3 = a1
        if self.r.random() < 0.15:
            a3 = mul(self.log(0.5, 2), a1)  # legs out of proportion
        radius = leg / math.tan(theta / 2)
        vw, vh = self.duct_section(0.5 * radius)
        a = {"axis1": a1, "axis2": a2, "axis3": a3, "vecW": vw, "vecH": vh, "shape": self.r.choice((0, 1))}
        return self.duct_common(a), []

    def duct_connection(self):
        a = self.three(True)
        return self.duct_common({"axis1": a[0], "axis2": a[1], "axis3": a[2], "connectionArray": -1}), []

    def plane(self):
        n = self.r.randint(3, 7)
        size = self.log(1, 5e4)
        points = []
        for k in range(n):
            t = 2 * math.pi * (k + self.r.uniform(0, 0.8)) / n
            points += [size * math.cos(t), size * self.r.uniform(0.2, 1) * math.sin(t), 0]
        return {}, [("polygon", {"points": points})]

    def steel_frame(self):
        """dirU and dirV of random lengths, at times not at right angles."""
        u = mul(self.log(0.5, 3), [1, 0, 0])
        v = mul(self.log(0.5, 3), [0, 1, 0])
        if self.r.random() < 0.2:
            v = add(v, mul(self.r.uniform(-0.5, 0.5), u))
        return {"dirU": u, "dirV": v, "length": self.log(1, 3e4)}

    def steel(self, kind):
        a = self.steel_frame()
        hole = None
        if kind in ("steelHSection", "steelISection", "steelTSection", "steelChannel"):
            h, b = self.log(5, 1500), self.log(5, 1500)
            t1 = self.r.uniform(0.02, 0.6) * (b if kind == "steelChannel" else h) / 2
            t2 = self.r.uniform(0.02, 0.4) * h / 2
            t1 = min(t1, 0.9 * b) if kind != "steelChannel" else min(t1, 0.9 * b)
            a.update({"b": b, "h": h, "t1": t1, "t2": t2})
            if kind == "steelTSection":
                outline = [-h / 2, -b / 2, -h / 2 + t2, -b / 2, -h / 2 + t2, -t1 / 2, h / 2, -t1 / 2, h / 2, t1 / 2,
                           -h / 2 + t2, t1 / 2, -h / 2 + t2, b / 2, -h / 2, b / 2]
                shift = self.r.random()
                if shift < 0.3:
                    a["tSectionShift"] = a["length"]
                elif shift < 0.5:
                    a["tSectionShift"] = self.r.choice((0.0, self.r.uniform(-1, 2) * a["length"]))
            elif kind == "steelChannel":
                outline = [-h / 2, -b / 2, -h / 2 + t2, -b / 2, -h / 2 + t2, b / 2 - t1, h / 2 - t2, b / 2 - t1,
                           h / 2 - t2, -b / 2, h / 2, -b / 2, h / 2, b / 2, -h / 2, b / 2]
            else:
                outline = [-h / 2, -b / 2, -h / 2 + t2, -b / 2, -h / 2 + t2, -t1 / 2, h / 2 - t2, -t1 / 2, h / 2 - t2,
                           -b / 2, h / 2, -b / 2, h / 2, b / 2, h / 2 - t2, b / 2, h / 2 - t2, t1 / 2, -h / 2 + t2,
                           t1 / 2, -h / 2 + t2, b / 2, -h / 2, b / 2]
                if self.r.random() < 0.15:
                    c, s = 0.25 * (h / 2 - t2), 0.2 * t1
                    hole = [-c, -s, -c, s, c, s, c, -s]
        elif kind == "steelAngle":
            sa, sb = self.log(5, 1000), self.log(5, 1000)
            t1, t2 = self.r.uniform(0.02, 0.5) * sb, self.r.uniform(0.02, 0.5) * sa
            a.update({"a": sa, "b": sb, "t1": t1, "t2": t2})
            outline = [-sa / 2, sb / 2, -sa / 2, -sb / 2, -sa / 2 + t2, -sb / 2, -sa / 2 + t2, sb / 2 - t1, sa / 2,
                       sb / 2 - t1, sa / 2, sb / 2]
        elif kind == "steelFlat":
            w, t = self.log(5, 2000), self.log(0.5, 200)
            a.update({"w": w, "t": t})
            outline = [-t / 2, -w / 2, t / 2, -w / 2, t / 2, w / 2, -t / 2, w / 2]
            if self.r.random() < 0.15:
                hole = [-t / 4, -w / 4, -t / 4, w / 4, t / 4, w / 4, t / 4, -w / 4]
        elif kind == "steelSquarePipe":
            sa, sb = self.log(5, 1500), self.log(5, 1500)
            t = self.r.uniform(0.02, 0.45) * min(sa, sb)
            a.update({"a": sa, "b": sb, "t": t})
            outline = [-sa / 2, -sb / 2, sa / 2, -sb / 2, sa / 2, sb / 2, -sa / 2, sb / 2]
            hole = [-sa / 2 + t, sb / 2 - t, sa / 2 - t, sb / 2 - t, sa / 2 - t, -sb / 2 + t, -sa / 2 + t, -sb / 2 + t]
        elif kind == "steelRoundPipe":
            r = self.log(2, 1000)
            outline = []
            for k in range(12):
                outline += [r * math.cos(k * math.pi / 6), r * math.sin(k * math.pi / 6)]
        else:  # steelCustom: a star of 3 to 9 points, convex or not
            n = self.r.randint(3, 9)
            size = self.log(2, 2000)
            outline = []
            for k in range(n):
                radius = size * (self.r.uniform(0.3, 1) if n > 3 else 1)
                outline += [radius * math.cos(2 * math.pi * k / n), radius * math.sin(2 * math.pi * k / n)]
            if self.r.random() < 0.2:
                s = 0.05 * size
                hole = [-s, -s, -s, s, s, s, s, -s]
        children = [("loop", {"uv": outline})]
        if hole:
            children.append(("loop", {"uv": hole}))
        return a, children

    KINDS = ["cylinder", "flange", "elbow", "tee", "box", "reducer", "valve", "ductStraight", "ductElbow",
             "ductHopper", "ductScurve", "ductConnection", "plane", "unknown", "steelCustom", "steelHSection",
             "steelISection", "steelTSection", "steelAngle", "steelChannel", "steelFlat", "steelSquarePipe",
             "steelRoundPipe"]
    DIRECTIONS = {"axis", "axis1", "axis2", "axis3", "axisHandle", "deviation", "vecW", "vecH", "vecW1", "vecH1",
                  "vecW2", "vecH2", "vecDeviation", "dirU", "dirV"}

    def element(self, kind):
        makers = {"cylinder": self.cylinder, "flange": self.flange, "elbow": self.elbow, "tee": self.tee,
                  "box": self.box, "reducer": self.reducer, "valve": self.valve, "ductStraight": self.duct_straight,
                  "ductElbow": self.duct_elbow, "ductHopper": self.duct_hopper, "ductScurve": self.duct_scurve,
                  "ductConnection": self.duct_connection, "plane": self.plane, "unknown": lambda: ({}, [])}
        attributes, children = makers[kind]() if kind in makers else self.steel(kind)
        m, at = self.placement()

        def turn(v):
            return [dot(m[i], v) for i in range(3)]

        ident = self.next_id
        self.next_id += 1
        out = {"id": ident, "name": "R%d-%s" % (ident, kind)}
        if kind != "plane":
            out["refPoint"] = at
        for key, value in attributes.items():
            out[key] = turn(value) if key in self.DIRECTIONS else value
        if kind in ("cylinder", "flange", "elbow", "tee", "reducer", "valve") or kind.startswith("duct"):
            for end in ("connection1", "connection2"):
                if kind != "ductConnection":
                    out.setdefault(end, -1)
        placed = []
        for tag, child in children:
            if tag == "polygon":
                p = child["points"]
                child = {"points": sum((add(turn(p[i:i + 3]), at) for i in range(0, len(p), 3)), [])}
            placed.append((tag, child))
        return out, placed


def text(value):
    if isinstance(value, list):
        return vec(value) if len(value) == 3 else " ".join(fmt(c) for c in value)
    if isinstance(value, float):
        return fmt(value)
    return str(value)


def write(seed, count, path):
    plant = Plant(seed)
    models = {"1": [], "3": [], "0": [], "2": []}
    for k in range(count):
        kind = Plant.KINDS[k % len(Plant.KINDS)] if k < len(Plant.KINDS) else plant.r.choice(Plant.KINDS)
        element = plant.element(kind)
        model = "1" if kind in ("plane", "unknown") else "2" if kind.startswith("steel") else \
            "0" if kind.startswith("duct") else "3"
        models[model].append((kind, element))
    lines = ['<?xml version="1.0" encoding="UTF-8"?>',
             "<!-- A random plant of %d elements, seed %d (tests/sceneexport/randomplant.py). -->" % (count, seed),
             '<primitiveFile formatVersion="1">']
    for number, (kind, elements) in enumerate(models.items(), start=1):
        lines.append('  <model kind="%s">' % kind)
        lines.append('    <group number="%d" name="random-%d">' % (number, number))
        for tag, (attributes, children) in elements:
            head = "      <%s %s" % (tag, " ".join('%s="%s"' % (k, text(v)) for k, v in attributes.items()))
            if not children:
                lines.append(head + "/>")
                continue
            lines.append(head + ">")
            for child, values in children:
                lines.append("        <%s %s/>" % (child, " ".join('%s="%s"' % (k, text(v))
                                                             for k, v in values.items())))
            lines.append("      </%s>" % tag)
        lines.append("    </group>")
        lines.append("  </model>")
    lines.append("</primitiveFile>")
    with open(path, "w", encoding="utf-8") as out:
        out.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    if len(sys.argv) != 4:
        sys.exit(__doc__)
    write(int(sys.argv[1]), int(sys.argv[2]), sys.argv[3])
