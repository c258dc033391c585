#!/usr/bin/env python3
# Writes resources/strokes/main-job.jsonl, the main job's drawing script
# (docs/main-job.md): a filled sky, a stamp-brush sun, brush hills on a
# second layer cut by the eraser, pen birds, a stray line undone and redone
# and undone, a hidden draft layer and a signature. Strokes are 6 s apart
# so the time-lapse takes one frame per stroke. Run from the repository root.
import json, math
lines = []
t = [0.0]
def ctl(**kw):
    d = {"do": kw.pop("do")}; d.update(kw); lines.append(json.dumps(d))
def stroke(points, p0=0.4, p1=0.9, dt=0.012, tilt=0.3, az=0.125):
    n = len(points)
    for i, (x, y) in enumerate(points):
        f = i / max(n - 1, 1)
        pr = p0 + (p1 - p0) * math.sin(math.pi * f) if n > 1 else p1
        lines.append(json.dumps({"x": round(x, 2), "y": round(y, 2), "t": round(t[0], 3),
                                 "pressure": round(pr, 3), "tilt": tilt, "azimuth": az}))
        t[0] += dt
    t[0] += 6.0  # a pause: the time-lapse takes a snapshot per stroke
def line(a, b, n=24):
    return [(a[0] + (b[0]-a[0]) * i/(n-1), a[1] + (b[1]-a[1]) * i/(n-1)) for i in range(n)]
def wave(y, amp, x0=4, x1=636, n=36, phase=0.0, k=2):
    return [(x0 + (x1-x0)*i/(n-1), y + amp*math.sin(phase + k*math.pi*i/(n-1))) for i in range(n)]
def spiral(cx, cy, r0, r1, turns, n=44):
    return [(cx + (r0+(r1-r0)*i/(n-1))*math.cos(2*math.pi*turns*i/(n-1)),
             cy + (r0+(r1-r0)*i/(n-1))*math.sin(2*math.pi*turns*i/(n-1))) for i in range(n)]
ctl(do="layer", index=0, name="Sky")
ctl(do="tool", tool="fill"); ctl(do="color", color="#9fd3f0")
stroke([(320, 240)])
ctl(do="tool", tool="brush", size=36); ctl(do="color", color="#ffc02e")
stroke(spiral(510, 110, 4, 38, 2.5))
ctl(do="layer", index=1, name="Hills", opacity=0.85)
ctl(do="tool", tool="brush", size=70); ctl(do="color", color="#2f8f46")
stroke(wave(400, 30, phase=0.3))
ctl(do="stroke")
stroke(wave(450, 20, phase=2.0, k=3))
ctl(do="tool", tool="eraser", size=28)
stroke(line((120, 470), (230, 360), 18))
ctl(do="tool", tool="pen", size=5); ctl(do="color", color="#1b2a4a")
stroke([(150 + 20*i/11, 150 - 12*math.sin(math.pi*i/11)) for i in range(12)] +
       [(170 + 20*i/11, 150 - 12*math.sin(math.pi*i/11)) for i in range(1, 12)], p0=0.5, p1=1.0)
ctl(do="stroke")
stroke([(240 + 24*i/11, 110 - 14*math.sin(math.pi*i/11)) for i in range(12)] +
       [(264 + 24*i/11, 110 - 14*math.sin(math.pi*i/11)) for i in range(1, 12)], p0=0.5, p1=1.0)
ctl(do="stroke")
stroke(line((60, 60), (600, 300), 24), p0=0.3, p1=1.0)   # a stray line, undone
ctl(do="undo"); ctl(do="redo"); ctl(do="undo")
ctl(do="layer", index=2, name="Draft", visible=False)
ctl(do="tool", tool="pen", size=8); ctl(do="color", color="#d0213a")
ctl(do="layer", index=2, visible=True)
stroke(line((40, 40), (200, 40), 16))
ctl(do="layer", index=2, visible=False)
ctl(do="layer", index=3, name="Signature", opacity=0.9)
ctl(do="tool", tool="pen", size=4); ctl(do="color", color="#5a2d82")
stroke([(520 + 80*i/39, 440 + 10*math.sin(6*math.pi*i/39)) for i in range(40)], p0=0.4, p1=1.0)
open("resources/strokes/main-job.jsonl", "w").write("\n".join(lines) + "\n")
print(len(lines))
