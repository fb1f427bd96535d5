// Z3D file image → native scene records.
//
// The file keeps its 32-bit layout; on a 64-bit host its offsets cannot become addresses in their
// own slots, so the records are rebuilt natively in the pool. Each file record becomes one native
// record (looked up by its offset), so records the file shares stay shared: a mesh used by several
// nodes derives its normals once, a camera named by two entries is animated once.
//
// Nothing in the file is trusted: pointers must be listed for relocation and point inside the
// block, counts must fit, indices must name existing vertices, texture coordinates and materials,
// key times must increase, each node has one parent, and the mesh, light and draw-list limits hold.
// The first fault ends the read with a message.
#include "scene3d/internal.h"
#include "scene3d/z3dformat.h"

#include "core/error.h"
#include "core/file.h"
#include "core/interfaces.h"
#include "core/log.h"
#include "core/memsys.h"
#include "core/relocation.h"
#include "math/mathlib.h"

#include <bit>
#include <cstdio>
#include <cstring>
#include <unordered_map>
#include <vector>

// Other numbers and the arrays are copied the same way, so a big-endian host would read them with
// their bytes reversed.
static_assert(std::endian::native == std::endian::little, "key records are copied byte for byte");
static_assert(Z3D_RELOCATION_COUNT == RELOC_COUNT && Z3D_RELOCATION_ENTRIES == RELOC_ENTRIES,
              "the shared table layout");

// Native records take at most a few times the bytes of the file records they come from; this keeps
// every size computed below inside an int.
#define Z3D_MAX_FILE (1 << 26)

