// z3d_scene → Z3D bytes: magic, relocation-table offset, then the block (offsets counted from file
// byte 8): scene header, list record, nodes with their tracks and keys, meshes, materials and
// textures, camera and light entries, names, and last the relocation table. Every record starts on
// a 4-byte boundary; every non-null pointer field is listed for relocation except the elements of
// the three pointer arrays of the list record, which the loader relocates itself.
#include "tools/z3d/z3d.h"

#include "renderer/renderer.h"
#include "scene3d/z3dformat.h"

#include <cstring>

namespace {

// Serialises a checked scene into one growing byte block and then puts a short file prefix before
// it. Each helper reserves a record at the end of the block, fills its fields by offset and
// returns that offset for the parent to store, so the whole file is built in one forward pass. The
// block and the list of pointer-field positions are shared by every step through one writer passed
// by reference. The relocation table goes last, since it can be written only when no more pointers
// will be recorded.
struct writert {
    std::vector<uint8_t> block;
    std::vector<uint32_t> relocations;

    // Returns an offset rather than an address, because a later call may move the block's storage.
    // The new bytes are zero, and the code relies on that for null pointers, zero counts, string
    // terminators and padding. A request for 6 bytes takes 8; a request for 0 returns the current
    // end without growing.
    uint32_t alloc(size_t size) {
        size_t at = block.size();
        block.resize(at + ((size + 3) & ~size_t{3}));
        if (block.size() > 0x7fffffff) throw z3d_error("the scene is too large for a Z3D file");
        return uint32_t(at);
    }
    void u32(uint32_t at, uint32_t v) { std::memcpy(&block[at], &v, 4); }
    void i32(uint32_t at, int32_t v) { u32(at, uint32_t(v)); }
    void f32(uint32_t at, float v) { std::memcpy(&block[at], &v, 4); }
    void vec(uint32_t at, const z3d_vec3& v) { f32(at, v.x), f32(at + 4, v.y), f32(at + 8, v.z); }
    // A pointer field: null stays out of the relocation table.
    void ptr(uint32_t at, uint32_t target) {
        // Zero can stand for null because the scene header occupies offset 0 and no field points
        // to it. The relocation list records where the field lies, not what it points to.
        u32(at, target);
        if (target) relocations.push_back(at);
    }
    uint32_t text(const std::string& s) {
        // An empty string becomes a null pointer, not a pointer to an empty string.
        if (s.empty()) return 0;
        uint32_t at = alloc(s.size() + 1);
        // Only the characters are copied; the extra zeroed byte from alloc terminates them.
        std::memcpy(&block[at], s.data(), s.size());
        return at;
    }
    uint32_t vectors(const std::vector<z3d_vec3>& v) {
        if (v.empty()) return 0;
        uint32_t at = alloc(v.size() * 12);
        for (size_t i = 0; i < v.size(); ++i) vec(uint32_t(at + 12 * i), v[i]);
        return at;
    }
    template <class T> uint32_t words(const std::vector<T>& v) {
        // The elements are copied as raw memory in the host's byte order, so each must be exactly
        // one 32-bit word.
        static_assert(sizeof(T) == 4);
        if (v.empty()) return 0;
        uint32_t at = alloc(v.size() * 4);
        std::memcpy(&block[at], v.data(), v.size() * 4);
        return at;
    }
};

uint32_t writeKeys(writert& w, const std::vector<z3d_key>& keys) {
    // A track without keys gets a null key pointer to go with its zero key count.
    if (keys.empty()) return 0;
    uint32_t at = w.alloc(keys.size() * Z3D_TCBKEY_SIZE);
    for (size_t i = 0; i < keys.size(); ++i) {
        uint32_t k = uint32_t(at + i * Z3D_TCBKEY_SIZE);
        const z3d_key& key = keys[i];
        for (int c = 0; c < 4; ++c) w.f32(k + Z3D_TCBKEY_VALUE + 4 * c, key.value[c]);
        w.f32(k + Z3D_TCBKEY_TENSION, key.tension);
        w.f32(k + Z3D_TCBKEY_CONTINUITY, key.continuity);
        w.f32(k + Z3D_TCBKEY_BIAS, key.bias);
        w.f32(k + Z3D_TCBKEY_EASEEND, key.easeEnd);
        w.f32(k + Z3D_TCBKEY_EASESTART, key.easeStart);
        w.i32(k + Z3D_TCBKEY_TIME, key.time);
    }
    return at;
}

// Writes a contiguous array of track records and returns the offset of the first. The caller must
// supply at least count tracks: nodes pass 3, cameras 4.
uint32_t writeTracks(writert& w, const z3d_track* tracks, int count) {
    uint32_t at = w.alloc(size_t(count) * Z3D_TRACK_SIZE);
    for (int i = 0; i < count; ++i) {
        uint32_t t = at + uint32_t(i) * Z3D_TRACK_SIZE;
        w.i32(t + Z3D_TRACK_KIND, TRACK_TCB);
        w.i32(t + Z3D_TRACK_NUMKEYS, int32_t(tracks[i].keys.size()));
    }
    // Keys are written only after all the track records are reserved, so that they cannot land
    // between two records of the array.
    for (int i = 0; i < count; ++i)
        w.ptr(at + uint32_t(i) * Z3D_TRACK_SIZE + Z3D_TRACK_KEYS, writeKeys(w, tracks[i].keys));
    return at;
}

uint32_t writeMesh(writert& w, const z3d_mesh& m) {
    uint32_t at = w.alloc(Z3D_OBJECT_SIZE);
    w.ptr(at + Z3D_OBJECT_FACES, w.words(m.faces));
    w.ptr(at + Z3D_OBJECT_VERTS, w.vectors(m.verts));
    w.ptr(at + Z3D_OBJECT_FNORMALS, w.vectors(m.fnormals));
    w.ptr(at + Z3D_OBJECT_VNORMALS, w.vectors(m.vnormals));
    w.ptr(at + Z3D_OBJECT_TVERTS, w.words(m.tverts));
    w.i32(at + Z3D_OBJECT_MATERIAL, m.material);
    // Three index words make one face, so 12 words are stored as 4 faces.
    w.i32(at + Z3D_OBJECT_NUMFACES, int32_t(m.faces.size() / 3));
    w.i32(at + Z3D_OBJECT_NUMVERTS, int32_t(m.verts.size()));
    return at;
}

uint32_t writeMaterial(writert& w, const z3d_material& m) {
    uint32_t at = w.alloc(Z3D_MATERIAL_SIZE);
    for (int c = 0; c < 4; ++c) {
        w.f32(at + Z3D_MATERIAL_AMBIENT + 4 * c, m.ambient[c]);
        w.f32(at + Z3D_MATERIAL_DIFFUSE + 4 * c, m.diffuse[c]);
        w.f32(at + Z3D_MATERIAL_COLOR3 + 4 * c, m.color3[c]);
    }
    // Without a texture name, the table pointer and the texture count keep their zeros.
    if (!m.texture.empty()) {
        uint32_t texture = w.alloc(Z3D_TEXTURE_SIZE);
        w.ptr(texture + Z3D_TEXTURE_PATH, w.text(m.texture));
        // The material reaches its texture through a pointer table, here with one entry. Both the
        // entry and the field that points to the table are relocated, unlike the entries of the
        // scene's list arrays.
        uint32_t table = w.alloc(4);
        w.ptr(table, texture);
        w.ptr(at + Z3D_MATERIAL_TEXTURES, table);
        w.i32(at + Z3D_MATERIAL_NUMTEXTURES, 1);
    }
    return at;
}

// A node record with identity world matrix; pointer fields are filled by the caller.
uint32_t nodeRecord(writert& w) {
    uint32_t at = w.alloc(Z3D_NODE_SIZE);
    // A step of five floats walks the diagonal of the 4 × 4 matrix: elements 0, 5, 10 and 15
    // become 1 and the rest stay zero.
    for (int i = 0; i < 4; ++i) w.f32(at + Z3D_NODE_WORLD + 4 * (5 * i), 1);
    return at;
}

} // namespace

