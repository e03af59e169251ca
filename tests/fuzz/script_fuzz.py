"""Drives Pendula 3D's objects with random member calls and hostile values.

Run by the program, usually through script_fuzz_driver.py:

    pendula3d --automation script_fuzz.py --seed N --work DIR --log FILE
              [--calls N] [--seconds S] [--slow F] [--keep-going] DOCUMENT.pd3...

It opens copies of the documents given (the examples), builds documents of its
own from them (bodies, inputs and meters added and removed, values set, saved
under new names and opened again), and walks the object tree with calls drawn
from a seeded generator: members found by name, arguments plausible or
hostile (NaN, infinities, 5e-324, 1e308, huge whole numbers, empty, NUL and
1 MB texts, values of the wrong type, objects of closed documents and removed
bodies, arguments given by name). Each call is written to the log before it
is made, so that a crash or a hang names it; the same seed draws the same
calls again.

After every call it checks:
- the call ended in a value or in an error the program explains (a
  DispatchError with a code and a text of its own, or Python's TypeError,
  AttributeError or IndexError naming what was wrong), within its time;
- the values read back from the objects it touched are finite and inside
  their limits (colours 0 to 1, extents and radii not negative, an input's
  Min <= Value <= Max, frames within the history, ...), and what a setter
  was given reads back as the setter's rule says;
- objects of closed documents and removed objects answer with error 1010;
- every document it saves opens again with the same objects.

A failed check is a finding: it is written to the log and to standard error
("FINDING ...") with the seed and the call; the run then ends with status 3
(with --keep-going it goes on and counts them).
"""

import argparse
import math
import os
import random
import shutil
import signal
import stat
import sys
import threading
import time

import pendula3d

DispatchError = pendula3d.DispatchError

# Codes a call may fail with: the automation errors and the layer's own
# (unknown names, type mismatches, missing arguments, out of memory).
AUTOMATION_CODES = set(range(1001, 1014))
def signed(code):
    return code - (1 << 32) if code >= 1 << 31 else code


LAYER_CODES = {signed(c) for c in (
    0x80020006,  # unknown name
    0x80020003,  # member not found
    0x80020005,  # type mismatch
    0x8002000E,  # bad argument count
    0x8002000F,  # argument not optional
    0x800A017F,  # read-only property
    0x8007000E,  # out of memory
)}
OBJECT_GONE = 1010

VECTOR_IDS = [1392, 1394, 1399, 1414, 1416, 1417]
TOOLS = [32903, 32772, 32773, 32774, 32775, 32776, 32777, 32778, 32779]

# Texts that must never reach a script: the program's internals.
LEAKED_WORDS = ["std::", "bad_alloc", "basic_string", "pybind11", "Unable to convert", "%1", "%2", "%d", "(null)",
                "nullptr", "Assertion", "what():"]


def as_flag(value):
    """A value given for a yes/no argument as the program takes it: a text is
    "True" or "False" in any case, or a number that is yes unless 0 (so "-0"
    is no, where Python's bool() says yes)."""
    if isinstance(value, str):
        if value.lower() in ("true", "false"):
            return value.lower() == "true"
        try:
            return float(value) != 0.0
        except ValueError:
            return bool(value)
    return bool(value)


class CallDeadline(Exception):
    """The harness's own time limit for one call ran out."""


class Finding(Exception):
    pass


def on_alarm(signum, frame):
    raise CallDeadline()


class Log:
    def __init__(self, path):
        self.fd = os.open(path, os.O_WRONLY | os.O_CREAT | os.O_APPEND, 0o644)

    def write(self, text):
        # Written at once, before the call: a crash loses nothing.
        os.write(self.fd, (text + "\n").encode("utf-8", "backslashreplace"))


def shown(value, depth=0):
    """A value as the log shows it: short, one line."""
    if isinstance(value, str):
        if len(value) > 60:
            return "<str of %d chars %r...>" % (len(value), value[:12])
        return repr(value)
    if isinstance(value, bytes):
        if len(value) > 60:
            return "<bytes of %d %r...>" % (len(value), value[:12])
        return repr(value)
    if isinstance(value, pendula3d.Object):
        return "<%s>" % label_of(value)
    if isinstance(value, (list, tuple)) and depth < 2:
        inner = ", ".join(shown(v, depth + 1) for v in value[:6]) + (", ..." if len(value) > 6 else "")
        return ("[%s]" if isinstance(value, list) else "(%s)") % inner
    text = repr(value)
    return text if len(text) <= 60 else text[:57] + "..."


LABELS = {}


def label_of(obj):
    try:
        key = hash(obj)
    except Exception:
        return "?"
    return LABELS.get(key, class_of(obj))


def class_of(obj):
    text = repr(obj)
    if text.startswith("<pendula3d.Object ") and text.endswith(">"):
        return text[len("<pendula3d.Object "):-1]
    return "?"


def finite(x):
    return isinstance(x, float) and math.isfinite(x)


class FloatKind(float):
    """A float of a class of the script's own."""


class IntKind(int):
    """An int of a class of the script's own."""


class Strange:
    """An object of no type the program knows, which fails whatever it is asked."""

    def __float__(self):
        raise RuntimeError("asked for a number")

    def __index__(self):
        raise RuntimeError("asked for an index")


# --- The object model: each class's members, what they take and give.
#
# Kinds of value: 'frame', 'count', 'index' (1-based, of the owner),
# 'column', 'real', 'extent', 'unit' (0 to 1), 'bool', 'name', 'path', 'formula',
# 'bodykind', 'vector', 'component', 'quantity', 'tool', 'mode', 'key' (a
# collection's Item or Remove), 'variant', 'size' (a GL context's), 'text'.
#
# Member entries: (kind, arguments, value kind) where kind is
#   'get'    read-only property
#   'prop'   property (value kind: what it is set to)
#   'pget'   read-only property with arguments
#   'pprop'  property with arguments that can be set
#   'method' method (arguments: kinds; a trailing '?' marks an optional one)
#   'outs'   method that gives back n numbers by reference (arguments: n)
COMMON = {
    "ID": ("get", [], None),
    "Name": ("prop", [], "name"),
    "Type": ("get", [], None),
    "Selected": ("prop", [], "bool"),
}
BODY = dict(COMMON)
BODY.update({
    "BodyType": ("get", [], None),
    "Vertices": ("get", [], None),
    "NumVertices": ("get", [], None),
    "Faces": ("get", [], None),
    "NumFaces": ("get", [], None),
    "Transparency": ("prop", [], "real"),
    "GetConfig": ("outs", 6, None),
    "GetBoundingBoxExtents": ("outs", 3, None),
    "SetBoundingBoxExtents": ("method", ["extent", "extent", "extent"], None),
    "ShowVector": ("pprop", ["vector"], "bool"),
    "Color": ("pget", ["component"], None),
})
SPHERE = dict(BODY)
SPHERE["Radius"] = ("prop", [], "extent")
PLACED = dict(COMMON)
PLACED["GetConfig"] = ("outs", 6, None)
CELL = {
    "Formula": ("prop", [], "formula"),
    "Value": ("prop", [], "real"),
}
COLLECTION = {
    "Item": ("pget", ["key"], None),
    "Count": ("get", [], None),
}
EDITABLE = dict(COLLECTION)
EDITABLE["Remove"] = ("method", ["key"], None)