namespace {

// What a track animates decides which key records it holds.
enum trackrolet { ROLE_VECTOR, ROLE_ROTATION, ROLE_FLOAT };

// base is block offset 0.
struct readert : relocreadert {
    // readScene sets this before it reads the hierarchy, because readObject checks each mesh's
    // material index against it.
    int32_t numMaterials = 0;
    // Mesh nodes below the root so far, held against the draw list's room.
    int meshNodes = 0;
    // The keys are block offsets. Each record type has its own map, so one offset read as two
    // types gives two separate native records.
    std::unordered_map<uint32_t, nodet*> nodes, cameraEntries, lightEntries;
    std::unordered_map<uint32_t, objectt*> objects;
    std::unordered_map<uint32_t, materialt*> materials;
    std::unordered_map<uint32_t, texturet*> textures;
    std::unordered_map<uint32_t, camerat*> cameras;
    std::unordered_map<uint32_t, lightt*> lights;
};

// The readers leave absent members unset, for example tverts of an untextured mesh or the name of
// a light entry, so these blocks have to come zeroed from the pool. The cast to int holds because
// of the file size limit.
void* poolBytes(uint64_t size) {
    return interfaces.mem->malloc(int(size));
}
template <class T> T* poolNew(uint64_t count = 1) {
    return static_cast<T*>(poolBytes(sizeof(T) * count));
}

// Makes no bounds check: the caller must already know that the whole record lies inside the block.
// memcpy also copes with a position that is not aligned.
void floats(const readert& r, uint32_t pos, float* out, int count) {
    std::memcpy(out, r.base + pos, size_t(count) * 4);
}

bool count(readert& r, int32_t value, const char* what, uint32_t at) {
    // Has to run before a count is used in a size: cast to 64 bits unsigned, -1 would become an
    // enormous number.
    if (value >= 0) return true;
    return reloc_fail(r, "%s at 0x%x is negative (%d)", what, at, value);
}

// A NUL-terminated text inside the block, copied into the pool; null stays null.
bool text(readert& r, uint32_t field, const char* what, char** out) {
    uint32_t at;
    // Asks for a single byte because the length is not known yet; the search for the terminator
    // below finds it.
    if (!reloc_pointer(r, field, 1, what, &at)) return false;
    *out = nullptr;
    if (!at) return true;
    // The search stops at the end of the block, so an unterminated text is reported and not read
    // past the end.
    const void* end = std::memchr(r.base + at, 0, r.size - at);
    if (!end) return reloc_fail(r, "%s at 0x%x is not terminated inside the file", what, at);
    size_t length = static_cast<const unsigned char*>(end) - (r.base + at);
    *out = static_cast<char*>(poolBytes(length + 1));
    // Copies the characters without their terminator; the extra byte allocated above supplies it
    // from the zeroed block. For "abc" that is 3 bytes copied into 4.
    std::memcpy(*out, r.base + at, length);
    return true;
}

// Keys must be in strictly increasing time: equal times make a segment of zero length.
template <class Key> bool keyTimes(readert& r, const Key* keys, int n, uint32_t at) {
    // Starts at the second key, so a single key passes. Times 0, 160, 160 fail at key 2.
    for (int i = 1; i < n; i++)
        if (keys[i].time <= keys[i - 1].time)
            return reloc_fail(r,
                              "keys of the track at 0x%x are not in increasing time (key %d at %d after %d)",
                              at, i, keys[i].time, keys[i - 1].time);
    return true;
}

template <class Key> bool copyKeys(readert& r, trackt* t, uint32_t keys, uint32_t at) {
    // The native key type must have the size of the file's key record, since the caller checked
    // the range with the file's size and the copy uses sizeof(Key).
    Key* native = poolNew<Key>(uint64_t(t->numKeys));
    std::memcpy(native, r.base + keys, sizeof(Key) * size_t(t->numKeys));
    t->keys = native;
    return keyTimes(r, native, t->numKeys, at);
}

// One track; its keys are read only when the track animates its value (the kinds its reader handles).
bool readTrack(readert& r, uint32_t at, trackrolet role, trackt* t) {
    // Leaves the tangents to the engine, which computes them when the track is first read.
    t->prepared = 0;
    t->kind = reloc_i32(r, at + Z3D_TRACK_KIND);
    t->numKeys = reloc_i32(r, at + Z3D_TRACK_NUMKEYS);
    t->keys = nullptr;
    // Bezier keys count for vectors only, because the engine's float and rotation readers accept
    // nothing but TCB tracks.
    bool tcb = t->kind == TRACK_TCB, bezier = t->kind == TRACK_BEZIER && role == ROLE_VECTOR;
    // Such a track is valid but still. numKeys may stay positive while keys is null; the engine's
    // readers test the kind before they touch the keys, so the rest value is used.
    if (t->numKeys <= 0 || (!tcb && !bezier)) return true;
    // Rotation keys and plain TCB keys take the same room in the file, so one size serves both.
    uint32_t keySize = bezier ? Z3D_BEZKEY_SIZE : Z3D_TCBKEY_SIZE, keys;
    // The product is formed in 64 bits, so a huge key count fails the range check and does not
    // wrap to a small size.
    if (!reloc_pointer(r, at + Z3D_TRACK_KEYS, uint64_t(keySize) * uint64_t(t->numKeys), "track keys", &keys))
        return false;
    if (!keys) return reloc_fail(r, "track at 0x%x has %d keys but no key array", at, t->numKeys);
    if (bezier) return copyKeys<bezkeyt>(r, t, keys, at);
    if (role == ROLE_ROTATION) return copyKeys<qtkeyt>(r, t, keys, at);
    return copyKeys<tcbkeyt>(r, t, keys, at);
}

// `count` tracks in a row at the pointer field `field`; null stays null (nothing animated).
bool readTracks(readert& r, uint32_t field, const trackrolet* roles, int count, trackt** out) {
    uint32_t at;
    *out = nullptr;
    if (!reloc_pointer(r, field, uint64_t(count) * Z3D_TRACK_SIZE, "tracks", &at)) return false;
    if (!at) return true;
    trackt* tracks = poolNew<trackt>(uint64_t(count));
    // roles must hold count values in slot order, since the role decides how the keys of that slot
    // are read.
    for (int i = 0; i < count; i++)
        if (!readTrack(r, at + uint32_t(i) * Z3D_TRACK_SIZE, roles[i], &tracks[i])) return false;
    *out = tracks;
    return true;
}

texturet* readTexture(readert& r, uint32_t at) {
    if (auto found = r.textures.find(at); found != r.textures.end()) return found->second;
    texturet* t = r.textures[at] = poolNew<texturet>();
    // Only the path comes from the file; image and handle are filled at scene start.
    if (!text(r, at + Z3D_TEXTURE_PATH, "texture path", &t->path)) return nullptr;
    return t;
}

materialt* readMaterial(readert& r, uint32_t at) {
    if (auto found = r.materials.find(at); found != r.materials.end()) return found->second;
    // Entered in the map before its contents are read. A record that then fails stays there half
    // filled, which does not matter because the first failure ends the whole load.
    materialt* m = r.materials[at] = poolNew<materialt>();
    floats(r, at + Z3D_MATERIAL_AMBIENT, m->ambient, 4);
    floats(r, at + Z3D_MATERIAL_DIFFUSE, m->diffuse, 4);
    floats(r, at + Z3D_MATERIAL_COLOR3, m->color3, 4);
    m->numTextures = reloc_i32(r, at + Z3D_MATERIAL_NUMTEXTURES);
    // The count is checked before it is multiplied into the size of the table.
    if (!count(r, m->numTextures, "material texture count", at)) return nullptr;
    uint32_t array;
    if (!reloc_pointer(r, at + Z3D_MATERIAL_TEXTURES, uint64_t(m->numTextures) * 4, "material textures",
                       &array))
        return nullptr;
    // reloc_fail yields a bool, so the comma operator turns the failure into the null pointer this
    // function returns. The other readers that return records do the same.
    if (m->numTextures && !array)
        return reloc_fail(r, "material at 0x%x has textures but no texture table", at), nullptr;
    m->textures = poolNew<texturet*>(uint64_t(m->numTextures));
    for (int32_t i = 0; i < m->numTextures; i++) {
        uint32_t entry;
        // The table's elements are pointer fields themselves, so each is resolved on its own, with
        // room for a whole texture record behind it.
        if (!reloc_pointer(r, array + 4 * uint32_t(i), Z3D_TEXTURE_SIZE, "texture", &entry)) return nullptr;
        if (!entry) return reloc_fail(r, "texture %d of the material at 0x%x is null", i, at), nullptr;
        if (!(m->textures[i] = readTexture(r, entry))) return nullptr;
    }
    return m;
}

// A point array of `n` entries at the pointer field; required when n > 0.
bool points(readert& r, uint32_t field, int32_t n, bool required, const char* what, pointt** out) {
    uint32_t at;
    *out = nullptr;
    // Each point is three 4-byte floats, 12 bytes. The caller has already refused a negative n.
    if (!reloc_pointer(r, field, uint64_t(n) * 12, what, &at)) return false;
    // A missing optional array is a success with a null result: a mesh without vertex normals gets
    // them from z3d_generateSceneVertexNormals at scene start.
    if (!at) return !(required && n > 0) || reloc_fail(r, "mesh %s are missing", what);
    if (n == 0) return true;
    *out = poolNew<pointt>(uint64_t(n));
    std::memcpy(*out, r.base + at, size_t(n) * 12);
    return true;
}

bool indices(readert& r, uint32_t field, int32_t numFaces, const char* what, int32_t** out) {
    uint32_t at;
    *out = nullptr;
    // Each face has three 4-byte indices, again 12 bytes.
    if (!reloc_pointer(r, field, uint64_t(numFaces) * 12, what, &at)) return false;
    // A missing array is no error here. readObject insists on the faces itself, while texture
    // faces may be absent.
    if (!at || numFaces == 0) return true;
    *out = poolNew<int32_t>(uint64_t(numFaces) * 3);
    std::memcpy(*out, r.base + at, size_t(numFaces) * 12);
    return true;
}

objectt* readObject(readert& r, uint32_t at) {
    if (auto found = r.objects.find(at); found != r.objects.end()) return found->second;
    objectt* o = r.objects[at] = poolNew<objectt>();
    o->numFaces = reloc_i32(r, at + Z3D_OBJECT_NUMFACES);
    o->numVerts = reloc_i32(r, at + Z3D_OBJECT_NUMVERTS);
    o->material = reloc_i32(r, at + Z3D_OBJECT_MATERIAL);
    if (!count(r, o->numFaces, "mesh face count", at) || !count(r, o->numVerts, "mesh vertex count", at))
        return nullptr;
    // The normal generator counts in a fixed array of this many entries, and a larger mesh would
    // index past it.
    if (o->numVerts > Z3D_MAX_VERTS)
        return reloc_fail(r, "mesh at 0x%x has %d vertices, more than %d", at, o->numVerts, Z3D_MAX_VERTS),
               nullptr;
    // The index must name a slot of the material table, though the slot may be empty. In a scene
    // with no materials every mesh fails here.
    if (o->material < 0 || o->material >= r.numMaterials)
        return reloc_fail(r, "mesh at 0x%x uses material %d of %d", at, o->material, r.numMaterials), nullptr;
    if (!indices(r, at + Z3D_OBJECT_FACES, o->numFaces, "faces", &o->faces) ||
        !points(r, at + Z3D_OBJECT_VERTS, o->numVerts, true, "vertices", &o->verts) ||
        !points(r, at + Z3D_OBJECT_FNORMALS, o->numFaces, true, "face normals", &o->fnormals) ||
        !points(r, at + Z3D_OBJECT_VNORMALS, o->numVerts, false, "vertex normals", &o->vnormals) ||
        !indices(r, at + Z3D_OBJECT_TFACES, o->numFaces, "texture faces", &o->tfaces))
        return nullptr;
    // Must come before the loops below, which read the face array for every corner.
    if (o->numFaces && !o->faces)
        return reloc_fail(r, "mesh at 0x%x has %d faces but no face array", at, o->numFaces), nullptr;
    int64_t corners = int64_t(o->numFaces) * 3, texCoords = 0;
    // Later steps index positions and normals with these values without checking them again. The
    // division turns a corner into its face: corner 7 belongs to face 2.
    for (int64_t k = 0; k < corners; k++)
        if (o->faces[k] < 0 || o->faces[k] >= o->numVerts)
            return reloc_fail(r, "face %lld of the mesh at 0x%x uses vertex %d of %d", (long long)(k / 3), at,
                              o->faces[k], o->numVerts),
                   nullptr;
    // Texture coordinates have no count of their own: the highest index used decides.
    const int32_t* used = o->tfaces ? o->tfaces : o->faces;
    for (int64_t k = 0; k < corners; k++) {
        if (used[k] < 0)
            return reloc_fail(r, "face %lld of the mesh at 0x%x uses texture vertex %d", (long long)(k / 3),
                              at, used[k]),
                   nullptr;
        // Keeps one more than the highest index seen. Indices 0, 4, 2 give 5 pairs, so 40 bytes
        // must be present in the file.
        if (used[k] >= texCoords) texCoords = int64_t(used[k]) + 1;
    }
    uint32_t tverts;
    // Asks for no bytes, because the size follows from the indices and is checked separately just
    // below.
    if (!reloc_pointer(r, at + Z3D_OBJECT_TVERTS, 0, "texture vertices", &tverts)) return nullptr;
    if (tverts) {
        if (!reloc_fits(r, tverts, uint64_t(texCoords) * 8))
            return reloc_fail(r,
                              "texture vertices of the mesh at 0x%x (%lld used) run past the end of the file",
                              at, (long long)texCoords),
                   nullptr;
        // Leaves room for one pair beyond those used, so the block is not empty even when the mesh
        // has no faces.
        o->tverts = poolNew<float>(uint64_t(texCoords) * 2 + 2);
        std::memcpy(o->tverts, r.base + tverts, size_t(texCoords) * 8);
    } else {
        o->tfaces = nullptr; // read only with texture coordinates
    }
    return o;
}

camerat* readCamera(readert& r, uint32_t at) {
    if (auto found = r.cameras.find(at); found != r.cameras.end()) return found->second;
    camerat* c = r.cameras[at] = poolNew<camerat>();
    // The caller has checked that the whole camera record fits, and it holds no pointers, so
    // nothing here can fail.
    floats(r, at + Z3D_CAMERA_POSITION, &c->position.x, 3);
    floats(r, at + Z3D_CAMERA_TARGET, &c->target.x, 3);
    floats(r, at + Z3D_CAMERA_ROLL, &c->roll, 1);
    floats(r, at + Z3D_CAMERA_FOV, &c->fov, 1);
    return c;
}

lightt* readLight(readert& r, uint32_t at) {
    if (auto found = r.lights.find(at); found != r.lights.end()) return found->second;
    lightt* l = r.lights[at] = poolNew<lightt>();
    floats(r, at + Z3D_LIGHT_POSITION, &l->position.x, 3);
    return l;
}

// The slots are position, rotation and scale. The order must match the track indices
// z3d_getNodeTransform uses.
const trackrolet nodeRoles[3] = {ROLE_VECTOR, ROLE_ROTATION, ROLE_VECTOR};
// The slots are position, target, field of view and roll, as z3d_animateCamera reads them.
const trackrolet cameraRoles[4] = {ROLE_VECTOR, ROLE_VECTOR, ROLE_FLOAT, ROLE_FLOAT};

// A node of the hierarchy and everything below it; `depth` counts the root as 1.
nodet* readNode(readert& r, uint32_t at, int depth) {
    // This also ends a cycle: a node is entered in the map before its children are read, so a
    // child that points back to an ancestor is found here.
    if (r.nodes.count(at)) return reloc_fail(r, "node at 0x%x has more than one parent", at), nullptr;
    // Bounds the recursion here and in the engine's walks over the same tree.
    if (depth > Z3D_MAX_DEPTH)
        return reloc_fail(r, "node hierarchy deeper than %d levels", Z3D_MAX_DEPTH), nullptr;
    nodet* n = r.nodes[at] = poolNew<nodet>();
    n->enabled = reloc_i32(r, at + Z3D_NODE_ENABLED);
    n->flags = reloc_u32(r, at + Z3D_NODE_FLAGS);
    n->type = reloc_i32(r, at + Z3D_NODE_TYPE);
    floats(r, at + Z3D_NODE_ROTATION, n->rotation, 4);
    floats(r, at + Z3D_NODE_SCALE, &n->scale.x, 3);
    floats(r, at + Z3D_NODE_POSITION, &n->position.x, 3);
    floats(r, at + Z3D_NODE_PIVOT, &n->pivot.x, 3);
    // Dummy and mesh nodes recompute this each frame. For other types the file's matrix remains
    // and is what their children build on.
    floats(r, at + Z3D_NODE_WORLD, n->world, 16);
    if (!text(r, at + Z3D_NODE_NAME, "node name", &n->name)) return nullptr;
    // Nodes of other types keep null tracks, as the engine never animates them.
    if (n->type == NODE_MESH || n->type == NODE_DUMMY) {
        if (!readTracks(r, at + Z3D_NODE_TRACKS, nodeRoles, 3, &n->tracks)) return nullptr;
    }
    if (n->type == NODE_MESH) {
        uint32_t object;
        if (!reloc_pointer(r, at + Z3D_NODE_OBJECT, Z3D_OBJECT_SIZE, "mesh", &object)) return nullptr;
        // A mesh node may lack a mesh; it is then not drawn but still passes its transform on to
        // its children.
        if (object && !(n->object = readObject(r, object))) return nullptr;
        // The root is left out because drawing starts with its children. Disabled nodes and those
        // without a mesh do count, so the limit covers the largest list a frame can produce.
        if (depth > 1 && ++r.meshNodes > Z3D_MAX_DRAWN)
            return reloc_fail(r, "more than %d mesh nodes", Z3D_MAX_DRAWN), nullptr;
    }
    n->numChildren = reloc_i32(r, at + Z3D_NODE_NUMCHILDREN);
    // Checked before the count sizes the child table, for the same reason as in readMaterial.
    if (!count(r, n->numChildren, "child count", at)) return nullptr;
    uint32_t array;
    if (!reloc_pointer(r, at + Z3D_NODE_CHILDREN, uint64_t(n->numChildren) * 4, "children", &array))
        return nullptr;
    if (n->numChildren && !array)
        return reloc_fail(r, "node at 0x%x has %d children but no child table", at, n->numChildren), nullptr;
    n->children = poolNew<nodet*>(uint64_t(n->numChildren));
    for (int32_t i = 0; i < n->numChildren; i++) {
        uint32_t child;
        if (!reloc_pointer(r, array + 4 * uint32_t(i), Z3D_NODE_SIZE, "child node", &child)) return nullptr;
        if (!child) return reloc_fail(r, "child %d of the node at 0x%x is null", i, at), nullptr;
        // A child that fails ends its parent too, so a single fault unwinds the whole recursion.
        if (!(n->children[i] = readNode(r, child, depth + 1))) return nullptr;
    }
    return n;
}

// A camera or light entry: a node record of which only name, object and (cameras) tracks are read.
nodet* readEntry(readert& r, uint32_t at, bool camera) {
    // Cameras and lights have separate maps because different fields are read for each: one offset
    // in both lists must not return a record filled for the other use.
    auto& memo = camera ? r.cameraEntries : r.lightEntries;
    if (auto found = memo.find(at); found != memo.end()) return found->second;
    nodet* n = memo[at] = poolNew<nodet>();
    uint32_t object;
    if (camera) {
        if (!text(r, at + Z3D_NODE_NAME, "camera name", &n->name) ||
            !readTracks(r, at + Z3D_NODE_TRACKS, cameraRoles, 4, &n->tracks) ||
            !reloc_pointer(r, at + Z3D_NODE_OBJECT, Z3D_CAMERA_SIZE, "camera", &object))
            return nullptr;
        // An entry without a camera record stays valid; z3d_animateCamera then keeps the previous
        // camera.
        if (object) n->object = readCamera(r, object);
    } else {
        if (!reloc_pointer(r, at + Z3D_NODE_OBJECT, Z3D_LIGHT_SIZE, "light", &object)) return nullptr;
        if (object) n->object = readLight(r, object);
    }
    return n;
}

// One of the lists' pointer arrays; its elements are relocated by the loader, so they must not be
// listed, and a 0 element is a null entry.
template <class T>
bool readList(readert& r, uint32_t lists, uint32_t arrayField, uint32_t countField, const char* what,
              uint32_t recordSize, int32_t* numOut, T*** arrayOut, T* (*read)(readert&, uint32_t)) {
    int32_t n = reloc_i32(r, lists + countField);
    if (!count(r, n, what, lists + countField)) return false;
    uint32_t array;
    if (!reloc_pointer(r, lists + arrayField, uint64_t(n) * 4, what, &array)) return false;
    if (n && !array) return reloc_fail(r, "%s: %d entries but no table", what, n);
    *numOut = n;
    *arrayOut = poolNew<T*>(uint64_t(n));
    for (int32_t i = 0; i < n; i++) {
        // Read as a plain number, because reloc_pointer is for listed fields and these elements
        // must not be listed.
        uint32_t field = array + 4 * uint32_t(i), entry = reloc_u32(r, field);
        if (r.listed[field])
            return reloc_fail(r, "%s entry %d at 0x%x must not be listed for relocation", what, i, field);
        // The slot keeps the null of its zeroed array, and the engine's loops over the lists skip
        // it.
        if (!entry) continue;
        // Takes the place of the range check that reloc_pointer makes for listed fields.
        if (!reloc_fits(r, entry, recordSize))
            return reloc_fail(r, "%s entry %d at 0x%x runs past the end of the file", what, i, entry);
        // A mesh already read through the hierarchy comes back as the same record, so normals
        // derived from the object list reach the nodes that draw it.
        if (!((*arrayOut)[i] = read(r, entry))) return false;
    }
    return true;
}

nodet* readCameraEntry(readert& r, uint32_t at) {
    return readEntry(r, at, true);
}
nodet* readLightEntry(readert& r, uint32_t at) {
    return readEntry(r, at, false);
}

scenet* readScene(readert& r) {
    // The header sits at offset 0, and its fields below are read directly, so its full size is
    // checked first.
    if (!reloc_fits(r, 0, Z3D_SCENE_SIZE)) return reloc_fail(r, "the scene header is cut short"), nullptr;
    scenet* scene = poolNew<scenet>();
    scene->length = reloc_i32(r, Z3D_SCENE_LENGTH);
    scene->numMaterials = r.numMaterials = reloc_i32(r, Z3D_SCENE_NUMMATERIALS);
    if (!count(r, scene->numMaterials, "material count", Z3D_SCENE_NUMMATERIALS)) return nullptr;
    uint32_t array;
    if (!reloc_pointer(r, Z3D_SCENE_MATERIALS, uint64_t(scene->numMaterials) * 4, "material table", &array))
        return nullptr;
    if (scene->numMaterials && !array)
        return reloc_fail(r, "%d materials but no material table", scene->numMaterials), nullptr;
    scene->materials = poolNew<materialt*>(uint64_t(scene->numMaterials));
    for (int32_t i = 0; i < scene->numMaterials; i++) {
        uint32_t m;
        if (!reloc_pointer(r, array + 4 * uint32_t(i), Z3D_MATERIAL_SIZE, "material", &m)) return nullptr;
        // An empty material slot is allowed and stays null, and meshes may still name it.
        if (m && !(scene->materials[i] = readMaterial(r, m))) return nullptr;
    }

    uint32_t root;
    if (!reloc_pointer(r, Z3D_SCENE_ROOT, Z3D_NODE_SIZE, "root node", &root)) return nullptr;
    if (!root) return reloc_fail(r, "the scene has no root node"), nullptr;
    // The materials come first because each mesh in the hierarchy is checked against their count.
    if (!(scene->root = readNode(r, root, 1))) return nullptr;

    // Made even when the file has no lists, so the engine can loop over its zero counts without
    // testing for null.
    scenelistt* l = scene->lists = poolNew<scenelistt>();
    uint32_t lists;
    if (!reloc_pointer(r, Z3D_SCENE_LISTS, Z3D_LISTS_SIZE, "scene lists", &lists)) return nullptr;
    if (!lists) return scene; // no meshes, cameras or lights listed
    if (!readList<objectt>(r, lists, Z3D_LISTS_OBJECTS, Z3D_LISTS_NUMOBJECTS, "object list", Z3D_OBJECT_SIZE,
                           &l->numObjects, &l->objects, readObject) ||
        !readList<nodet>(r, lists, Z3D_LISTS_CAMERAS, Z3D_LISTS_NUMCAMERAS, "camera list", Z3D_NODE_SIZE,
                         &l->numCameras, &l->cameras, readCameraEntry) ||
        !readList<nodet>(r, lists, Z3D_LISTS_LIGHTS, Z3D_LISTS_NUMLIGHTS, "light list", Z3D_NODE_SIZE,
                         &l->numLights, &l->lights, readLightEntry))
        return nullptr;
    // The position in this list becomes the light index given to the renderer, so empty entries
    // count towards the limit as well.
    if (l->numLights > Z3D_MAX_LIGHTS)
        return reloc_fail(r, "%d lights, more than %d", l->numLights, Z3D_MAX_LIGHTS), nullptr;
    return scene;
}

} // namespace

