// Byte layout of a Z3D scene file: the one place that names its offsets, shared by the loader and
// by the tools that write or inspect such files.
//
// File: magic "Z3D!" (4 bytes), R (int32: block offset of the relocation table), then the block.
// All integers are little-endian 32-bit, floats IEEE single, pointers 32-bit offsets counted from
// the block's start (file offset 8). Records lie anywhere in the block, at the writer's choice; no
// alignment is required.
//
// Relocation table at block offset R: N (int32), 4 unread bytes, then N − 1 entries, each the block
// offset of one pointer field. Every non-null pointer field must be listed; a field that is not
// listed must hold 0 (null); a listed field holding 0 points at the block's start. The elements of
// the three arrays of the lists record (objects, cameras, lights) are relocated by the loader
// itself and must not be listed; there a 0 element is a null entry.
#pragma once

#define Z3D_MAGIC "Z3D!"
#define Z3D_FILE_RELOCATION 4 // file offset of R
#define Z3D_BLOCK_START 8     // file offset of block offset 0

// Relocation table, from R.
#define Z3D_RELOCATION_COUNT 0   // N
#define Z3D_RELOCATION_ENTRIES 8 // N − 1 int32 field offsets

// Scene header (scenet), at block offset 0.
#define Z3D_SCENE_ROOT 0          // → node
#define Z3D_SCENE_MATERIALS 4     // → array of numMaterials material pointers (entries may be null)
#define Z3D_SCENE_NUMMATERIALS 12 // int32
#define Z3D_SCENE_LISTS 16        // → lists record
#define Z3D_SCENE_LENGTH 24       // int32, animation length in ticks
#define Z3D_SCENE_SIZE 28

// Lists record (scenelistt).
#define Z3D_LISTS_OBJECTS 0     // → array of numObjects mesh pointers
#define Z3D_LISTS_CAMERAS 8     // → array of numCameras camera-entry pointers (node layout)
#define Z3D_LISTS_LIGHTS 12     // → array of numLights light-entry pointers (node layout)
#define Z3D_LISTS_NUMOBJECTS 16 // int32
#define Z3D_LISTS_NUMCAMERAS 24 // int32
#define Z3D_LISTS_NUMLIGHTS 28  // int32
#define Z3D_LISTS_SIZE 32

// Node (nodet); camera and light entries use the same layout (name, object, tracks only).
#define Z3D_NODE_ENABLED 0       // int32
#define Z3D_NODE_FLAGS 4         // uint32, low byte NODE_* flags
#define Z3D_NODE_NAME 8          // → NUL-terminated text
#define Z3D_NODE_TYPE 12         // int32, NODE_DUMMY / NODE_MESH / other
#define Z3D_NODE_OBJECT 16       // → mesh (node), camera or light (entries)
#define Z3D_NODE_TRACKS 20       // → 3 tracks (position, rotation, scale) or 4 for a camera entry
#define Z3D_NODE_HANDLE 24       // 0 in the file
#define Z3D_NODE_ROTATION 28     // 4 floats, quaternion w, x, y, z
#define Z3D_NODE_SCALE 44        // 3 floats
#define Z3D_NODE_POSITION 56     // 3 floats
#define Z3D_NODE_PIVOT 68        // 3 floats
#define Z3D_NODE_WORLD 92        // 16 floats
#define Z3D_NODE_NUMCHILDREN 156 // int32
#define Z3D_NODE_CHILDREN 160    // → array of numChildren node pointers
#define Z3D_NODE_SIZE 164

// Mesh (objectt).
#define Z3D_OBJECT_FACES 0     // → int32[3·numFaces] vertex indices
#define Z3D_OBJECT_VERTS 4     // → numVerts × 3 floats
#define Z3D_OBJECT_FNORMALS 8  // → numFaces × 3 floats (required when numFaces > 0)
#define Z3D_OBJECT_VNORMALS 12 // → numVerts × 3 floats, or null: derived at scene start
#define Z3D_OBJECT_TFACES 16   // → int32[3·numFaces] texture-coordinate indices, or null
#define Z3D_OBJECT_TVERTS 32   // → (u, v) float pairs, or null: untextured
#define Z3D_OBJECT_MATERIAL 48 // int32 index into the material table
#define Z3D_OBJECT_NUMFACES 56 // int32
#define Z3D_OBJECT_NUMVERTS 60 // int32
#define Z3D_OBJECT_SIZE 64

// Material (materialt).
#define Z3D_MATERIAL_AMBIENT 12     // 4 floats
#define Z3D_MATERIAL_DIFFUSE 28     // 4 floats
#define Z3D_MATERIAL_COLOR3 44      // 4 floats
#define Z3D_MATERIAL_TEXTURES 64    // → array of numTextures texture-reference pointers
#define Z3D_MATERIAL_NUMTEXTURES 68 // int32
#define Z3D_MATERIAL_SIZE 72

// Texture reference (texturet).
#define Z3D_TEXTURE_HANDLE 0 // 0 in the file
#define Z3D_TEXTURE_PATH 8   // → NUL-terminated path; the text after the last '\' names the member
#define Z3D_TEXTURE_IMAGE 12 // 0 in the file
#define Z3D_TEXTURE_SIZE 16

// Camera (camerat).
#define Z3D_CAMERA_POSITION 4 // 3 floats
#define Z3D_CAMERA_TARGET 16  // 3 floats
#define Z3D_CAMERA_ROLL 28    // float, radians
#define Z3D_CAMERA_FOV 32     // float, radians
#define Z3D_CAMERA_SIZE 36

// Light (lightt).
#define Z3D_LIGHT_POSITION 8 // 3 floats
#define Z3D_LIGHT_SIZE 20

// Track (trackt).
#define Z3D_TRACK_PREPARED 4 // int32, 0 in the file
#define Z3D_TRACK_KIND 8     // int32: TRACK_TCB, TRACK_BEZIER, other = not animated
#define Z3D_TRACK_KEYS 12    // → numKeys key records
#define Z3D_TRACK_NUMKEYS 16 // int32, ≤ 0 = not animated
#define Z3D_TRACK_SIZE 20

// Key records: byte for byte the math library's tcbkeyt / qtkeyt (72), bezkeyt (44), linkeyt (20).
#define Z3D_TCBKEY_VALUE 0
#define Z3D_TCBKEY_TANGENTS 16
#define Z3D_TCBKEY_TENSION 48
#define Z3D_TCBKEY_CONTINUITY 52
#define Z3D_TCBKEY_BIAS 56
#define Z3D_TCBKEY_EASEEND 60
#define Z3D_TCBKEY_EASESTART 64
#define Z3D_TCBKEY_TIME 68
#define Z3D_TCBKEY_SIZE 72
#define Z3D_QTKEY_Q 0
#define Z3D_QTKEY_INCONTROL 16
#define Z3D_QTKEY_OUTCONTROL 32 // tension … time as in the TCB key
#define Z3D_QTKEY_SIZE 72
#define Z3D_BEZKEY_VALUE 0
#define Z3D_BEZKEY_TIME 40
#define Z3D_BEZKEY_SIZE 44
