"""The island as 3D files, checked by readers that are not the program's: the Khronos glTF
validator, Blender's importers (glTF, OBJ, STL), admesh on the print, and Three.js rendering the
.glb in Chromium from the program's camera against the program's own picture of the island;
then --island reads each file's code back. The node packages come from tests/model (npm ci when
they are missing); Blender and admesh from Debian."""
import io
import json
import math
import os
import re
import shutil
import struct
import subprocess
import sys
import time

try:
    from PIL import Image
except ImportError:  # Debian's python3-pil belongs to Debian's interpreter
    if sys.executable != "/usr/bin/python3" and os.path.exists("/usr/bin/python3"):
        os.execv("/usr/bin/python3", ["/usr/bin/python3"] + sys.argv)
    raise

from vastrey_e2e import ROOT, dialog_geometry, open_save_dialog, press_save, run

MODEL_DIR = os.path.join(ROOT, "tests", "model")
SEED_CODE = "vy1sDqJzFc0"  # seed 7


def node_modules():
    if not os.path.isdir(os.path.join(MODEL_DIR, "node_modules", "three")):
        subprocess.run(["npm", "ci", "--no-audit", "--no-fund", "--loglevel=error"],
                       cwd=MODEL_DIR, check=True,
                       env=dict(os.environ, PUPPETEER_SKIP_DOWNLOAD="1"))