scenet* z3d_readZ3d(const char* name, const unsigned char* image, int size, char* message, int messageSize) {
    // The size is tested first, so a file too short to have a block is not compared at all.
    if (size < Z3D_BLOCK_START || std::memcmp(image, Z3D_MAGIC, 4)) {
        // Written directly because the reader that reloc_fail takes its message buffer from does
        // not exist yet.
        std::snprintf(message, size_t(messageSize), "Z3D error: %s not a Z3D file!", name);
        return nullptr;
    }
    readert r;
    r.prefix = "Z3D error";
    r.name = name;
    r.message = message;
    r.messageSize = messageSize;
    // The limit is 67108864 bytes, and it is tested before any size is derived from the file.
    if (size > Z3D_MAX_FILE)
        return reloc_fail(r, "file of %d bytes is larger than %d", size, Z3D_MAX_FILE), nullptr;
    // Offsets in the file count from here and not from the start of the file, so block offset 0 is
    // the scene header.
    r.base = image + Z3D_BLOCK_START;
    r.size = uint32_t(size - Z3D_BLOCK_START);
    uint32_t table;
    std::memcpy(&table, image + Z3D_FILE_RELOCATION, 4);
    // The list of relocated fields has to be known before the first pointer is resolved, since a
    // pointer field is accepted only when it is listed.
    if (!reloc_readTable(r, table)) return nullptr;
    // The maps go away with the reader on return; the scene's records live on in the pool.
    return readScene(r);
}

scenet* z3d_loadZ3d(const char* z3dfile) {
    int size = interfaces.file->loadFileToTemp(z3dfile);
    if (!size)
        error_fatal("size = interfaces.file->loadFileToTemp(z3dfile) (file loadz3d(%d)) returned 0x%x\n",
                    __LINE__, size);
    // The records are rebuilt from the temporary area before the next load overwrites it.
    char message[ERROR_BUFFER_SIZE];
    scenet* scene = z3d_readZ3d(z3dfile, interfaces.mem->temparea, size, message, sizeof message);
    // Here a faulty scene is fatal, while z3d_readZ3d only returns null with the message, for
    // callers that want to go on.
    if (!scene) error_fatal("%s", message);
    return scene;
}