std::vector<uint8_t> z3d_write(const z3d_scene& scene, const std::string& where) {
    // Comes before any writing, because the code below uses node 0, mesh numbers and child numbers
    // as indexes without testing their upper bounds.
    z3d_check(scene, where);
    writert w;
    // Must be the first allocation: the header belongs at offset 0, which also keeps that offset
    // free to mean null.
    uint32_t header = w.alloc(Z3D_SCENE_SIZE);
    uint32_t lists = w.alloc(Z3D_LISTS_SIZE);
    w.i32(header + Z3D_SCENE_LENGTH, scene.length);
    w.ptr(header + Z3D_SCENE_LISTS, lists);

    std::vector<uint32_t> meshAt;
    for (const z3d_mesh& m : scene.meshes) meshAt.push_back(writeMesh(w, m));
    std::vector<uint32_t> materialAt;
    for (const z3d_material& m : scene.materials) materialAt.push_back(writeMaterial(w, m));
    uint32_t materialTable = w.alloc(materialAt.size() * 4);
    for (size_t i = 0; i < materialAt.size(); ++i) w.ptr(uint32_t(materialTable + 4 * i), materialAt[i]);
    // With no materials, the zero-length allocation returned the offset of whatever record comes
    // next, so null is stored instead.
    w.ptr(header + Z3D_SCENE_MATERIALS, materialAt.empty() ? 0 : materialTable);
    w.i32(header + Z3D_SCENE_NUMMATERIALS, int32_t(materialAt.size()));

    std::vector<uint32_t> nodeAt;
    // All node records are reserved before any is filled, so a node can point to a child that
    // comes later in the scene.
    for (size_t i = 0; i < scene.nodes.size(); ++i) nodeAt.push_back(nodeRecord(w));
    for (size_t i = 0; i < scene.nodes.size(); ++i) {
        const z3d_node& n = scene.nodes[i];
        uint32_t at = nodeAt[i];
        w.i32(at + Z3D_NODE_ENABLED, n.enabled);
        w.u32(at + Z3D_NODE_FLAGS, n.flags);
        w.ptr(at + Z3D_NODE_NAME, w.text(n.name));
        w.i32(at + Z3D_NODE_TYPE, n.type);
        // A negative mesh number means the node has no object. Nodes with the same mesh number
        // share one mesh record.
        w.ptr(at + Z3D_NODE_OBJECT, n.mesh >= 0 ? meshAt[size_t(n.mesh)] : 0);
        w.ptr(at + Z3D_NODE_TRACKS, writeTracks(w, n.tracks, 3));
        for (int c = 0; c < 4; ++c) w.f32(at + Z3D_NODE_ROTATION + 4 * c, n.rotation[c]);
        w.vec(at + Z3D_NODE_SCALE, n.scale);
        w.vec(at + Z3D_NODE_POSITION, n.position);
        w.vec(at + Z3D_NODE_PIVOT, n.pivot);
        w.i32(at + Z3D_NODE_NUMCHILDREN, int32_t(n.children.size()));
        if (!n.children.empty()) {
            uint32_t table = w.alloc(n.children.size() * 4);
            for (size_t c = 0; c < n.children.size(); ++c)
                w.ptr(uint32_t(table + 4 * c), nodeAt[size_t(n.children[c])]);
            w.ptr(at + Z3D_NODE_CHILDREN, table);
        }
    }
    // The first node in the scene is the root.
    w.ptr(header + Z3D_SCENE_ROOT, nodeAt[0]);

    // Camera and light entries are node-shaped; the list arrays hold offsets the loader relocates.
    std::vector<uint32_t> cameraAt, lightAt;
    for (const z3d_camera& c : scene.cameras) {
        uint32_t at = nodeRecord(w);
        uint32_t camera = w.alloc(Z3D_CAMERA_SIZE);
        w.vec(camera + Z3D_CAMERA_POSITION, c.position);
        w.vec(camera + Z3D_CAMERA_TARGET, c.target);
        w.f32(camera + Z3D_CAMERA_ROLL, c.roll);
        w.f32(camera + Z3D_CAMERA_FOV, c.fov);
        w.i32(at + Z3D_NODE_ENABLED, 1);
        w.i32(at + Z3D_NODE_TYPE, -1);
        w.ptr(at + Z3D_NODE_NAME, w.text(c.name));
        w.ptr(at + Z3D_NODE_OBJECT, camera);
        w.ptr(at + Z3D_NODE_TRACKS, writeTracks(w, c.tracks, 4));
        cameraAt.push_back(at);
    }
    // A light entry has no name and no tracks, so those pointers stay null. The position is stored
    // with the inverse of the renderer's mapping: world (1, 2, 3) is stored as (1, -3, -2), which
    // the renderer turns back into (1, 2, 3).
    for (const z3d_vec3& p : scene.lights) {
        uint32_t at = nodeRecord(w);
        uint32_t light = w.alloc(Z3D_LIGHT_SIZE);
        // The renderer places a light stored at (x, y, z) at the world point (x, -z, -y).
        w.vec(light + Z3D_LIGHT_POSITION, {p.x, -p.z, -p.y});
        w.i32(at + Z3D_NODE_ENABLED, 1);
        w.i32(at + Z3D_NODE_TYPE, -1);
        w.ptr(at + Z3D_NODE_OBJECT, light);
        lightAt.push_back(at);
    }
    // Entries go in with u32 so that they stay out of the relocation table; only the list field
    // that points to the array is recorded through ptr. An empty list leaves its field null.
    auto table = [&](const std::vector<uint32_t>& entries, uint32_t field) {
        if (entries.empty()) return;
        uint32_t at = w.alloc(entries.size() * 4);
        for (size_t i = 0; i < entries.size(); ++i) w.u32(uint32_t(at + 4 * i), entries[i]);
        w.ptr(lists + field, at);
    };
    table(meshAt, Z3D_LISTS_OBJECTS);
    table(cameraAt, Z3D_LISTS_CAMERAS);
    table(lightAt, Z3D_LISTS_LIGHTS);
    w.i32(lists + Z3D_LISTS_NUMOBJECTS, int32_t(meshAt.size()));
    w.i32(lists + Z3D_LISTS_NUMCAMERAS, int32_t(cameraAt.size()));
    w.i32(lists + Z3D_LISTS_NUMLIGHTS, int32_t(lightAt.size()));

    // Relocation table: N = entries + 1, one unread word, then the entries.
    uint32_t relocationAt = w.alloc(8 + 4 * w.relocations.size());
    // The table's size was fixed by the allocation above, so no pointer field may be recorded
    // after it. With 3 entries the table takes 20 bytes and its first word is 4.
    w.u32(relocationAt, uint32_t(w.relocations.size() + 1));
    for (size_t i = 0; i < w.relocations.size(); ++i)
        w.u32(uint32_t(relocationAt + 8 + 4 * i), w.relocations[i]);

    std::vector<uint8_t> file(Z3D_BLOCK_START, 0);
    std::memcpy(file.data(), Z3D_MAGIC, 4);
    // This offset counts from the start of the block, like those inside it, and is not itself
    // listed for relocation.
    std::memcpy(&file[Z3D_FILE_RELOCATION], &relocationAt, 4);
    file.insert(file.end(), w.block.begin(), w.block.end());
    return file;
}