def vastrey(s, *args):
    work = os.path.join(s.tmp, "work")
    os.makedirs(work, exist_ok=True)
    env = {k: v for k, v in s.env.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
    env["VASTREY_DATA"] = os.path.join(ROOT, "data")
    p = subprocess.run([s.binary] + list(args), cwd=work, env=env, capture_output=True,
                       text=True, timeout=120)
    return p.returncode, p.stdout, p.stderr


def model(s, name, *args):
    """Writes the seed 7 island to name in the work directory; returns its path."""
    status, out, err = vastrey(s, "--seed", "7", "--model", name, *args)
    assert status == 0 and err == "", (status, err)
    assert "Saved %s, island code %s" % (name, SEED_CODE) in out, out
    return os.path.join(s.tmp, "work", name)


def glb_json(path):
    with open(path, "rb") as f:
        data = f.read()
    assert data[:4] == b"glTF" and struct.unpack("<I", data[8:12])[0] == len(data)
    length = struct.unpack("<I", data[12:16])[0]
    return json.loads(data[20:20 + length]), data[28 + length:]


def land_width():
    """The land mesh's widest extent along X or Z, in the program's units."""
    with open(os.path.join(ROOT, "data", "model", "land.vmb"), "rb") as f:
        data = f.read()
    n = struct.unpack("<i", data[:4])[0] // 36
    v = [struct.unpack_from("<9f", data, 4 + 36 * i) for i in range(n)]
    return max(max(p[0] for p in v) - min(p[0] for p in v),
               max(p[2] for p in v) - min(p[2] for p in v))


def blender(path):
    p = subprocess.run(["blender", "-b", "--factory-startup", "--python",
                        os.path.join(MODEL_DIR, "blender_import.py"), "--", path],
                       capture_output=True, text=True, timeout=300)
    line = [x for x in p.stdout.split("\n") if x.startswith("RESULT ")]
    assert p.returncode == 0 and line, (p.returncode, p.stdout[-2000:], p.stderr[-2000:])
    return json.loads(line[0][len("RESULT "):])


def gltf_is_valid_to_khronos(s):
    node_modules()
    files = [model(s, "isle.glb"), model(s, "isle.gltf")]
    p = subprocess.run(["node", os.path.join(MODEL_DIR, "validate.mjs")] + files,
                       capture_output=True, text=True, timeout=120, check=True)
    reports = [json.loads(x) for x in p.stdout.strip().split("\n")]
    assert len(reports) == 2, p.stdout
    for r in reports:
        assert r["errors"] == 0 and r["warnings"] == 0, r
        print("  %s: %d errors, %d warnings, %d infos, %d hints" % (
            os.path.basename(r["file"]), r["errors"], r["warnings"], r["infos"], r["hints"]))
    doc, _ = glb_json(files[0])
    assert doc["asset"]["extras"]["island"] == SEED_CODE, doc["asset"]
    assert doc["asset"]["generator"].startswith("Vastrey "), doc["asset"]
    assert [n["name"] for n in doc["nodes"]] == ["land", "sea", "moon"], doc["nodes"]
    sampler = doc["samplers"][0]
    assert (sampler["magFilter"], sampler["minFilter"]) == (9728, 9728), sampler  # NEAREST
    assert (sampler["wrapS"], sampler["wrapT"]) == (33071, 33071), sampler  # clamp to edge


def blender_imports_each_as_written(s):
    glb = model(s, "isle.glb")
    obj = model(s, "isle.obj")
    stl = model(s, "isle.stl")
    doc, binary = glb_json(glb)
    faces = {}
    for node in doc["nodes"]:
        prim = doc["meshes"][node["mesh"]]["primitives"][0]
        faces[node["name"]] = doc["accessors"][prim["attributes"]["POSITION"]]["count"] // 3
    # The palette picture as the .glb holds it, decoded by Pillow: Blender's pixels run bottom
    # row first.
    view = doc["bufferViews"][doc["images"][0]["bufferView"]]
    png = binary[view.get("byteOffset", 0):view.get("byteOffset", 0) + view["byteLength"]]
    picture = Image.open(io.BytesIO(png)).convert("RGBA")
    assert picture.size == (8, 2)
    expected = [c / 255 for y in (1, 0) for x in range(8) for c in picture.getpixel((x, y))]
    for path in (glb, obj):
        objects = blender(path)
        assert sorted(objects) == ["land", "moon", "sea"], objects.keys()
        for name, o in objects.items():
            assert o["faces"] == faces[name], (path, name, o["faces"], faces[name])
            assert o["images"] and o["images"][0]["size"] == [8, 2], (path, name)
            got = o["images"][0]["pixels"]
            assert max(abs(a - b) for a, b in zip(got, expected)) < 1e-6, (path, name)
        # 1 m across, Y up in the file: Blender's Z is up, the sea at 0 and the land above it.
        sea, land = objects["sea"], objects["land"]
        for k in (0, 1):
            assert abs(sea["max"][k] - sea["min"][k] - 1.0) < 1e-4, (path, sea)
        assert abs(sea["max"][2]) < 1e-6 and abs(sea["min"][2]) < 1e-6, (path, sea)
        assert 0.05 < land["max"][2] < 0.5 and land["min"][2] > -1e-6, (path, land)
        assert land["max"][0] - land["min"][0] < 1.0, (path, land)
    objects = blender(stl)
    assert len(objects) == 1, objects.keys()
    (o,) = objects.values()
    with open(stl, "rb") as f:
        facets = struct.unpack("<I", f.read(84)[80:])[0]
    assert o["faces"] == facets, (o["faces"], facets)
    width = max(o["max"][0] - o["min"][0], o["max"][1] - o["min"][1])
    assert abs(width - 100.0) < 1e-3 and abs(o["min"][2]) < 1e-6, o  # millimetres, Z up
    assert o["max"][2] > 3.0 + 10.0, o  # the land stands on its 3 mm base


def admesh_finds_a_closed_solid(s):
    for args in ((), ("--model-size", "40")):
        path = model(s, "print.stl", *args)
        p = subprocess.run(["admesh", path], capture_output=True, text=True, timeout=120)
        assert p.returncode == 0, p.stderr
        report = p.stdout

        def count(label):
            m = re.search(re.escape(label) + r"\s*:\s*(-?[\d.]+)", report)
            assert m, (label, report)
            return float(m.group(1))

        for label in ("Facets with 1 disconnected edge", "Facets with 2 disconnected edges",
                      "Facets with 3 disconnected edges", "Degenerate facets",
                      "Backwards edges", "Facets reversed", "Edges fixed", "Facets removed"):
            assert count(label) == 0, (label, report)
        assert count("Number of parts") == 1, report
        assert count("Volume") > 0, report
        width = 40.0 if args else 100.0
        lo = [float(x) for x in re.findall(r"Min [XY] =\s*(-?[\d.]+)", report)]
        hi = [float(x) for x in re.findall(r"Max [XY] =\s*(-?[\d.]+)", report)]
        assert abs(max(hi[0] - lo[0], hi[1] - lo[1]) - width) < 1e-3, report
        print("  %s mm: %d facets, volume %.0f mm3, 0 open edges" % (
            width, count("Number of facets"), count("Volume")))


def threejs_renders_the_programs_bands(s):
    """Three.js draws the .glb from the program's camera at the turn's first angle (yaw 0, the
    untouched tilt); its land pixels must have the colours of the program's still there."""
    node_modules()
    width = land_width()
    glb = model(s, "units.glb", "--model-size", repr(width))  # in the program's units
    status, _, err = vastrey(s, "--seed", "7", "--png", "still.png")
    assert status == 0, err
    still = Image.open(os.path.join(s.tmp, "work", "still.png")).convert("RGB")
    w, h = still.size
    # holm_camera_view at yaw 0 and pitch 0.2: the eye (0, 0.2, -1.2) tilted about X.
    t = 0.2 * 0.2 * (3 - 2 * 0.2) * 0.1 - 0.02
    a = t * 2 * math.pi
    eye = (0.0, 0.2 * math.cos(a) + 1.2 * math.sin(a), 0.2 * math.sin(a) - 1.2 * math.cos(a))
    scene_png = os.path.join(s.tmp, "three.png")
    land_png = os.path.join(s.tmp, "land.png")
    p = subprocess.run(["node", os.path.join(MODEL_DIR, "render.mjs"), glb, str(w), str(h)] +
                       [repr(x) for x in eye] + [scene_png, land_png],
                       capture_output=True, text=True, timeout=300)
    assert p.returncode == 0, (p.stdout, p.stderr)
    info = json.loads(p.stdout.strip().split("\n")[-1])
    assert info["material"] == "MeshBasicMaterial" and info["nearest"], info  # unlit, NEAREST
    land = Image.open(land_png).convert("RGBA")
    assert land.size == (w, h)
    total = close = 0
    for y in range(h):
        for x in range(w):
            r, g, b, alpha = land.getpixel((x, y))
            if alpha < 255:
                continue
            total += 1
            q = still.getpixel((x, y))
            close += max(abs(r - q[0]), abs(g - q[1]), abs(b - q[2])) <= 2
    # Only the pixels along the edges of the bands and the coast may differ.
    assert total > 0.1 * w * h, total
    assert close >= 0.99 * total, (close, total)
    print("  %d of %d land pixels (%.2f%%) within 2 levels of the program's" % (
        close, total, 100.0 * close / total))
    if os.environ.get("VASTREY_MODEL_SHOT"):  # the README's picture, side by side
        side = Image.new("RGB", (2 * w + 4, h), (255, 255, 255))
        side.paste(still, (0, 0))
        side.paste(Image.open(scene_png).convert("RGB"), (w + 4, 0))
        side.save(os.environ["VASTREY_MODEL_SHOT"])


def each_file_gives_back_its_island(s):
    files = ["isle.glb", "isle.gltf", "isle.obj", "isle.stl", "isle.3mf"]
    for name in files:
        model(s, name)
    # The OBJ's picture carries it too.
    for name in files + ["isle-palette.png"]:
        status, out, err = vastrey(s, "--island", name, "--print-code")
        assert (status, out.strip()) == (0, SEED_CODE), (name, status, out, err)
    # A file of another kind is refused with its reason.
    shutil.copy(os.path.join(ROOT, "data", "model", "land.vmb"),
                os.path.join(s.tmp, "work", "land.stl"))
    status, _, err = vastrey(s, "--island", "land.stl", "--print-code")
    assert status == 2 and "no island in 'land.stl'" in err, err


def an_obj_stays_beside_its_palette(s):
    """A SIGKILL while the OBJ's three files take their places (the writer held by strace
    before its last rename) leaves the OBJ with its own island's palette, and a material file
    that names it."""
    obj = model(s, "isle.obj")
    work = os.path.dirname(obj)
    palette, material = os.path.join(work, "isle-palette.png"), os.path.join(work, "isle.mtl")
    env = {k: v for k, v in s.env.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
    before = {path: os.stat(path).st_ino for path in (obj, palette, material)}
    held = subprocess.Popen(
        ["strace", "-f", "-qq", "-o", "/dev/null", "-e", "trace=renameat,renameat2", "-e",
         "inject=renameat,renameat2:delay_enter=30000000:when=3", s.binary, "--seed", "9",
         "--model", obj], cwd=work, env=env, stdout=subprocess.DEVNULL,
        stderr=subprocess.DEVNULL, start_new_session=True)

    def moved(path):
        return os.stat(path).st_ino != before[path]

    deadline = time.time() + 120
    while not (moved(obj) and moved(palette)) and held.poll() is None and time.time() < deadline:
        time.sleep(0.05)
    # Killed before the material's rename, the last: the other two are in place.
    assert held.poll() is None and not moved(material), "the material went first"
    os.killpg(held.pid, 9)
    held.wait()
    code9 = vastrey(s, "--seed", "9", "--print-code")[1].strip()
    codes = [vastrey(s, "--island", path, "--print-code")[1].strip() for path in (obj, palette)]
    assert codes == [code9, code9], (codes, code9)
    with open(material) as f:
        assert "map_Kd isle-palette.png" in f.read()


def the_save_dialog_writes_models(s):
    """From the menu's "save gif": a name typed with .glb, then the "3D print (STL)" filter
    chosen in the file-type list; each file is written at once and holds the window's island."""
    s.env["GSETTINGS_BACKEND"] = "memory"
    s.env["HOME"] = s.tmp  # no ~/Pictures: the suggestion is in the home directory
    s.env["VASTREY_DATA"] = os.path.join(ROOT, "data")

    def saved(path):
        line = re.compile(r"  Saved %s, island code (vy1[-\w]+)$" % re.escape(path), re.M)
        s.wait_for(lambda: line.search(s.output()), 60, "the log line of %s saved" % path)
        code = line.search(s.output()).group(1)
        status, out, err = vastrey(s, "--island", path, "--print-code")
        assert status == 0 and out.strip() == code, (path, status, out, err)
        assert s.close_window() == 0, s.output()

    def save(s):
        # On a busy machine GTK may still be busy with the typed name (its completion) when
        # the first click comes: the dialog then stays, and Save is clicked again.
        for _ in range(5):
            press_save(s)
            deadline = time.time() + 5
            while time.time() < deadline and s.window_shown("^Save island$"):
                time.sleep(0.2)
            if not s.window_shown("^Save island$"):
                return
        raise AssertionError("the dialog did not close")

    s.start(wrapper=["stdbuf", "-oL"], args=["--seed", "7"])
    open_save_dialog(s)
    s.xdo("key", "ctrl+a")
    s.xdo("type", "--delay", "20", os.path.join(s.tmp, "isle.glb"))
    time.sleep(0.2)
    save(s)
    saved(os.path.join(s.tmp, "isle.glb"))
    glb_json(os.path.join(s.tmp, "isle.glb"))

    s.start(wrapper=["stdbuf", "-oL"], args=["--seed", "7"])
    open_save_dialog(s)
    window, w, h = dialog_geometry(s)
    # The file-type list, at the bottom right: the wheel steps through it without opening it,
    # from GIF over the six recordings' formats and the glTF and OBJ models to "3D print (STL)".
    s.xdo("mousemove", "--window", window, w - 80, h - 75)
    for _ in range(9):
        s.xdo("click", "5")
        time.sleep(0.2)
    save(s)
    stl = os.path.join(s.tmp, "island.stl")
    saved(stl)
    with open(stl, "rb") as f:
        assert f.read(15) == b"vastrey island "


def a_dropped_model_brings_its_island(s):
    """Each 3D file dropped on the window as a file manager drops it (tests/xdnd_drop): the
    window, started on seed 8, blends to the file's island, seed 7's."""
    s.env["VASTREY_DATA"] = os.path.join(ROOT, "data")
    tool = os.path.join(os.path.dirname(s.binary), "xdnd_drop")
    for name in ("isle.glb", "isle.obj", "isle.stl", "isle.3mf"):
        path = model(s, name)
        s.start(wrapper=["stdbuf", "-oL"], args=["--seed", "8"])
        subprocess.run([tool, s.window, path], env=s.env, check=True, timeout=60)
        s.wait_log("  Island code " + SEED_CODE)
        assert s.close_window() == 0, s.output()


run([gltf_is_valid_to_khronos, blender_imports_each_as_written, admesh_finds_a_closed_solid,
     threejs_renders_the_programs_bands, each_file_gives_back_its_island,
     an_obj_stays_beside_its_palette,
     the_save_dialog_writes_models, a_dropped_model_brings_its_island])
