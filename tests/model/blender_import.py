"""Run inside Blender (blender -b --factory-startup --python blender_import.py -- FILE): imports
FILE (.glb/.gltf, .obj or .stl) with Blender's own importer and prints one line "RESULT {json}"
with each mesh object's vertex and face counts, its bounds in Blender's world (Z up) and the
image textures of its materials."""
import json
import sys

import bpy

# Debian's NumPy, which Blender's glTF importer needs: Blender's Python may have taken another
# interpreter's paths from the environment (a pyenv first on PATH).
if "/usr/lib/python3/dist-packages" not in sys.path:
    sys.path.append("/usr/lib/python3/dist-packages")
try:
    import numpy
    # Blender 3.4's glTF importer still says np.bool, which Debian's NumPy 1.24 no longer has.
    if "bool" not in numpy.__dict__:
        numpy.bool = numpy.bool_
except ImportError:
    pass

path = sys.argv[sys.argv.index("--") + 1]
bpy.ops.wm.read_factory_settings(use_empty=True)
if path.endswith((".glb", ".gltf")):
    bpy.ops.import_scene.gltf(filepath=path)
elif path.endswith(".obj"):
    bpy.ops.wm.obj_import(filepath=path)
elif path.endswith(".stl"):
    bpy.ops.import_mesh.stl(filepath=path)
out = {}
for o in bpy.data.objects:
    if o.type != "MESH":
        continue
    points = [o.matrix_world @ v.co for v in o.data.vertices]
    info = {"vertices": len(o.data.vertices), "faces": len(o.data.polygons),
            "min": [min(p[k] for p in points) for k in range(3)],
            "max": [max(p[k] for p in points) for k in range(3)], "images": []}
    for slot in o.material_slots:
        m = slot.material
        if m and m.use_nodes:
            for n in m.node_tree.nodes:
                if n.type == "TEX_IMAGE" and n.image:
                    pixels = list(n.image.pixels)
                    info["images"].append({"size": list(n.image.size), "pixels": pixels})
    out[o.name] = info
print("RESULT " + json.dumps(out))
