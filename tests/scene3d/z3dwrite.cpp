/*
 * Serialises a scene described by value into the bytes of a Z3D file. Records are appended to one
 * growing block and refer to each other by block offset; pointer fields that are not null are also
 * noted down, and the relocation table made from them goes last. A record must exist before a
 * field can point at it, which sets the order: materials, meshes, nodes, cameras, lights, lists.
 * The track helpers build animation input for the scene, and putBlock32 and getBlock32 work on the
 * finished file.
 */
#include "tests/scene3d/z3dwrite.h"

#include "scene3d/z3dformat.h"

#include <cstring>

namespace {

// Works with offsets instead of addresses because growing bytes may move the storage. Offset 0
// stands for null, which works since the scene record is allocated first and takes it.
struct blockt {
    std::vector<uint8_t> bytes;
    std::vector<uint32_t> relocations;

    uint32_t alloc(size_t size) {
        uint32_t at = uint32_t(bytes.size());
        // resize zero-fills the new bytes, so a field that is not written reads as 0 or null. No
        // padding is added: the name "floor" takes 6 bytes and the next record starts right behind
        // it.
        bytes.resize(bytes.size() + size);
        return at;
    }
    void put(uint32_t at, const void* data, size_t size) { std::memcpy(bytes.data() + at, data, size); }
    void put32(uint32_t at, uint32_t v) { put(at, &v, 4); }
    void putf(uint32_t at, const float* v, int n) { put(at, v, size_t(n) * 4); }
    uint32_t get32(uint32_t at) const {
        uint32_t v;
        std::memcpy(&v, bytes.data() + at, 4);
        return v;
    }
    // A null target is written but not listed, so that relocation leaves it null.
    void pointer(uint32_t field, uint32_t target) {
        put32(field, target);
        if (target) relocations.push_back(field);
    }
    uint32_t data(const void* source, size_t size) {
        // Empty input takes no space and yields 0, which pointer then stores as null.
        if (!size) return 0;
        uint32_t at = alloc(size);
        put(at, source, size);
        return at;
    }
    uint32_t text(const std::string& s) { return s.empty() ? 0 : data(s.c_str(), s.size() + 1); }
};

// Allocates the count records side by side before any key data, so track i sits i * Z3D_TRACK_SIZE
// into the table. A track without keys still has its record, with a null key pointer.
void writeTracks(blockt& b, uint32_t field, const srctrackt* tracks, int count) {
    uint32_t at = b.alloc(size_t(count) * Z3D_TRACK_SIZE);
    b.pointer(field, at);
    for (int i = 0; i < count; i++) {
        uint32_t t = at + uint32_t(i) * Z3D_TRACK_SIZE;
        b.put32(t + Z3D_TRACK_KIND, uint32_t(tracks[i].kind));
        b.put32(t + Z3D_TRACK_NUMKEYS, uint32_t(tracks[i].numKeys));
        b.pointer(t + Z3D_TRACK_KEYS, b.data(tracks[i].keys.data(), tracks[i].keys.size()));
    }
}

} // namespace

namespace {

// A track's keys as the file stores them; an empty track has no key bytes at all.
template <typename Key> srctrackt track(int32_t kind, uint32_t keySize, const std::vector<Key>& keys) {
    srctrackt t{kind, keySize, {}, int32_t(keys.size())};
    // Keys are copied as whole structs, so sizeof(Key) must equal the file's record size for them.
    t.keys.resize(keys.size() * sizeof(Key));
    if (!keys.empty()) std::memcpy(t.keys.data(), keys.data(), t.keys.size());
    return t;
}

} // namespace

srctrackt tcbTrack(const std::vector<tcbkeyt>& keys) {
    return track(TRACK_TCB, Z3D_TCBKEY_SIZE, keys);
}
// The kind is the same as in tcbTrack, and writeTracks stores no key size, so nothing in the
// record tells the two apart: this one belongs in a node's rotation slot, tracks[1].
srctrackt qtTrack(const std::vector<qtkeyt>& keys) {
    return track(TRACK_TCB, Z3D_QTKEY_SIZE, keys);
}
srctrackt bezTrack(const std::vector<bezkeyt>& keys) {
    return track(TRACK_BEZIER, Z3D_BEZKEY_SIZE, keys);
}
tcbkeyt vectorKey(int32_t time, float x, float y, float z) {
    tcbkeyt k{};
    k.time = time;
    k.value[1] = x, k.value[2] = y, k.value[3] = z;
    return k;
}
tcbkeyt floatKey(int32_t time, float value) {
    tcbkeyt k{};
    k.time = time;
    k.value[0] = value;
    return k;
}
qtkeyt rotationKey(int32_t time, float w, float x, float y, float z) {
    qtkeyt k{};
    k.time = time;
    k.q[0] = w, k.q[1] = x, k.q[2] = y, k.q[3] = z;
    return k;
}

