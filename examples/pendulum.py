"""Runs the pendulum example for one second and compares the bar with theory.

    pendula3d --automation examples/pendulum.py examples/pendulum.pd3

The bar (0.6 m long, 0.04 m wide, 1 kg) hangs from a pivot at one end and
starts 10 degrees from the vertical. For a small swing its angle follows
theta(t) = theta0 cos(omega t), with the first amplitude correction of the
period, omega = omega0 (1 - theta0^2 / 16), omega0 = sqrt(m g d / I),
I = m (L^2 + w^2) / 12 + m d^2 about the pivot and d = L / 2 from the pivot
to the centre. The pivot is 0.3 m (= d) above the origin, so
the centre is at x = d sin(theta), z = d (1 - cos(theta)).
"""

import math
import sys

import pendula3d

if len(sys.argv) < 2:
    sys.exit("usage: pendula3d --automation pendulum.py DOCUMENT.pd3")

doc = Application.Documents.Open(sys.argv[1])
if not doc.RunTo(50):  # 50 frames of 0.02 s
    sys.exit("the engine stopped before frame 50")

bar = doc.Bodies.Item("pendulum")
x, y, z, rx, ry, rz = bar.GetConfig()
gx, gy, gz = doc.Gravity.GetGravityVector()

length, width, mass = 0.6, 0.04, 1.0
d = length / 2
theta0 = math.radians(10)
inertia = mass * (length**2 + width**2) / 12 + mass * d**2
omega = math.sqrt(mass * abs(gz) * d / inertia) * (1 - theta0**2 / 16)
theta = theta0 * math.cos(omega * doc.Time)

print(f"Time {doc.Time:.6f} s (frame {doc.CurrentFrame} of {doc.NumFrames})")
print(f"bar centre   x {x:.6f} m  z {z:.6f} m")
print(f"analytic     x {d * math.sin(theta):.6f} m  z {d * (1 - math.cos(theta)):.6f} m")