MODEL = {
    "DApplication": {
        "Application": ("get", [], None),
        "FullName": ("get", [], None),
        "Name": ("get", [], None),
        "Visible": ("prop", [], "bool"),
        "Documents": ("get", [], None),
        "ActiveDocument": ("get", [], None),
        "CurrentDirectory": ("prop", [], "folder"),
        "Quit": ("method", [], None),
        "Activate": ("method", [], None),
        "DoAbout": ("method", [], None),
        "GetVersion": ("method", ["variant?"], None),
        "SelectTool": ("method", ["tool", "bool?"], None),
        "Tile": ("method", [], None),
        "Maximize": ("method", [], None),
    },
    "DDocuments": {
        "Item": ("pget", ["dockey"], None),
        "Count": ("get", [], None),
        "Open": ("method", ["path"], None),
    },
    "DDocument": {
        "Name": ("get", [], None),
        "FullName": ("get", [], None),
        "IsRunning": ("get", [], None),
        "Meters": ("get", [], None),
        "Inputs": ("get", [], None),
        "Bodies": ("get", [], None),
        "NumFrames": ("get", [], None),
        "Gravity": ("get", [], None),
        "UnitSettings": ("get", [], None),
        "SelectSet": ("get", [], None),
        "Constraints": ("get", [], None),
        "Time": ("get", [], None),
        "CurrentFrame": ("prop", [], "frame"),
        "Windows": ("get", [], None),
        "MaintainHistory": ("prop", [], "bool"),
        "Save": ("method", [], None),
        "SaveAs": ("method", ["savepath"], None),
        "Run": ("method", [], None),
        "RunTo": ("method", ["frame", "bool?"], None),
        "Stop": ("method", [], None),
        "Reset": ("method", [], None),
        "Close": ("method", ["bool?", "savepath?"], None),
        "Merge": ("method", ["path"], None),
        "EraseHistory": ("method", [], None),
        "GoTo": ("method", ["frame"], None),
        "GLContextAdd": ("method", ["size", "size"], None),
        "Step": ("method", ["bool?"], None),
    },
    "DBodies": dict(EDITABLE, Add=("method", ["bodykind"], None)),
    "DCnstrs": dict(EDITABLE),
    "DInputs": dict(EDITABLE, Add=("method", [], None)),
    "DMeters": dict(EDITABLE, Add=("method", [], None)),
    "DSelectSet": dict(COLLECTION),
    "DWindows": dict(COLLECTION),
    "DBody": BODY,
    "DSphere": SPHERE,
    "DCoord": PLACED,
    "DCamera": PLACED,
    "D3DObj": PLACED,
    "DCnstr": dict(COMMON, **{
        "ConstraintType": ("prop", [], "int"),
        "NumAttachments": ("get", [], None),
        "MotorValue": ("get", [], None),
        "ActuatorValue": ("get", [], None),
        "AttachedBody": ("pget", ["index"], None),
        "AttachedCoord": ("pget", ["index"], None),
    }),
    "DInput": dict(COMMON, **{
        "InputValue": ("prop", [], "real"),
        "Visible": ("prop", [], "bool"),
        "Value": ("prop", [], "real"),
        "Min": ("prop", [], "real"),
        "Max": ("prop", [], "real"),
        "Steps": ("prop", [], "count"),
    }),
    "DMeter": dict(COMMON, **{
        "NumColumns": ("get", [], None),
        "Visible": ("prop", [], "bool"),
        "x": ("method", ["frame?"], None),
        "y1": ("method", ["frame?"], None),
        "y2": ("method", ["frame?"], None),
        "y3": ("method", ["frame?"], None),
        "y4": ("method", ["frame?"], None),
        "DeleteColumn": ("method", ["column"], None),
        "AllocateColumns": ("method", ["count"], None),
        "Column": ("pget", ["column"], None),
    }),
    "DCell": CELL,
    "DMeterCell": CELL,
    "DGravity": {
        "GravityType": ("prop", [], "int"),
        "GetGravityVector": ("outs", 3, None),
        "SetGravityVector": ("method", ["real", "real", "real"], None),
    },
    "DUnitSettings": {
        "Units": ("pprop", ["quantity"], "text"),
    },
    "DWindow": dict(COMMON, View=("get", [], None)),
    "D3DView": {"Camera": ("get", [], None)},
    "DGLContext": {
        "NeedsRender": ("get", [], None),
        "Render": ("method", ["mode"], None),
    },
}

# Members that may take long (a run, a file): the harness's time limit
# interrupts them, and they must stop at once when it does.
BLOCKING = {"RunTo", "Step", "Run", "Save", "SaveAs", "Close", "Open", "Merge", "Quit"}


class Ref:
    """An object the harness holds, where it came from, and whether it is gone."""

    def __init__(self, obj, label, doc=None, parent=None):
        self.obj = obj
        self.label = label
        self.cls = class_of(obj)
        self.doc = doc          # the DocRef it belongs to
        self.parent = parent    # the Ref it came from (a cell's body)
        self.gone = False       # known to be destroyed
        self.maybe_gone = False  # may be destroyed (a coord of a removed body)
        LABELS[hash(obj)] = label

    def is_gone(self):
        r = self
        while r is not None:
            if r.gone:
                return True
            r = r.parent
        return bool(self.doc and self.doc.gone)

    def is_uncertain(self):
        r = self
        while r is not None:
            if r.maybe_gone:
                return True
            r = r.parent
        return False


class DocRef(Ref):
    def __init__(self, obj, label, path):
        super().__init__(obj, label)
        self.doc = None
        self.path = path
        self.tool = None