// s.nodes must not be empty, and mesh and child indices must be in range, as they are used
// unchecked.
std::vector<uint8_t> z3d_writeTest(const srcscenet& s, z3dlayoutt* layoutOut) {
    blockt b;
    z3dlayoutt layout;
    b.alloc(Z3D_SCENE_SIZE);
    b.put32(Z3D_SCENE_LENGTH, uint32_t(s.length));

    // Materials and their textures.
    b.put32(Z3D_SCENE_NUMMATERIALS, uint32_t(s.materials.size()));
    layout.materialTable = b.alloc(s.materials.size() * 4);
    // With no materials alloc(0) still returns the current end of the block, not 0, so the field
    // has to be skipped to stay null.
    if (!s.materials.empty()) b.pointer(Z3D_SCENE_MATERIALS, layout.materialTable);
    for (size_t i = 0; i < s.materials.size(); i++) {
        const srcmaterialt& m = s.materials[i];
        if (!m.present) {
            // An absent material leaves its table slot null, and the 0 keeps layout.materials in
            // step with s.materials.
            layout.materials.push_back(0);
            continue;
        }
        uint32_t at = b.alloc(Z3D_MATERIAL_SIZE);
        layout.materials.push_back(at);
        b.pointer(layout.materialTable + 4 * uint32_t(i), at);
        b.putf(at + Z3D_MATERIAL_AMBIENT, m.ambient, 4);
        b.putf(at + Z3D_MATERIAL_DIFFUSE, m.diffuse, 4);
        b.putf(at + Z3D_MATERIAL_COLOR3, m.color3, 4);
        b.put32(at + Z3D_MATERIAL_NUMTEXTURES, uint32_t(m.textures.size()));
        if (m.textures.empty()) continue;
        uint32_t table = b.alloc(m.textures.size() * 4);
        b.pointer(at + Z3D_MATERIAL_TEXTURES, table);
        for (size_t k = 0; k < m.textures.size(); k++) {
            uint32_t t = b.alloc(Z3D_TEXTURE_SIZE);
            b.pointer(table + 4 * uint32_t(k), t);
            b.pointer(t + Z3D_TEXTURE_PATH, b.text(m.textures[k]));
        }
    }

    // Meshes.
    for (const srcmesht& m : s.meshes) {
        uint32_t at = b.alloc(Z3D_OBJECT_SIZE);
        layout.meshes.push_back(at);
        b.put32(at + Z3D_OBJECT_NUMFACES, uint32_t(m.faces.size() / 3));
        b.put32(at + Z3D_OBJECT_NUMVERTS, uint32_t(m.verts.size()));
        b.put32(at + Z3D_OBJECT_MATERIAL, uint32_t(m.material));
        uint32_t faces = b.data(m.faces.data(), m.faces.size() * 4);
        layout.meshFaces.push_back(faces);
        b.pointer(at + Z3D_OBJECT_FACES, faces);
        b.pointer(at + Z3D_OBJECT_VERTS, b.data(m.verts.data(), m.verts.size() * 12));
        b.pointer(at + Z3D_OBJECT_FNORMALS, b.data(m.fnormals.data(), m.fnormals.size() * 12));
        b.pointer(at + Z3D_OBJECT_VNORMALS, b.data(m.vnormals.data(), m.vnormals.size() * 12));
        uint32_t tfaces = b.data(m.tfaces.data(), m.tfaces.size() * 4);
        layout.meshTFaces.push_back(tfaces);
        b.pointer(at + Z3D_OBJECT_TFACES, tfaces);
        uint32_t tverts = b.data(m.tverts.data(), m.tverts.size() * 4);
        layout.meshTVerts.push_back(tverts);
        b.pointer(at + Z3D_OBJECT_TVERTS, tverts);
    }

    // Nodes, then their children tables (every node's offset is known by then).
    for (const srcnodet& n : s.nodes) {
        uint32_t at = b.alloc(Z3D_NODE_SIZE);
        layout.nodes.push_back(at);
        b.put32(at + Z3D_NODE_ENABLED, uint32_t(n.enabled));
        b.put32(at + Z3D_NODE_FLAGS, n.flags);
        b.put32(at + Z3D_NODE_TYPE, uint32_t(n.type));
        b.putf(at + Z3D_NODE_ROTATION, n.rotation, 4);
        b.putf(at + Z3D_NODE_SCALE, &n.scale.x, 3);
        b.putf(at + Z3D_NODE_POSITION, &n.position.x, 3);
        b.putf(at + Z3D_NODE_PIVOT, &n.pivot.x, 3);
        b.putf(at + Z3D_NODE_WORLD, n.world, 16);
        b.put32(at + Z3D_NODE_NUMCHILDREN, uint32_t(n.children.size()));
    }
    for (size_t i = 0; i < s.nodes.size(); i++) {
        const srcnodet& n = s.nodes[i];
        uint32_t at = layout.nodes[i];
        b.pointer(at + Z3D_NODE_NAME, b.text(n.name));
        if (n.mesh >= 0) b.pointer(at + Z3D_NODE_OBJECT, layout.meshes[size_t(n.mesh)]);
        if (n.hasTracks) writeTracks(b, at + Z3D_NODE_TRACKS, n.tracks, 3);
        // Reads back the table offset writeTracks has just stored; 0 marks a node without tracks.
        layout.nodeTracks.push_back(n.hasTracks ? b.get32(at + Z3D_NODE_TRACKS) : 0);
        if (n.children.empty()) continue;
        uint32_t table = b.alloc(n.children.size() * 4);
        b.pointer(at + Z3D_NODE_CHILDREN, table);
        for (size_t k = 0; k < n.children.size(); k++)
            b.pointer(table + 4 * uint32_t(k), layout.nodes[size_t(n.children[k])]);
    }
    b.pointer(Z3D_SCENE_ROOT, layout.nodes[0]);

    // Cameras and lights: entries in node layout, the lists with unlisted elements.
    for (const srccamerat& c : s.cameras) {
        // Only name, object and tracks are filled in; the other node fields stay zero, the enabled
        // flag included.
        uint32_t entry = b.alloc(Z3D_NODE_SIZE);
        layout.cameraEntries.push_back(entry);
        b.pointer(entry + Z3D_NODE_NAME, b.text(c.name));
        // Stays 0 for an entry without a camera, so layout.cameras still lines up with s.cameras.
        uint32_t cam = 0;
        if (c.hasCamera) {
            cam = b.alloc(Z3D_CAMERA_SIZE);
            b.putf(cam + Z3D_CAMERA_POSITION, &c.camera.position.x, 3);
            b.putf(cam + Z3D_CAMERA_TARGET, &c.camera.target.x, 3);
            b.putf(cam + Z3D_CAMERA_ROLL, &c.camera.roll, 1);
            b.putf(cam + Z3D_CAMERA_FOV, &c.camera.fov, 1);
            b.pointer(entry + Z3D_NODE_OBJECT, cam);
        }
        layout.cameras.push_back(cam);
        if (c.hasTracks) writeTracks(b, entry + Z3D_NODE_TRACKS, c.tracks, 4);
    }
    for (const pointt& p : s.lights) {
        uint32_t entry = b.alloc(Z3D_NODE_SIZE), light = b.alloc(Z3D_LIGHT_SIZE);
        layout.lights.push_back(entry);
        b.putf(light + Z3D_LIGHT_POSITION, &p.x, 3);
        b.pointer(entry + Z3D_NODE_OBJECT, light);
    }
    layout.lists = b.alloc(Z3D_LISTS_SIZE);
    b.pointer(Z3D_SCENE_LISTS, layout.lists);
    // Writes a count and, if there are entries, a table of them; an empty list keeps its null
    // array field.
    auto list = [&](uint32_t arrayField, uint32_t countField, const std::vector<uint32_t>& entries) {
        b.put32(layout.lists + countField, uint32_t(entries.size()));
        if (entries.empty()) return;
        uint32_t table = b.alloc(entries.size() * 4);
        b.pointer(layout.lists + arrayField, table);
        // put32 rather than pointer: the elements stay plain block offsets, while the field that
        // leads to the table is relocated.
        for (size_t i = 0; i < entries.size(); i++) b.put32(table + 4 * uint32_t(i), entries[i]);
    };
    list(Z3D_LISTS_OBJECTS, Z3D_LISTS_NUMOBJECTS, layout.meshes);
    list(Z3D_LISTS_CAMERAS, Z3D_LISTS_NUMCAMERAS, layout.cameraEntries);
    list(Z3D_LISTS_LIGHTS, Z3D_LISTS_NUMLIGHTS, layout.lights);

    // The relocation table: N, an unread word, N − 1 field offsets.
    layout.relocations = b.alloc(8 + b.relocations.size() * 4);
    // The stored count is one more than the fields listed: 5 pointers give a 28-byte table with
    // count 6. No call of pointer may follow, as its field would be missing from the table.
    b.put32(layout.relocations + Z3D_RELOCATION_COUNT, uint32_t(b.relocations.size() + 1));
    for (size_t i = 0; i < b.relocations.size(); i++)
        b.put32(layout.relocations + Z3D_RELOCATION_ENTRIES + 4 * uint32_t(i), b.relocations[i]);

    std::vector<uint8_t> file(Z3D_BLOCK_START);
    std::memcpy(file.data(), Z3D_MAGIC, 4);
    // The header holds the table's offset within the block, not within the file.
    std::memcpy(file.data() + Z3D_FILE_RELOCATION, &layout.relocations, 4);
    file.insert(file.end(), b.bytes.begin(), b.bytes.end());
    if (layoutOut) *layoutOut = layout;
    return file;
}

// Overwrites four bytes in place, past the header: block offset 100 is file byte 108. They must
// lie inside the file, as nothing is checked or grown.
void putBlock32(std::vector<uint8_t>& file, uint32_t blockOffset, uint32_t value) {
    std::memcpy(file.data() + Z3D_BLOCK_START + blockOffset, &value, 4);
}

uint32_t getBlock32(const std::vector<uint8_t>& file, uint32_t blockOffset) {
    uint32_t v;
    std::memcpy(&v, file.data() + Z3D_BLOCK_START + blockOffset, 4);
    return v;
}