class Harness:
    def __init__(self, args):
        self.args = args
        self.rng = random.Random(args.seed)
        self.log = Log(args.log)
        self.work = os.path.abspath(args.work)
        # The documents given are copied first: every path the calls are
        # given lies in the work folder, so that no save reaches the
        # originals.
        originals = os.path.join(self.work, "originals")
        os.makedirs(originals, exist_ok=True)
        self.sources = []
        for path in args.documents:
            copy = os.path.join(originals, os.path.basename(path))
            shutil.copyfile(path, copy)
            self.sources.append(copy)
        self.slow = args.slow
        self.calls = 0
        self.findings = []
        self.seen_findings = set()
        self.docs = []
        self.refs = []
        self.gone = []
        self.saved = []
        self.serial = 0
        self.checked_classes = set()
        self.last_tool = None
        self.app = Ref(Application, "App")
        self.big = "x" * (1 << 20)
        self.started = time.monotonic()
        self.current = ""
        self.deep = False
        os.makedirs(self.work, exist_ok=True)
        self.make_files()
        signal.signal(signal.SIGALRM, on_alarm)

    # --- Files the paths are drawn from

    def make_files(self):
        w = self.work
        self.folder = os.path.join(w, "folder")
        os.makedirs(self.folder, exist_ok=True)
        self.garbage = os.path.join(w, "garbage.pd3")
        with open(self.garbage, "wb") as f:
            f.write(bytes(self.rng.randrange(256) for _ in range(4096)))
        self.empty = os.path.join(w, "empty.pd3")
        open(self.empty, "wb").close()
        self.text = os.path.join(w, "text.pd3")
        with open(self.text, "w") as f:
            f.write("not a document\n")
        self.truncated = None
        if self.sources:
            self.truncated = os.path.join(w, "truncated.pd3")
            with open(self.sources[0], "rb") as f:
                data = f.read()
            with open(self.truncated, "wb") as f:
                f.write(data[: len(data) // 2])
        self.fifo = os.path.join(w, "fifo.pd3")
        if not os.path.exists(self.fifo):
            os.mkfifo(self.fifo)
        self.readonly = os.path.join(w, "readonly")
        os.makedirs(self.readonly, exist_ok=True)
        os.chmod(self.readonly, 0o500)

    def new_path(self, suffix=".pd3"):
        self.serial += 1
        names = ["saved-%d%s" % (self.serial, suffix), "saved %d ünï%s" % (self.serial, suffix),
                 "s%d-" % self.serial + "n" * 200 + suffix]
        name = self.rng.choice(names)
        return os.path.join(self.work, name)

    # --- Findings

    def finding(self, kind, text):
        # The same finding again (another object, another number) is
        # logged, and told once.
        key = (kind, "".join(c for c in text if not c.isdigit())[:50])
        line = "FINDING seed %d call %d: %s: %s (during: %s)" % (self.args.seed, self.calls, kind, text,
                                                                  self.current)
        self.log.write(line)
        if key not in self.seen_findings:
            print(line, file=sys.stderr, flush=True)
            self.seen_findings.add(key)
            self.findings.append(line)
        if not self.args.keep_going:
            raise Finding(line)

    # --- Calls

    def limit(self, name):
        base = 4.0 if name in BLOCKING else 2.0
        return base * self.slow

    def call(self, text, fn, name="", expect_gone=False, uncertain=False):
        """Makes one call with the harness's time limit; gives (ok, value or exception)."""
        self.calls += 1
        self.current = text
        self.log.write("#%d %s" % (self.calls, text))
        start = time.monotonic()
        limit = self.limit(name)
        outcome = None
        try:
            signal.setitimer(signal.ITIMER_REAL, limit)
            try:
                outcome = (True, fn())
            finally:
                signal.setitimer(signal.ITIMER_REAL, 0)
        except CallDeadline as e:
            outcome = (False, e)
        except Finding:
            raise
        except BaseException as e:  # noqa: B902 - every error is judged below
            outcome = (False, e)
        took = time.monotonic() - start
        ok, value = outcome
        if isinstance(value, CallDeadline):
            if name not in BLOCKING:
                self.finding("slow", "%s took longer than %.1f s" % (text, limit))
            elif took > limit + 1.0 * self.slow:
                self.finding("slow", "%s went on %.1f s after it was interrupted" % (text, took - limit))
            return outcome
        if took > limit * 2 + 1:
            self.finding("slow", "%s took %.1f s" % (text, took))
        if not ok:
            self.judge_error(text, value, expect_gone)
        elif expect_gone and not uncertain:
            self.finding("stale", "%s answered %s on an object that is gone" % (text, shown(value)))
        return outcome

    def judge_error(self, text, error, expect_gone=False):
        if isinstance(error, DispatchError):
            code = error.code
            desc = error.description
            if not isinstance(code, int) or code not in AUTOMATION_CODES | LAYER_CODES:
                self.finding("error code", "%s raised code %r: %s" % (text, code, desc))
            if not isinstance(desc, str) or len(desc.strip()) < 8:
                self.finding("unexplained", "%s raised %r with no reason" % (text, code))
            for word in LEAKED_WORDS:
                if isinstance(desc, str) and word in desc[:2000]:
                    self.finding("leak", "%s raised a text with %r: %s" % (text, word, desc[:200]))
            if error.source != "Pendula 3D":
                self.finding("error source", "%s raised with source %r" % (text, error.source))
            if expect_gone and code not in (OBJECT_GONE,) and code not in LAYER_CODES:
                self.finding("stale", "%s on an object that is gone raised %d, not 1010: %s" % (text, code, desc))
            # Quoted texts are cut at their start; a path at twice the
            # system's longest.
            if len(desc) > 10000:
                self.finding("long error", "%s raised a text of %d characters" % (text, len(desc)))
            return
        if isinstance(error, (TypeError, AttributeError, IndexError)):
            msg = str(error)
            if len(msg) < 8:
                self.finding("unexplained", "%s raised %s %r" % (text, type(error).__name__, msg))
            for word in LEAKED_WORDS:
                if word in msg[:2000]:
                    self.finding("leak", "%s raised %s with %r: %s" % (text, type(error).__name__, word, msg[:200]))
            return
        if isinstance(error, (UnicodeEncodeError, OverflowError)):
            # Python's own refusals of a str with a lone surrogate and of an
            # int beyond any double.
            return
        if isinstance(error, RuntimeError) and "thread" in str(error):
            return
        self.finding("error kind", "%s raised %s: %s" % (text, type(error).__name__, str(error)[:300]))

    # --- Reading (checked)

    def read(self, ref, member, *args, allow_none=False):
        """Reads a member of a live object; a failure is a finding unless the object may be gone."""
        text = "%s.%s%s" % (ref.label, member, ("(%s)" % ", ".join(shown(a) for a in args)) if args else "")
        gone = ref.is_gone()

        def get():
            attr = getattr(ref.obj, member)
            return attr(*args) if args or MODEL.get(ref.cls, {}).get(member, ("",))[0] in ("outs", "method") \
                else attr
        ok, value = self.call(text, get, member, expect_gone=gone, uncertain=ref.is_uncertain())
        if not ok:
            if isinstance(value, DispatchError) and value.code == OBJECT_GONE:
                if not gone and not ref.is_uncertain():
                    self.finding("gone", "%s: a live object answered 1010: %s" % (text, value.description))
                ref.gone = True
                raise Gone()
            if isinstance(value, CallDeadline):
                raise Gone()
            if not gone:
                self.finding("read", "%s failed: %s: %s" % (text, type(value).__name__, str(value)[:200]))
            raise Gone()
        if gone and not ref.is_uncertain():
            raise Gone()
        if value is None and not allow_none:
            self.finding("read", "%s gave None" % text)
            raise Gone()
        return value

    def check(self, cond, text):
        if not cond:
            self.finding("limit", text)

    # --- Sweeps: read everything an object offers, check its limits

    def sweep(self, ref):
        if ref.is_gone():
            return
        fn = getattr(self, "sweep_" + ref.cls, None)
        try:
            self.check_members(ref)
            if ref.cls in ("DBody", "DSphere", "DCnstr", "DInput", "DMeter", "DCoord", "DCamera", "DWindow"):
                self.sweep_common(ref)
            if fn:
                fn(ref)
        except Gone:
            pass

    def check_members(self, ref):
        if ref.cls in self.checked_classes:
            return
        self.checked_classes.add(ref.cls)
        table = MODEL.get(ref.cls)
        names = set(dir(ref.obj))
        if table is None:
            self.finding("model", "class %s is not in the harness's table (members %s)" % (ref.cls, sorted(names)))
            return
        missing = set(table) - names
        extra = names - set(table)
        if missing or extra:
            self.finding("model", "class %s: members the table lacks %s, members it has that are gone %s"
                         % (ref.cls, sorted(extra), sorted(missing)))

    def sweep_common(self, ref):
        ident = self.read(ref, "ID")
        self.check(isinstance(ident, int), "%s.ID is %r" % (ref.label, ident))
        name = self.read(ref, "Name")
        self.check(isinstance(name, str) and name != "" and "\0" not in name and len(name) <= 32767,
                   "%s.Name is %s" % (ref.label, shown(name)))
        kind = self.read(ref, "Type")
        expected = {"DBody": 1, "DSphere": 1, "DCoord": 2, "DCnstr": 3, "DMeter": 4, "DInput": 5, "DWindow": 0,
                    "DCamera": 0}.get(ref.cls)
        if ref.cls != "DCamera":
            self.check(kind == expected, "%s.Type is %r for a %s" % (ref.label, kind, ref.cls))
        self.check(isinstance(self.read(ref, "Selected"), bool), "%s.Selected is no bool" % ref.label)

    def sweep_DBody(self, ref):
        bt = self.read(ref, "BodyType")
        self.check(bt in range(0, 6), "%s.BodyType is %r" % (ref.label, bt))
        if ref.cls == "DSphere":
            self.check(bt == 1, "%s is a DSphere with BodyType %r" % (ref.label, bt))
        tr = self.read(ref, "Transparency")
        self.check(tr in (0.0, 0.5), "%s.Transparency is %r" % (ref.label, tr))
        config = self.read(ref, "GetConfig")
        self.check(len(config) == 6 and all(finite(v) for v in config), "%s.GetConfig() is %r" % (ref.label, config))
        ext = self.read(ref, "GetBoundingBoxExtents")
        self.check(len(ext) == 3 and all(finite(v) and v >= 0 for v in ext),
                   "%s.GetBoundingBoxExtents() is %r" % (ref.label, ext))
        nv = self.read(ref, "NumVertices")
        nf = self.read(ref, "NumFaces")
        self.check(isinstance(nv, int) and nv >= 0 and isinstance(nf, int) and nf >= 0,
                   "%s has %r vertices and %r faces" % (ref.label, nv, nf))
        if nv <= 5000:
            verts = self.read(ref, "Vertices", allow_none=True)
            if nv == 0:
                self.check(verts is None, "%s.Vertices of no vertices is %s" % (ref.label, shown(verts)))
            else:
                self.check(isinstance(verts, list) and len(verts) == 3 * nv and all(finite(v) for v in verts),
                           "%s.Vertices: %s for %d vertices" % (ref.label, shown(verts), nv))
            faces = self.read(ref, "Faces", allow_none=True)
            if faces is not None:
                at, count = 0, 0
                while at < len(faces):
                    n = faces[at]
                    ok = isinstance(n, int) and 0 <= n <= len(faces) - at - 1
                    self.check(ok, "%s.Faces: a face of %r corners at %d" % (ref.label, n, at))
                    if not ok:
                        break
                    corners = faces[at + 1: at + 1 + n]
                    self.check(all(0 <= c < nv for c in corners),
                               "%s.Faces: corners %r beyond %d vertices" % (ref.label, corners, nv))
                    at += n + 1
                    count += 1
        for vid in self.rng.sample(VECTOR_IDS, 2):
            self.check(isinstance(self.read(ref, "ShowVector", vid), bool), "%s.ShowVector(%d)" % (ref.label, vid))
        for c in (1, 2, 3):
            cell = self.read(ref, "Color", c)
            cref = self.adopt(cell, "%s.Color(%d)" % (ref.label, c), ref.doc, ref)
            v = self.read(cref, "Value")
            formula = self.read(cref, "Formula")
            self.check(isinstance(formula, str), "%s.Formula is no str" % cref.label)
            # A formula of time reads what it computes; a number is held to
            # the channel's range.
            if constant(formula):
                self.check(finite(v) and 0.0 <= v <= 1.0, "%s.Value is %r" % (cref.label, v))
        if ref.cls == "DSphere":
            r = self.read(ref, "Radius")
            self.check(finite(r) and r >= 0, "%s.Radius is %r" % (ref.label, r))
            self.check(all(abs(e - 2 * r) <= 1e-9 * max(1.0, r) for e in ext),
                       "%s: radius %r, extents %r" % (ref.label, r, ext))

    sweep_DSphere = sweep_DBody

    def sweep_DCoord(self, ref):
        config = self.read(ref, "GetConfig")
        self.check(len(config) == 6 and all(finite(v) for v in config), "%s.GetConfig() is %r" % (ref.label, config))

    sweep_DCamera = sweep_DCoord

    def sweep_DCnstr(self, ref):
        ct = self.read(ref, "ConstraintType")
        self.check(ct in range(0, 16), "%s.ConstraintType is %r" % (ref.label, ct))
        n = self.read(ref, "NumAttachments")
        self.check(isinstance(n, int) and 0 <= n <= 16, "%s.NumAttachments is %r" % (ref.label, n))
        for i in range(1, n + 1):
            coord = self.read(ref, "AttachedCoord", i, allow_none=True)
            if coord is not None:
                # A coord lives on when its constraint or its body goes.
                self.adopt(coord, "%s.AttachedCoord(%d)" % (ref.label, i), ref.doc, None)
            body = self.read(ref, "AttachedBody", i, allow_none=True)
            if body is not None:
                self.check(class_of(body) in ("DBody", "DSphere"), "%s.AttachedBody(%d) is %r" % (ref.label, i, body))
        self.check(self.read(ref, "AttachedCoord", n + 1, allow_none=True) is None,
                   "%s.AttachedCoord past the count" % ref.label)
        for member in ("MotorValue", "ActuatorValue"):
            cell = self.read(ref, member)
            cref = self.adopt(cell, "%s.%s" % (ref.label, member), ref.doc, ref)
            v = self.read(cref, "Value")
            formula = self.read(cref, "Formula")
            self.check(isinstance(formula, str), "%s.Formula is no str" % cref.label)
            if constant(formula):
                self.check(finite(v), "%s.Value is %r" % (cref.label, v))

    def sweep_DInput(self, ref):
        v = self.read(ref, "Value")
        lo = self.read(ref, "Min")
        hi = self.read(ref, "Max")
        steps = self.read(ref, "Steps")
        self.check(all(finite(x) for x in (v, lo, hi)) and lo <= v <= hi,
                   "%s: Min %r, Value %r, Max %r" % (ref.label, lo, v, hi))
        self.check(isinstance(steps, int) and steps >= 1, "%s.Steps is %r" % (ref.label, steps))
        self.check(self.read(ref, "InputValue") == v, "%s.InputValue differs from Value" % ref.label)
        self.check(isinstance(self.read(ref, "Visible"), bool), "%s.Visible" % ref.label)

    def sweep_DMeter(self, ref):
        n = self.read(ref, "NumColumns")
        self.check(isinstance(n, int) and 0 <= n <= 1000, "%s.NumColumns is %r" % (ref.label, n))
        self.check(isinstance(self.read(ref, "Visible"), bool), "%s.Visible" % ref.label)
        for c in range(min(n, 5)):
            cell = self.read(ref, "Column", c)
            cref = self.adopt(cell, "%s.Column(%d)" % (ref.label, c), ref.doc, ref)
            formula = self.read(cref, "Formula")
            self.check(isinstance(formula, str), "%s.Formula" % cref.label)
            value = self.read(ref, ["x", "y1", "y2", "y3", "y4"][c])
            self.check(isinstance(value, float), "%s column %d reads %r" % (ref.label, c, value))

    def sweep_DGravity(self, ref):
        t = self.read(ref, "GravityType")
        self.check(t in (0, 1, 2), "%s.GravityType is %r" % (ref.label, t))
        g = self.read(ref, "GetGravityVector")
        self.check(len(g) == 3 and all(finite(v) for v in g), "%s.GetGravityVector() is %r" % (ref.label, g))
        if t == 1:
            self.check(g == (0.0, 0.0, 0.0), "%s: gravity off gives %r" % (ref.label, g))

    def sweep_DUnitSettings(self, ref):
        for q in (1, 3, 11):
            self.check(isinstance(self.read(ref, "Units", q), str), "%s.Units(%d)" % (ref.label, q))
        self.check(self.read(ref, "Units", 8) == self.read(ref, "Units", 9), "%s: torque and energy units differ"
                   % ref.label)

    def sweep_DGLContext(self, ref):
        self.check(isinstance(self.read(ref, "NeedsRender"), bool), "%s.NeedsRender" % ref.label)

    def sweep_DDocument(self, ref):
        # A run going on moves on between two reads (each call lets it take
        # its frames): the frame shown first, and the cross-checks only of a
        # still document.
        running = self.read(ref, "IsRunning")
        cf = self.read(ref, "CurrentFrame")
        nf = self.read(ref, "NumFrames")
        t = self.read(ref, "Time")
        self.check(isinstance(nf, int) and nf >= 0, "%s.NumFrames is %r" % (ref.label, nf))
        self.check(isinstance(cf, int) and 0 <= cf <= max(0, nf - 1),
                   "%s.CurrentFrame %r with %r frames" % (ref.label, cf, nf))
        self.check(finite(t) and t >= 0, "%s.Time is %r" % (ref.label, t))
        if cf == 0 and not running and self.read(ref, "MaintainHistory"):
            self.check(t == 0.0, "%s: Time %r at frame 0" % (ref.label, t))
        self.check(isinstance(running, bool), "%s.IsRunning" % ref.label)
        self.check(isinstance(self.read(ref, "Name"), str), "%s.Name" % ref.label)
        self.check(isinstance(self.read(ref, "FullName"), str), "%s.FullName" % ref.label)
        for member in ("Bodies", "Constraints", "Inputs", "Meters", "SelectSet", "Windows"):
            coll = self.read(ref, member)
            cref = self.adopt(coll, "%s.%s" % (ref.label, member), ref, None)
            self.check_members(cref)
            count = self.read(cref, "Count")
            self.check(isinstance(count, int) and count >= 0, "%s.Count is %r" % (cref.label, count))
            try:
                items = list(coll)
            except Exception as e:  # noqa: BLE001
                self.finding("read", "list(%s) failed: %s" % (cref.label, e))
                continue
            self.check(len(items) == count == len(coll), "%s: Count %r, len %r" % (cref.label, count, len(items)))
            past = self.read(cref, "Item", count + 1, allow_none=True)
            self.check(past is None, "%s.Item(Count + 1) is %s" % (cref.label, shown(past)))
            want = {"Bodies": ("DBody", "DSphere"), "Constraints": ("DCnstr",), "Inputs": ("DInput",),
                    "Meters": ("DMeter",), "Windows": ("DWindow",)}.get(member)
            for i, item in enumerate(items):
                if item is None:
                    self.check(member == "SelectSet", "%s[%d] is None" % (cref.label, i))
                    continue
                if want:
                    self.check(class_of(item) in want, "%s[%d] is a %s" % (cref.label, i, class_of(item)))
                iref = self.adopt(item, "%s[%d]" % (cref.label, i), ref, None)
                if self.deep:
                    self.sweep(iref)
        for member in ("Gravity", "UnitSettings"):
            obj = self.read(ref, member)
            sub = self.adopt(obj, "%s.%s" % (ref.label, member), ref, None)
            self.sweep(sub)

    def sweep_DApplication(self, ref):
        self.check(self.read(ref, "Name") == "Pendula 3D", "Application.Name")
        self.check(self.read(ref, "Visible") is False, "Application.Visible is not False")
        self.check(self.read(ref, "Application") == ref.obj, "Application.Application")
        active = self.read(ref, "ActiveDocument", allow_none=True)
        live = [d for d in self.docs if not d.gone]
        if active is None:
            self.check(not live, "Application.ActiveDocument is None with %d documents open" % len(live))
        else:
            self.check(any(active == d.obj for d in live), "Application.ActiveDocument is none of the open documents")

    # --- The pool

    def adopt(self, obj, label, doc, parent):
        """The Ref of an object read from the tree: the one held when the harness holds it."""
        for r in self.refs:
            if r.obj == obj and not r.is_gone():
                return r
        r = Ref(obj, label, doc, parent)
        self.refs.append(r)
        if len(self.refs) > 400:
            # The oldest objects of other kinds go first; the gone ones stay
            # a while to be tried again.
            self.gone.extend(x for x in self.refs[:100] if x.is_gone())
            del self.refs[:100]
            del self.gone[:-60]
        return r

    def reconcile(self):
        """Follows the documents the program has open: a closed one's objects are gone."""
        ok, docs = self.call("Application.Documents", lambda: Application.Documents, "Documents")
        if not ok:
            self.finding("read", "Application.Documents failed: %s" % docs)
            return
        ok, count = self.call("Documents.Count", lambda: docs.Count, "Count")
        if not ok:
            return
        open_now = []
        for i in range(1, count + 1):
            ok, d = self.call("Documents.Item(%d)" % i, lambda i=i: docs.Item(i), "Item")
            if ok and d is not None:
                open_now.append(d)
            elif ok:
                self.finding("read", "Documents.Item(%d) is None with Count %d" % (i, count))
        for d in self.docs:
            if not d.gone and not any(d.obj == o for o in open_now):
                d.gone = True
                self.gone.append(d)
        for o in open_now:
            if not any(d.obj == o and not d.gone for d in self.docs):
                self.serial += 1
                self.docs.append(DocRef(o, "d%d" % self.serial, None))
        self.docs = [d for d in self.docs if not d.gone]

    def live_refs(self):
        return [r for r in self.refs if not r.is_gone()]

    # --- Values

    def hostile(self):
        r = self.rng
        pool = [float("nan"), float("inf"), float("-inf"), 5e-324, -5e-324, 1e308, -1e308, 2.2250738585072014e-308,
                -0.0, 2 ** 31, 2 ** 31 - 1, -2 ** 31, -2 ** 31 - 1, 2 ** 63, 2 ** 64, 10 ** 100, -10 ** 100,
                True, False, None, "", "\0", "a\0b", "\udcff", "\ud800", b"\xff\xfe", b"", "ünï€ 名", "1e999",
                " 12 ", "nan", "inf", "-0", "0x10", [], [1, 2], [1.5, "x"], (), {}, object(), 1j, FloatKind(0.5),
                IntKind(3), Strange(), self.big, "y" * 40000, lambda: 0, float, pendula3d]
        choice = r.randrange(len(pool) + 3)
        if choice < len(pool):
            return pool[choice]
        gone = [g for g in self.gone if g is not None]
        if choice == len(pool) and gone:
            return r.choice(gone).obj
        live = self.live_refs() + self.docs
        if choice == len(pool) + 1 and live:
            return r.choice(live).obj
        if self.docs:
            return self.docs[0].obj.RunTo  # a Member
        return None

    def plausible(self, kind, ref):
        r = self.rng
        doc = ref.doc if ref.doc is not None else (ref if isinstance(ref, DocRef) else None)
        kind = kind.rstrip("?")
        if kind == "frame":
            n = 0
            if doc is not None and not doc.is_gone():
                try:
                    n = doc.obj.NumFrames
                except Exception:  # noqa: BLE001
                    n = 0
            return r.choice([0, 1, 2, 5, 10, 20, 40, n, n - 1, n + 1, -1, r.randrange(0, 60)])
        if kind == "count":
            return r.choice([0, 1, 2, 3, 5, 8, 100, -1])
        if kind == "index":
            return r.choice([0, 1, 2, 3, -1])
        if kind == "column":
            return r.choice([0, 1, 2, 3, 4, 5, -1])
        if kind == "real":
            return r.choice([0.0, 0.5, 1.0, -1.0, 2.0, 0.1, 100.0, -9.81, round(r.uniform(-10, 10), 3)])
        if kind == "extent":
            return r.choice([0.1, 0.5, 1.0, 2.0, 0.01, 0.0, round(r.uniform(0.01, 3), 3)])
        if kind == "int":
            return r.choice([0, 1, 2, 3, 4, -1, 13, 15])
        if kind == "bool":
            return r.choice([True, False, 0, 1])
        if kind == "name":
            return r.choice(["arm", "Arm", "link %d" % r.randrange(100), "ünï", "n" * r.choice([1, 200, 32767, 32768]),
                             "crank", "pendulum", "motor"])
        if kind == "text":
            return r.choice(["m", "kg", "", "ünï"])
        if kind in ("path", "savepath"):
            paths = [self.garbage, self.empty, self.text, self.fifo, self.folder, "/dev/null",
                     os.path.join(self.work, "missing.pd3"), os.path.join(self.readonly, "x.pd3")]
            if self.truncated:
                paths.append(self.truncated)
            paths += self.sources * 2 + self.saved * 2
            if kind == "savepath":
                paths += [self.new_path()] * 6
            else:
                paths += [self.copy_source()] * 3
            return r.choice(paths)
        if kind == "folder":
            return r.choice([self.work, self.folder, self.readonly, self.garbage, "", os.path.join(self.work, "no")])
        if kind == "formula":
            refs = [x for x in self.live_refs() if x.cls in ("DBody", "DSphere", "DInput")]
            ident = ""
            if refs:
                try:
                    ident = "[%d]" % r.choice(refs).obj.ID
                except Exception:  # noqa: BLE001
                    ident = "[1]"
            return r.choice(["1", "0.5", "0", "time", "2*time", "sin(time)", "0.3+0.1*sin(time)", "0/0", "1e999",
                             "-3", "2", "", "(", "time*1e308*1e308", ident, ident + "*0.1", "1+" * 5000 + "1",
                             "(" * 3000 + "1" + ")" * 3000, "abs(-0.2)", "sqrt(-1)", "log(0)", "exp(1000)",
                             "1/time", "time/0", "0.1*time"])
        if kind == "bodykind":
            return r.choice(["sphere", "Sphere", "SPHERE", "box", "", "cylinder"])
        if kind == "vector":
            return r.choice(VECTOR_IDS + [0, 1393, -1])
        if kind == "component":
            return r.choice([0, 1, 2, 3, 4])
        if kind == "quantity":
            return r.choice(list(range(0, 13)))
        if kind == "tool":
            return r.choice(TOOLS + [0, -1, 1, 99999] + ([self.last_tool] if self.last_tool else []))
        if kind == "mode":
            return r.choice([0, 1, 2, 3, -1])
        if kind == "size":
            return r.choice([1, 2, 16, 64, 0, -1])
        if kind in ("key", "dockey"):
            return self.key_for(ref, kind)
        if kind == "variant":
            return r.choice([None, "PDENG3D.DLL", "pdeng3d.dll", "other.dll", 1, ""])
        return None

    def key_for(self, ref, kind):
        r = self.rng
        try:
            count = ref.obj.Count
        except Exception:  # noqa: BLE001
            count = 0
        choices = [1, count, count + 1, 0, -1, 2.0, 2.5, "2"]
        if count:
            try:
                item = ref.obj.Item(r.randrange(1, count + 1))
                if item is not None:
                    name = item.Name
                    choices += [name, name.upper(), name.lower(), item]
            except Exception:  # noqa: BLE001
                pass
        return r.choice(choices)

    def value(self, kind, ref):
        if self.rng.random() < 0.2:
            return self.hostile()
        return self.plausible(kind, ref)

    # --- One random member call

    def random_call(self):
        r = self.rng
        pool = self.live_refs() + self.docs + [self.app]
        if self.gone and r.random() < 0.08:
            ref = r.choice(self.gone)
        else:
            ref = r.choice(pool)
        table = MODEL.get(ref.cls)
        if not table:
            return
        if r.random() < 0.01:
            name = r.choice(["Nothing", "name ", "__class__", "Value2", "", "\0"])
            self.call("%s.%s" % (ref.label, shown(name)), lambda: getattr(ref.obj, name), name)
            return
        name = r.choice(sorted(table))
        kind, params, value_kind = table[name]
        if name == "Quit" and r.random() < 0.9:
            return
        # Letter case does not matter.
        spelled = r.choice([name, name, name.lower(), name.upper()]) if r.random() < 0.1 else name
        gone = ref.is_gone()
        uncertain = ref.is_uncertain()
        keywords = {}
        if r.random() < 0.03:
            keywords = {r.choice(["frame", "value", "x", "wait"]): self.value("variant", ref)}

        if kind in ("get", "prop"):
            if kind == "prop" and r.random() < 0.45:
                v = self.value(value_kind, ref)
                self.set_property(ref, name, spelled, v)
                return
            if kind == "get" and r.random() < 0.02:
                v = self.value("variant", ref)
                ok, _ = self.call("%s.%s = %s" % (ref.label, spelled, shown(v)),
                                  lambda: setattr(ref.obj, spelled, v), name, gone, uncertain)
                if ok:
                    self.finding("read-only", "%s.%s took a value" % (ref.label, name))
                return
            ok, got = self.call("%s.%s" % (ref.label, spelled), lambda: getattr(ref.obj, spelled), name, gone,
                                uncertain)
            if ok:
                self.took(ref, name, got)
            return

        if kind == "outs":
            args = [self.value("real", ref) for _ in range(r.choice([0, 0, 0, 1, params]))]
        else:
            args = []
            for p in params:
                if p.endswith("?") and r.random() < 0.4:
                    break
                args.append(self.value(p, ref))
            if r.random() < 0.04:
                args.append(self.value("variant", ref))
            elif args and r.random() < 0.03:
                args.pop()

        text = "%s.%s(%s%s)" % (ref.label, spelled, ", ".join(shown(a) for a in args),
                                "".join(", %s=%s" % (k, shown(v)) for k, v in keywords.items()))
        if kind == "pprop" and not keywords and r.random() < 0.4:
            v = self.value(value_kind, ref)
            key = tuple(args) if len(args) != 1 else args[0]
            text = "%s.%s[%s] = %s" % (ref.label, spelled, shown(key), shown(v))
            ok, _ = self.call(text, lambda: getattr(ref.obj, spelled).__setitem__(key, v), name, gone, uncertain)
            if ok:
                self.after_set_indexed(ref, name, key, v)
            return
        before = self.before(ref, name, args)
        ok, got = self.call(text, lambda: getattr(ref.obj, spelled)(*args, **keywords), name, gone, uncertain)
        if ok and keywords:
            self.finding("keywords", "%s was accepted with arguments by name" % text)
        if ok:
            self.after(ref, name, args, got, before)
        elif isinstance(got, CallDeadline):
            self.after_interrupt(ref, name)
        elif keywords and isinstance(got, TypeError) and name.lower() not in str(got).lower():
            self.finding("keywords", "%s: the TypeError does not name the member: %s" % (text, got))

    # --- What a setter and a call must leave

    def set_property(self, ref, name, spelled, v):
        gone = ref.is_gone()
        # A cell of a property its object does not have (a motor's value on
        # a joint) reads an empty formula, and setting it changes nothing.
        empty_cell = False
        if ref.cls == "DCell" and not gone and ref.parent is not None and ref.parent.cls == "DCnstr":
            wanted = 8 if ref.label.endswith("MotorValue") else 7
            empty_cell = self.safe(lambda: ref.parent.obj.ConstraintType) != wanted
        ok, _ = self.call("%s.%s = %s" % (ref.label, spelled, shown(v)), lambda: setattr(ref.obj, spelled, v), name,
                          gone, ref.is_uncertain())
        if not ok or gone:
            return
        try:
            got = self.read(ref, name, allow_none=True)
        except Gone:
            return
        want = self.expected_read(ref, name, v)
        if empty_cell:
            want = "" if name == "Formula" else 0.0
        if want is not NOTHING and not same(got, want):
            self.finding("readback", "%s.%s = %s reads back %s" % (ref.label, name, shown(v), shown(got)))
        if name == "Visible" and ref.cls == "DApplication" and got:
            self.call("App.Visible = False", lambda: setattr(Application, "Visible", False), "Visible")
        self.sweep(ref)

    def expected_read(self, ref, name, v):
        number = None
        if isinstance(v, bool):
            number = float(v)
        elif isinstance(v, (int, float)):
            number = float(v)
        elif isinstance(v, str):
            try:
                number = float(v)
            except ValueError:
                number = None
        if name == "Visible" and ref.cls in ("DMeter", "DInput"):
            return NOTHING
        if name in ("Selected", "Visible", "MaintainHistory"):
            if isinstance(v, str):
                low = v.strip().lower()
                if low in ("true", "false"):
                    return low == "true"
            return NOTHING if number is None else number != 0
        if name == "Name":
            return v if isinstance(v, str) else NOTHING
        if name == "Transparency":
            return NOTHING if number is None else (0.5 if number != 0 else 0.0)
        if name == "Radius" and number is not None and number < 0:
            return NOTHING  # a negative radius is ignored without an error
        if name in ("Value", "InputValue", "Min", "Max", "Radius"):
            return NOTHING if number is None else number
        if name == "Steps" or name == "CurrentFrame":
            return NOTHING if number is None else number
        if name == "Formula" and isinstance(v, str):
            return NOTHING
        return NOTHING

    def after_set_indexed(self, ref, name, key, v):
        if name == "ShowVector" and key in VECTOR_IDS and isinstance(v, (bool, int)) and not ref.is_gone():
            try:
                got = self.read(ref, "ShowVector", key)
            except Gone:
                return
            self.check(got == bool(v), "%s.ShowVector[%r] = %r reads back %r" % (ref.label, key, v, got))

    def safe(self, fn):
        try:
            return fn()
        except Exception:  # noqa: BLE001
            return None

    def before(self, ref, name, args):
        if ref.is_gone():
            return None
        obj = ref.obj
        if ref.cls in ("DBodies", "DCnstrs", "DInputs", "DMeters") and name in ("Add", "Remove"):
            return self.safe(lambda: obj.Count)
        if ref.cls == "DMeter" and name in ("AllocateColumns", "DeleteColumn"):
            return self.safe(lambda: obj.NumColumns)
        if ref.cls == "DDocument" and name in ("Step",):
            return self.safe(lambda: obj.CurrentFrame)
        if ref.cls == "DApplication" and name == "SelectTool":
            return self.last_tool
        return None

    def took(self, ref, name, got):
        """A value a member gave: objects join the pool."""
        if isinstance(got, pendula3d.Object):
            doc = ref if isinstance(ref, DocRef) else ref.doc
            owned = ref.cls in ("DBody", "DSphere", "DCnstr", "DMeter", "DWindow", "D3DView") and \
                class_of(got) in ("DCell", "DMeterCell", "D3DView", "DCamera")
            self.adopt(got, "%s.%s" % (ref.label, name), doc, ref if owned else None)
        elif isinstance(got, float) and not math.isfinite(got) and ref.cls not in ("DMeter", "DMeterCell", "DCell"):
            self.finding("limit", "%s.%s read %r" % (ref.label, name, got))

    def after(self, ref, name, args, got, before):
        r = ref
        if ref.is_gone():
            return
        if isinstance(got, pendula3d.Object):
            self.took(ref, name, got)
        if r.cls == "DDocuments" and name == "Open" and got is not None:
            self.adopt_doc(got, args[0] if args else None)
        if r.cls in ("DBodies", "DCnstrs", "DInputs", "DMeters"):
            count = self.safe(lambda: r.obj.Count)
            if name == "Add":
                self.check(count == (before or 0) + 1, "%s.Add: Count %r after %r" % (r.label, count, before))
                if r.cls == "DBodies":
                    self.check(self.safe(lambda: got.Radius) == 1.0, "%s.Add: radius is not 1" % r.label)
                if r.cls == "DInputs":
                    vals = self.safe(lambda: (got.Min, got.Max, got.Steps, got.Value))
                    self.check(vals == (0.0, 100.0, 100, 0.0), "%s.Add: new input %r" % (r.label, vals))
                if r.cls == "DMeters":
                    vals = self.safe(lambda: (got.NumColumns, got.Column(0).Formula))
                    self.check(vals == (2, "time"), "%s.Add: new meter %r" % (r.label, vals))
            if name == "Remove" and before is not None and count is not None:
                key = args[0] if args else None
                self.check(count in (before, before - 1), "%s.Remove: Count %r after %r" % (r.label, count, before))
                if count == before - 1:
                    self.mark_removed(r, key)
        if r.cls == "DMeter":
            n = self.safe(lambda: r.obj.NumColumns)
            if name == "AllocateColumns" and args and isinstance(args[0], int) and before is not None:
                self.check(n == max(before, args[0]), "%s.AllocateColumns(%r): %r columns after %r"
                           % (r.label, args[0], n, before))
            if name == "DeleteColumn" and before is not None:
                self.check(n == before - 1, "%s.DeleteColumn: %r columns after %r" % (r.label, n, before))
        if r.cls == "DDocument":
            self.after_document(r, name, args, got, before)
        if r.cls == "DApplication" and name == "Quit":
            # Documents without changes close.
            self.reconcile()
        if r.cls == "DApplication" and name == "SelectTool":
            if self.last_tool is not None and before is not None:
                self.check(got == before, "SelectTool gave %r, the tool before was %r" % (got, before))
            self.last_tool = args[0] if args and isinstance(args[0], int) and not isinstance(args[0], bool) else None
        if r.cls in ("DBody", "DSphere") and name == "SetBoundingBoxExtents" and len(args) == 3:
            ext = self.safe(lambda: r.obj.GetBoundingBoxExtents())
            bt = self.safe(lambda: r.obj.BodyType)
            if ext and all(isinstance(a, (int, float)) for a in args):
                want = [float(a) for a in args]
                if bt == 1:
                    want = [max(want)] * 3
                if bt in (1, 2):
                    self.check(all(abs(a - b) <= 1e-9 * max(1.0, abs(b)) for a, b in zip(ext, want)),
                               "%s.SetBoundingBoxExtents%r gives %r" % (r.label, tuple(args), ext))
        if r.cls == "DGravity" and name == "SetGravityVector" and len(args) == 3:
            g = self.safe(lambda: r.obj.GetGravityVector())
            t = self.safe(lambda: r.obj.GravityType)
            if t == 2 and all(isinstance(a, (int, float)) and not isinstance(a, bool) for a in args):
                self.check(g == tuple(float(a) for a in args), "SetGravityVector%r reads %r" % (tuple(args), g))
        self.sweep(r)

    def after_document(self, r, name, args, got, before):
        d = r.obj
        if name in ("RunTo", "GoTo") and got is True and args:
            frame = args[0]
            wait = len(args) < 2 or args[1] is None or as_flag(args[1])
            if isinstance(frame, int) and wait and name == "RunTo" or name == "GoTo":
                cf = self.safe(lambda: d.CurrentFrame)
                if isinstance(frame, float) and frame != int(frame):
                    self.finding("accepted", "%s.%s(%r) took a frame that is not whole (frame %r)"
                                 % (r.label, name, frame, cf))
                elif isinstance(frame, (int, float)) and cf != int(frame):
                    self.finding("readback", "%s.%s(%r) is True, CurrentFrame is %r" % (r.label, name, frame, cf))
        if name == "Step" and got is True and before is not None and (not args or args[0] is None or as_flag(args[0])):
            cf = self.safe(lambda: d.CurrentFrame)
            self.check(cf == before + 1, "%s.Step(): frame %r after %r" % (r.label, cf, before))
        if name == "Reset":
            cf = self.safe(lambda: d.CurrentFrame)
            self.check(cf == 0, "%s.Reset(): frame %r" % (r.label, cf))
        if name == "Close":
            r.gone = True
        if name in ("SaveAs", "Close") and args and isinstance(args[-1], str) and os.path.isabs(args[-1]):
            path = args[-1]
            if "\0" not in path and os.path.isfile(path):
                self.saved.append(path)
        self.leftovers()

    def after_interrupt(self, ref, name):
        if isinstance(ref, DocRef) and not ref.gone:
            running = self.safe(lambda: ref.obj.IsRunning)
            if name in ("RunTo", "Step") and running:
                self.finding("interrupt", "%s.%s was interrupted and the run goes on" % (ref.label, name))
        self.leftovers()

    def leftovers(self):
        for folder in (self.work, os.path.join(self.work, "originals")):
            for entry in os.listdir(folder):
                if ".saving-" in entry:
                    self.finding("leftover", "a save left its temporary file %s" % entry)
                    os.unlink(os.path.join(folder, entry))

    def mark_removed(self, coll, key):
        # The object the key found is gone; whatever else of the document is
        # still in a collection stays.
        kind = {"DBodies": "Bodies", "DCnstrs": "Constraints", "DInputs": "Inputs", "DMeters": "Meters"}[coll.cls]
        doc = coll.doc
        if doc is None or doc.is_gone():
            return
        try:
            present = list(getattr(doc.obj, kind))
        except Exception:  # noqa: BLE001
            return
        for x in self.refs:
            if x.doc is doc and x.parent is None and x.cls in ("DBody", "DSphere", "DCnstr", "DInput", "DMeter") \
                    and not x.gone and not any(x.obj == p for p in present) \
                    and kind == {"DBody": "Bodies", "DSphere": "Bodies", "DCnstr": "Constraints",
                                 "DInput": "Inputs", "DMeter": "Meters"}[x.cls]:
                x.gone = True
                self.gone.append(x)
        # Coords of a removed body, constraints on it: they may go with it.
        for x in self.refs:
            if x.doc is doc and x.cls in ("DCoord",):
                x.maybe_gone = True

    # --- Documents

    def copy_source(self):
        if not self.sources:
            return os.path.join(self.work, "missing.pd3")
        src = self.rng.choice(self.sources)
        self.serial += 1
        dst = os.path.join(self.work, "doc-%d-%s" % (self.serial, os.path.basename(src)))
        shutil.copyfile(src, dst)
        return dst

    def adopt_doc(self, obj, path):
        for d in self.docs:
            if d.obj == obj and not d.gone:
                return d
        self.serial += 1
        d = DocRef(obj, "d%d" % self.serial, path)
        self.docs.append(d)
        return d

    def open_document(self):
        path = self.copy_source()
        ok, d = self.call("Documents.Open(%r)" % path, lambda: Application.Documents.Open(path), "Open")
        if not ok:
            self.finding("open", "an example copy did not open: %s" % d)
            return None
        ref = self.adopt_doc(d, path)
        self.sweep(ref)
        return ref

    def snapshot(self, ref):
        d = ref.obj
        snap = {"history": d.MaintainHistory}
        g = d.Gravity
        snap["gravity"] = (g.GravityType, g.GetGravityVector())
        snap["bodies"] = []
        for b in d.Bodies:
            ext = tuple(round(e, 9) for e in b.GetBoundingBoxExtents())
            colour = tuple(formula_of(b.Color(c).Formula) for c in (1, 2, 3))
            snap["bodies"].append((b.Name, b.BodyType, ext, b.Transparency, colour,
                                   tuple(b.ShowVector(v) for v in VECTOR_IDS)))
        snap["constraints"] = [(c.Name, c.ConstraintType, c.NumAttachments, formula_of(c.MotorValue.Formula),
                                formula_of(c.ActuatorValue.Formula)) for c in d.Constraints]
        # An input moved after the frame shown was computed acts on the
        # frames to come; a document keeps the values its frames were
        # computed with.
        at_start = d.CurrentFrame == 0
        snap["inputs"] = [(i.Name, i.Value if at_start else None, i.Min, i.Max, i.Steps) for i in d.Inputs]
        snap["meters"] = [(m.Name, m.NumColumns, tuple(formula_of(m.Column(c).Formula) for c in range(m.NumColumns)))
                          for m in d.Meters]
        return snap

    def save_and_reopen(self, ref=None):
        live = [d for d in self.docs if not d.gone]
        if not live:
            return
        if ref is None or ref.gone:
            ref = self.rng.choice(live)
        path = self.new_path()
        self.current = "snapshot of %s" % ref.label
        self.log.write("# snapshot %s" % ref.label)
        try:
            before = self.snapshot(ref)
        except DispatchError as e:
            self.finding("read", "the snapshot of %s failed: %s" % (ref.label, e))
            return
        ok, err = self.call("%s.SaveAs(%r)" % (ref.label, path), lambda: ref.obj.SaveAs(path), "SaveAs")
        if not ok:
            if not isinstance(err, CallDeadline):
                self.finding("save", "%s.SaveAs(%r) failed: %s" % (ref.label, path, err))
            return
        self.check(os.path.isfile(path), "%s.SaveAs(%r) made no file" % (ref.label, path))
        self.check(self.safe(lambda: ref.obj.FullName) == path, "%s.FullName is not the path saved" % ref.label)
        self.saved.append(path)
        self.leftovers()
        copy = path[:-4] + "-again.pd3"
        shutil.copyfile(path, copy)
        ok, again = self.call("Documents.Open(%r)" % copy, lambda: Application.Documents.Open(copy), "Open")
        if not ok:
            self.finding("reopen", "a document saved as %s does not open again: %s" % (path, again))
            return
        other = self.adopt_doc(again, copy)
        self.log.write("# snapshot %s" % other.label)
        try:
            after = self.snapshot(other)
        except DispatchError as e:
            self.finding("read", "the snapshot of %s failed: %s" % (other.label, e))
            return
        for part in before:
            if not alike(before[part], after[part]):
                self.finding("reopen", "%s saved and opened again: %s differ:\n  before %s\n  after  %s"
                             % (ref.label, part, shown_long(before[part]), shown_long(after[part])))
        if self.rng.random() < 0.7:
            ok, _ = self.call("%s.Close()" % other.label, lambda: other.obj.Close(), "Close")
            other.gone = True

    def build_document(self):
        """A document of the harness's own: an example emptied of bodies, then
        spheres, inputs that drive their colours and meters that measure
        them, run, saved and opened again."""
        ref = self.open_document()
        if ref is None:
            return
        d = ref.obj
        r = self.rng
        self.call("%s: remove every body" % ref.label,
                  lambda: [d.Bodies.Remove(1) for _ in range(d.Bodies.Count)], "Remove")
        for i in range(r.randrange(1, 4)):
            ok, sphere = self.call("%s.Bodies.Add('sphere')" % ref.label, lambda: d.Bodies.Add("sphere"), "Add")
            if not ok:
                return
            sref = self.adopt(sphere, "%s.Bodies[%d]" % (ref.label, i), ref, None)
            radius = r.choice([0.1, 0.5, 2.0])
            self.call("%s.Radius = %r" % (sref.label, radius), lambda: setattr(sphere, "Radius", radius), "Radius")
            ok, slider = self.call("%s.Inputs.Add()" % ref.label, lambda: d.Inputs.Add(), "Add")
            if ok:
                formula = "[%d]*0.01" % slider.ID
                self.call("%s.Color(1).Formula = %r" % (sref.label, formula),
                          lambda: setattr(sphere.Color(1), "Formula", formula), "Formula")
            ok, meter = self.call("%s.Meters.Add()" % ref.label, lambda: d.Meters.Add(), "Add")
            if ok:
                formula = "[%d]" % sphere.ID
                self.call("%s.Column(1).Formula = %r" % (ref.label, formula),
                          lambda: setattr(meter.Column(1), "Formula", formula), "Formula")
        frames = r.randrange(1, 30)
        self.call("%s.RunTo(%d)" % (ref.label, frames), lambda: d.RunTo(frames), "RunTo")
        self.sweep(ref)
        self.save_and_reopen(ref)

    def close_document(self):
        live = [d for d in self.docs if not d.gone]
        if not live:
            return
        ref = self.rng.choice(live)
        ok, _ = self.call("%s.Close()" % ref.label, lambda: ref.obj.Close(), "Close")
        if ok:
            ref.gone = True
            self.gone.append(ref)

    def interrupted_run(self):
        live = [d for d in self.docs if not d.gone]
        if not live:
            return
        ref = self.rng.choice(live)
        frames = self.rng.choice([10 ** 6, 10 ** 7, 2 ** 31 - 1])
        ok, got = self.call("%s.RunTo(%d) (interrupted)" % (ref.label, frames), lambda: ref.obj.RunTo(frames),
                            "RunTo")
        if ok and got:
            # A fast engine may have got there.
            shown_frame = self.safe(lambda: ref.obj.CurrentFrame)
            self.check(shown_frame == frames, "%s.RunTo(%d) is True at frame %r" % (ref.label, frames, shown_frame))
        if not ok and isinstance(got, CallDeadline):
            self.after_interrupt(ref, "RunTo")
        self.sweep(ref)

    def background_run(self):
        live = [d for d in self.docs if not d.gone]
        if not live:
            return
        ref = self.rng.choice(live)
        frames = self.rng.randrange(5, 80)
        ok, got = self.call("%s.RunTo(%d, False)" % (ref.label, frames), lambda: ref.obj.RunTo(frames, False),
                            "RunTo")
        if ok:
            for _ in range(self.rng.randrange(1, 30)):
                self.random_call()

    def thread_call(self):
        live = [d for d in self.docs if not d.gone]
        if not live:
            return
        obj = live[0].obj
        result = []

        def run():
            try:
                result.append(obj.NumFrames)
            except RuntimeError as e:
                result.append(e)
            except BaseException as e:  # noqa: B902
                result.append(e)

        self.calls += 1
        self.log.write("#%d NumFrames from another thread" % self.calls)
        t = threading.Thread(target=run)
        t.start()
        t.join(10 * self.slow)
        if t.is_alive() or not result or not isinstance(result[0], RuntimeError):
            self.finding("thread", "a call from another thread gave %r" % (result,))

    # --- The run

    def step(self):
        r = self.rng
        live = [d for d in self.docs if not d.gone]
        if len(live) == 0 or (len(live) < 3 and r.random() < 0.03):
            self.open_document()
            return
        x = r.random()
        if x < 0.015:
            self.save_and_reopen()
        elif x < 0.022:
            self.close_document()
        elif x < 0.027:
            self.interrupted_run()
        elif x < 0.035:
            self.background_run()
        elif x < 0.037:
            self.thread_call()
        elif x < 0.042:
            self.build_document()
        elif x < 0.06:
            self.sweep(r.choice(live))
        else:
            self.random_call()

    def run(self):
        deadline = self.started + self.args.seconds if self.args.seconds else None
        self.log.write("# seed %d" % self.args.seed)
        for _ in range(2):
            self.open_document()
        self.sweep(self.app)
        steps = 0
        while True:
            if self.args.calls and self.calls >= self.args.calls:
                break
            if deadline and time.monotonic() >= deadline:
                break
            self.step()
            self.reconcile()
            steps += 1
            if steps % 40 == 0:
                self.deep = True
                for d in list(self.docs):
                    self.sweep(d)
                self.sweep(self.app)
                self.deep = False
        # The documents still open are saved and opened again once more.
        for _ in range(2):
            self.save_and_reopen()
        self.log.write("# end: %d calls, %d findings" % (self.calls, len(self.findings)))


class Gone(Exception):
    """An object the sweep reads turned out to be gone."""


NOTHING = object()


def same(a, b):
    if isinstance(a, float) and isinstance(b, float):
        return a == b or (math.isnan(a) and math.isnan(b))
    return a == b


def constant(formula):
    try:
        float(formula)
        return True
    except ValueError:
        return False


def alike(a, b):
    """Equal, None standing for any value."""
    if a is None or b is None:
        return True
    if isinstance(a, (list, tuple)) and isinstance(b, (list, tuple)):
        return len(a) == len(b) and all(alike(x, y) for x, y in zip(a, b))
    return a == b


def formula_of(text):
    """A formula as saving keeps it: a number as its value."""
    return float(text) if constant(text) else text


def shown_long(value):
    text = repr(value)
    return text if len(text) < 600 else text[:600] + "..."


def main():
    parser = argparse.ArgumentParser(prog="script_fuzz.py")
    parser.add_argument("--seed", type=int, required=True)
    parser.add_argument("--work", required=True)
    parser.add_argument("--log", required=True)
    parser.add_argument("--calls", type=int, default=0)
    parser.add_argument("--seconds", type=float, default=0)
    parser.add_argument("--slow", type=float, default=1.0)
    parser.add_argument("--keep-going", action="store_true")
    parser.add_argument("documents", nargs="*")
    args = parser.parse_args(sys.argv[1:])
    harness = Harness(args)
    try:
        harness.run()
    except Finding:
        pass
    finally:
        signal.setitimer(signal.ITIMER_REAL, 0)
        try:
            os.chmod(harness.readonly, 0o700)
        except OSError:
            pass
    print("script_fuzz: seed %d: %d calls, %d findings" % (args.seed, harness.calls, len(harness.findings)),
          flush=True)
    sys.exit(3 if harness.findings else 0)


main()
