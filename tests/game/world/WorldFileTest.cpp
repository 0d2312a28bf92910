// The world file format: the zvgen writer against the game's reader section by section, the
// keyword rules for buildings, the log lines for files that are not worlds, and the checks that
// turn truncated or corrupted files into a cleanly refused world.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "LogCapture.h"
#include "TestSupport.h"
#include "WorldFixtures.h"
#include "game/world/WorldFile.h"
#include "zvgen/ZvwWriter.h"

namespace {

using namespace worldtest;

// Compares raw bytes, so a value counts as the same only when every bit came back; two floats that
// compare equal with == but differ in bits, such as 0.0 and -0.0, are reported as different here.
bool Same(const Vec3& a, const Vec3& b) {
    return std::memcmp(&a, &b, sizeof(Vec3)) == 0;
}
bool Same(const Quaternion& a, const Quaternion& b) {
    return std::memcmp(&a, &b, sizeof(Quaternion)) == 0;
}
bool Same(const WorldBox& a, const WorldBox& b) {
    return std::memcmp(&a, &b, sizeof(WorldBox)) == 0;
}

// Reads the written file back whole, so a test can measure it or patch its bytes before parsing
// them from memory.
std::string Bytes(const std::string& path) {
    return zvtest::ReadFile(path);
}

// Covers all eight record lists; after a refusal the reader must leave none of them partly filled.
void ExpectEmpty(const WorldFile& world) {
    EXPECT_TRUE(world.vertices.empty());
    EXPECT_TRUE(world.triangles.empty());
    EXPECT_TRUE(world.chunks.empty());
    EXPECT_TRUE(world.materials.empty());
    EXPECT_TRUE(world.meshes.empty());
    EXPECT_TRUE(world.objects.empty());
    EXPECT_TRUE(world.placements.empty());
    EXPECT_TRUE(world.helpers.empty());
}

class WorldFileTest : public ::testing::Test {
protected:
    // Passes the fixture's layout to the writer, so the section offsets and size of this file are
    // there for the test to check afterwards; EXPECT rather than ASSERT lets a failed write still
    // go on to the read.
    WorldFile WriteAndRead(const WorldFile& world, WorldReadMode mode) {
        EXPECT_TRUE(WriteZvw("World.ZVW", world, &layout));
        WorldFile read;
        EXPECT_TRUE(ReadWorldFile("World.ZVW", read, mode));
        return read;
    }
    // Parses the bytes as "World.ZVW" and expects the refusal with its log line.
    void ExpectRefused(const std::string& bytes, const std::string& what) {
        zvtest::LogCapture log;
        WorldFile read;
        // Three stale vertices go in first, so the ExpectEmpty check below shows that a refusal
        // clears what the caller handed in, not merely that nothing was added.
        read.vertices.resize(3);
        // Parses from memory, so truncated or patched bytes need no file; the name given is the
        // one the log line must carry.
        EXPECT_FALSE(ParseWorldFile("World.ZVW", reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(),
                                    read, WorldReadMode::KeepRenderData))
            << what;
        // Exactly one such line: a refusal is logged once, whatever check caught it.
        EXPECT_EQ(log.Count("World.ZVW is not a valid world"), 1) << what;
        ExpectEmpty(read);
    }

    zvtest::TempDir dir;
    // Filled by WriteZvw with the file size and the byte offset of each section; the patch helpers
    // below find their targets through it.
    ZvwLayout layout;
};

TEST_F(WorldFileTest, RoundTripKeepsEverySection) {
    const WorldFile world = SampleWorld();
    const WorldFile read = WriteAndRead(world, WorldReadMode::KeepRenderData);
    EXPECT_EQ(layout.size, static_cast<int32_t>(Bytes("World.ZVW").size()));
    // The vertex section starts at byte 15: three magic bytes and three 32-bit header words, the
    // same 15 bytes built by hand in FilesThatAreNotWorldsGiveTheirLogLines.
    EXPECT_EQ(layout.sectionOffset[1], 15);

    EXPECT_EQ(read.headerWord0, 7);
    // SampleWorld sets words 0 and 2 but not kind, yet 4 is read back; kind 3 is the one refused
    // below as "not a world".
    EXPECT_EQ(read.kind, 4);
    EXPECT_EQ(read.headerWord2, -3);

    ASSERT_EQ(read.vertices.size(), world.vertices.size());
    for (size_t i = 0; i < world.vertices.size(); ++i) EXPECT_TRUE(Same(read.vertices[i], world.vertices[i]));
    ASSERT_EQ(read.triangles.size(), world.triangles.size());
    // 16 bytes per triangle: the three vertex indices plus the one further value each sample
    // triangle carries (0, 11, -5, 99 and so on).
    EXPECT_EQ(std::memcmp(read.triangles.data(), world.triangles.data(), world.triangles.size() * 16), 0);
    EXPECT_TRUE(Same(read.box, world.box));

    ASSERT_EQ(read.chunks.size(), 1u);
    const WorldChunkRecord& chunk = read.chunks[0];
    ASSERT_EQ(chunk.elements.size(), 2u);
    // Both 8-byte elements at once, 2 x 8 = 16 bytes.
    EXPECT_EQ(std::memcmp(chunk.elements.data(), world.chunks[0].elements.data(), 16), 0);
    // 12 bytes per vertex, so each stream of 4 vertices holds 4 x 12 = 48 bytes, the count
    // ExpectConsistent checks.
    EXPECT_EQ(chunk.stride, 12);
    ASSERT_EQ(chunk.streams.size(), 2u);
    for (size_t s = 0; s < 2; ++s) {
        EXPECT_EQ(chunk.streams[s].dynamic, world.chunks[0].streams[s].dynamic);
        EXPECT_EQ(chunk.streams[s].vertexCount, 4);
        EXPECT_EQ(chunk.streams[s].vertices, world.chunks[0].streams[s].vertices);
    }
    EXPECT_EQ(chunk.indexCount, 6);
    EXPECT_EQ(chunk.indices, world.chunks[0].indices);

    ASSERT_EQ(read.materials.size(), 2u);
    EXPECT_TRUE(read.materials[0].effect == "Shaders\\Terrain.ZVS");
    ASSERT_EQ(read.materials[0].params.size(), 3u);
    EXPECT_TRUE(read.materials[0].params[0].name == "DiffuseTex");
    EXPECT_EQ(read.materials[0].params[0].kind, 1);
    EXPECT_TRUE(read.materials[0].params[0].texture == "Grass.ZVT");
    EXPECT_TRUE(read.materials[0].params[1].name == "Empty");
    EXPECT_EQ(read.materials[0].params[1].kind, 0);
    EXPECT_TRUE(read.materials[0].params[1].value.empty());
    EXPECT_EQ(read.materials[0].params[2].kind, 5);
    EXPECT_EQ(read.materials[0].params[2].value, world.materials[0].params[2].value);
    EXPECT_TRUE(read.materials[1].effect == "Shaders\\Plain.ZVS");
    EXPECT_TRUE(read.materials[1].params.empty());

    ASSERT_EQ(read.meshes.size(), 2u);
    for (size_t m = 0; m < 2; ++m) {
        EXPECT_TRUE(Same(read.meshes[m].box, world.meshes[m].box));
        EXPECT_EQ(read.meshes[m].reserved, world.meshes[m].reserved);
        ASSERT_EQ(read.meshes[m].parts.size(), world.meshes[m].parts.size());
        EXPECT_EQ(std::memcmp(read.meshes[m].parts.data(), world.meshes[m].parts.data(),
                              world.meshes[m].parts.size() * sizeof(WorldPartRecord)),
                  0);
    }
    // -1 is the one negative material a part may name; ExpectConsistent accepts it and the
    // corruption cases refuse -2.
    EXPECT_EQ(read.meshes[1].parts[0].material, -1);

    ASSERT_EQ(read.objects.size(), world.objects.size());
    for (size_t i = 0; i < world.objects.size(); ++i) {
        const WorldObjectRecord& a = read.objects[i];
        const WorldObjectRecord& b = world.objects[i];
        EXPECT_TRUE(a.name == b.name && a.secondName == b.secondName) << i;
        EXPECT_TRUE(Same(a.position, b.position) && Same(a.rotation, b.rotation) && Same(a.scale, b.scale))
            << i;
        EXPECT_EQ(a.mesh, b.mesh);
        EXPECT_EQ(a.firstTriangle, b.firstTriangle);
        EXPECT_EQ(a.triangleCount, b.triangleCount);
    }

    ASSERT_EQ(read.placements.size(), 2u);
    for (size_t i = 0; i < 2; ++i) {
        const WorldPlacementRecord& a = read.placements[i];
        const WorldPlacementRecord& b = world.placements[i];
        EXPECT_TRUE(a.name == b.name && a.secondName == b.secondName);
        EXPECT_TRUE(Same(a.position, b.position) && Same(a.rotation, b.rotation) && Same(a.scale, b.scale));
        EXPECT_EQ(a.mesh, b.mesh);
        EXPECT_EQ(a.boxFlag, b.boxFlag);
    }
    EXPECT_TRUE(Same(read.placements[1].box, world.placements[1].box));
    EXPECT_EQ(read.placements[1].extra, 77);
    // Each placement: 4 + 4 + 12 + 16 + 12 + 4 + 4 bytes and its two strings; the boxed one 28 more.
    const int32_t flatBytes = 56 + 4 + 8;        // "Lamp", "LampPost"
    const int32_t boxedBytes = 56 + 5 + 8 + 28;  // "Crate", "LampPost"
    // With flatBytes 68 and boxedBytes 97, the section spans 4 + 68 + 97 = 169 bytes, the 4 being
    // the placement count in front of the records.
    EXPECT_EQ(layout.sectionOffset[9] - layout.sectionOffset[8], 4 + flatBytes + boxedBytes);

    ASSERT_EQ(read.helpers.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_TRUE(read.helpers[i].name == world.helpers[i].name);
        EXPECT_TRUE(Same(read.helpers[i].position, world.helpers[i].position));
        EXPECT_TRUE(Same(read.helpers[i].aim, world.helpers[i].aim));
    }
}

// SkipRenderData keeps every count, the collision geometry, objects, placements and helpers, but
// leaves stream bytes, indices, materials and mesh parts empty.
TEST_F(WorldFileTest, ServerReadingDropsOnlyTheRenderData) {
    const WorldFile world = SampleWorld();
    const WorldFile read = WriteAndRead(world, WorldReadMode::SkipRenderData);
    EXPECT_EQ(read.vertices.size(), world.vertices.size());
    EXPECT_EQ(read.triangles.size(), world.triangles.size());
    ASSERT_EQ(read.chunks.size(), 1u);
    // The index count survives though the indices themselves are not stored.
    EXPECT_EQ(read.chunks[0].indexCount, 6);
    EXPECT_TRUE(read.chunks[0].indices.empty());
    EXPECT_EQ(read.chunks[0].streams[0].vertexCount, 4);
    EXPECT_TRUE(read.chunks[0].streams[0].vertices.empty());
    EXPECT_TRUE(read.materials.empty());
    ASSERT_EQ(read.meshes.size(), 2u);
    EXPECT_TRUE(Same(read.meshes[1].box, world.meshes[1].box));
    EXPECT_TRUE(read.meshes[1].parts.empty());
    EXPECT_EQ(read.objects.size(), world.objects.size());
    EXPECT_EQ(read.placements.size(), 2u);
    EXPECT_EQ(read.helpers.size(), 3u);
}

// Zero counts in the last three sections must read as empty lists, not as a refusal.
TEST_F(WorldFileTest, AWorldWithNoObjectsPlacementsOrHelpersLoads) {
    WorldFile world = SampleWorld();
    world.objects.clear();
    world.placements.clear();
    world.helpers.clear();
    const WorldFile read = WriteAndRead(world, WorldReadMode::KeepRenderData);
    EXPECT_EQ(read.triangles.size(), world.triangles.size());
    EXPECT_EQ(read.chunks.size(), 1u);
    EXPECT_TRUE(read.objects.empty() && read.placements.empty() && read.helpers.empty());
}

// Matching ignores case and looks for each keyword anywhere in the name. BUILDING, ENEMYBIG and
// NOVIS give LargeTarget at 50; OASE, OILREF and SMALLENEMY give SmallTarget at 25; anything else
// is Scenery at 0.
TEST(WorldObjectKeywords, TheLargeGroupIsTestedFirstAndNamesAreUpperCased) {
    struct Case {
        const char* name;
        WorldObjectKind kind;
        int strength;
        bool containsNovis;
        bool startsNovis;
    };
    // "Oase_Building" holds a word from each group and comes out large, so the large group wins;
    // "oase novis" contains NOVIS but does not start with it, while "novis_rock" does both;
    // "BUILDIN" misses by one letter and stays Scenery, as does the empty name.
    const Case cases[] = {
        {"BUILDING", WorldObjectKind::LargeTarget, 50, false, false},
        {"ENEMYBIG", WorldObjectKind::LargeTarget, 50, false, false},
        {"NOVIS", WorldObjectKind::LargeTarget, 50, true, true},
        {"OASE", WorldObjectKind::SmallTarget, 25, false, false},
        {"OILREF", WorldObjectKind::SmallTarget, 25, false, false},
        {"SMALLENEMY", WorldObjectKind::SmallTarget, 25, false, false},
        {"MyOilRefinery", WorldObjectKind::SmallTarget, 25, false, false},
        {"Oase_Building", WorldObjectKind::LargeTarget, 50, false, false},
        {"oase novis", WorldObjectKind::LargeTarget, 50, true, false},
        {"novis_rock", WorldObjectKind::LargeTarget, 50, true, true},
        {"theSmallEnemyBase", WorldObjectKind::SmallTarget, 25, false, false},
        {"Tree", WorldObjectKind::Scenery, 0, false, false},
        {"BUILDIN", WorldObjectKind::Scenery, 0, false, false},
        {"", WorldObjectKind::Scenery, 0, false, false},
    };
    // Each field is checked apart, with the name in the message, so one failing row does not hide
    // the others.
    for (const Case& c : cases) {
        const WorldObjectClass result = ClassifyWorldObject(c.name);
        EXPECT_EQ(result.kind, c.kind) << c.name;
        EXPECT_EQ(result.strength, c.strength) << c.name;
        EXPECT_EQ(result.containsNovis, c.containsNovis) << c.name;
        EXPECT_EQ(result.startsNovis, c.startsNovis) << c.name;
    }
}

TEST(WorldObjectKeywords, TheNameItselfIsNotChanged) {
    SharedName name("myOilRefinery");
    SharedName holder = name;  // shares the block
    // If classifying upper-cased the name in place, the shared block would change too and holder
    // would read "MYOILREFINERY".
    ClassifyWorldObject(name);
    EXPECT_STREQ(holder.CStr(), "myOilRefinery");
}

TEST_F(WorldFileTest, FilesThatAreNotWorldsGiveTheirLogLines) {
    struct Case {
        const char* what;
        std::string bytes;
        const char* line;
    };
    // A well-formed 15-byte header whose kind word is 3, followed by 64 zero bytes, so only the
    // kind is wrong.
    std::string kind3("ZV2\0\0\0\0\3\0\0\0\0\0\0\0", 15);
    kind3 += std::string(64, '\0');
    // A file shorter than the header and one with the wrong magic both give "not a valid world";
    // kind 3 gets its own line, "not a world".
    const Case cases[] = {
        {"9 bytes", std::string("ZV2\0\0\0\0\4\0", 9), "W.ZVW is not a valid world"},
        {"bad magic", std::string("ZV3\0\0\0\0\4\0\0\0\0\0\0\0", 15) + std::string(64, '\0'),
         "W.ZVW is not a valid world"},
        {"kind 3", kind3, "W.ZVW is not a world"},
    };
    for (const Case& c : cases) {
        zvtest::WriteFile(dir / "W.ZVW", c.bytes);
        zvtest::LogCapture log;
        WorldFile read;
        EXPECT_FALSE(ReadWorldFile("W.ZVW", read, WorldReadMode::KeepRenderData)) << c.what;
        EXPECT_EQ(log.Count(c.line), 1) << c.what;
        // The refusal line must be the only one logged, with no second line from another check.
        EXPECT_EQ(log.Lines().size(), 1u) << c.what;
    }
    zvtest::LogCapture log;
    WorldFile read;
    // A file that does not exist is logged like a damaged one, with the path exactly as given,
    // backslash included.
    EXPECT_FALSE(ReadWorldFile("Maps\\Missing.ZVW", read, WorldReadMode::KeepRenderData));
    EXPECT_EQ(log.Count("Maps\\Missing.ZVW is not a valid world"), 1);
}

// The writer accepts kind 3; the reader refuses it in server mode too and leaves the record lists
// empty.
TEST_F(WorldFileTest, AWorldWrittenWithKind3IsNotAWorld) {
    WorldFile world = SampleWorld();
    world.kind = 3;
    ASSERT_TRUE(WriteZvw("World.ZVW", world));
    zvtest::LogCapture log;
    WorldFile read;
    EXPECT_FALSE(ReadWorldFile("World.ZVW", read, WorldReadMode::SkipRenderData));
    EXPECT_EQ(log.Count("World.ZVW is not a world"), 1);
    ExpectEmpty(read);
}

// Every prefix from 0 bytes up to one byte short of the file must be refused; this holds only if
// each section's length is checked against the bytes left before it is read.
TEST_F(WorldFileTest, EveryTruncationIsRefused) {
    ASSERT_TRUE(WriteZvw("World.ZVW", SampleWorld(), &layout));
    const std::string whole = Bytes("World.ZVW");
    for (size_t n = 0; n < whole.size(); ++n)
        ExpectRefused(whole.substr(0, n), "cut at " + std::to_string(n));
    // Bytes after the last section are not read.
    WorldFile read;
    // The parser stops after the last section, so extra bytes at the end do not cause a refusal.
    const std::string longer = whole + "trailing";
    EXPECT_TRUE(ParseWorldFile("World.ZVW", reinterpret_cast<const uint8_t*>(longer.data()), longer.size(),
                               read, WorldReadMode::KeepRenderData));
}

// Writes the value in the machine's own byte order over 4 bytes already in the file; a failed
// ASSERT here ends only PutInt, and the caller goes on.
void PutInt(std::string& bytes, int32_t offset, int32_t value) {
    ASSERT_LE(static_cast<size_t>(offset) + 4, bytes.size());
    std::memcpy(&bytes[static_cast<size_t>(offset)], &value, 4);
}

// Offsets inside the sample's one chunk: element count, elements (2 x 8), stride, stream count,
// then per stream the flag byte, vertex count and 4 x 12 bytes.
int32_t ChunkStride(const ZvwLayout& l) {
    // Past the chunk count (4), the element count (4) and the two elements (16): with section 4 at
    // S, the stride is at S + 24.
    return l.sectionOffset[4] + 4 + 4 + 16;
}
int32_t ChunkStreamCount(const ZvwLayout& l) {
    return ChunkStride(l) + 4;
}
int32_t FirstStreamVertexCount(const ZvwLayout& l) {
    // Past the stream count (4) and the first stream's flag byte (1): S + 33.
    return ChunkStreamCount(l) + 4 + 1;
}
int32_t ChunkIndexCount(const ZvwLayout& l) {
    // Each stream takes 1 + 4 + 48 = 53 bytes, so the index count sits at S + 28 + 4 + 106 = S +
    // 138.
    return ChunkStreamCount(l) + 4 + 2 * (1 + 4 + 48);
}

TEST_F(WorldFileTest, CorruptedCountsIndicesAndRunsAreRefused) {
    struct Case {
        const char* what;
        std::function<void(WorldFile&)> edit;                       // on the records before writing
        std::function<void(std::string&, const ZvwLayout&)> patch;  // on the written bytes
    };
    // For cases where only the patched bytes are wrong.
    auto none = [](WorldFile&) {};
    // Overwrites the 32-bit count at the very start of the given section.
    auto count = [](int section, int32_t value) {
        return [=](std::string& b, const ZvwLayout& l) { PutInt(b, l.sectionOffset[section], value); };
    };
    // Overwrites the 32-bit word at an offset worked out from this file's layout.
    auto at = [](std::function<int32_t(const ZvwLayout&)> where, int32_t value) {
        return [=](std::string& b, const ZvwLayout& l) { PutInt(b, where(l), value); };
    };
    // For cases where the edited records alone make the file invalid; the bytes are left as
    // written.
    auto keep = [](std::string&, const ZvwLayout&) {};
    // Huge counts such as 0x10000000 triangles at 16 bytes each reach 2^32 bytes, past any 32-bit
    // size; the vertex index 15 equals the sample's vertex count, one past the last.
    const Case cases[] = {
        {"huge vertex count", none, count(1, 0x7FFFFFFF)},
        {"negative vertex count", none, count(1, -1)},
        {"huge triangle count", none, count(2, 0x10000000)},
        {"triangle names a vertex past the list",
         [](WorldFile& w) { w.triangles[3].vertices[2] = static_cast<int32_t>(w.vertices.size()); }, keep},
        {"triangle names a negative vertex", [](WorldFile& w) { w.triangles[0].vertices[0] = -1; }, keep},
        {"huge chunk count", none, count(4, 0x7FFFFFF0)},
        {"negative stride", none, at(ChunkStride, -12)},
        {"stream count huge", none, at(ChunkStreamCount, 0x40000000)},
        {"vertex count past the end", none, at(FirstStreamVertexCount, 0x01000000)},
        {"index count past the end", none, at(ChunkIndexCount, 0x01000000)},
        {"element names a missing stream", [](WorldFile& w) { w.chunks[0].elements[1].stream = 2; }, keep},
        {"index names a missing vertex", [](WorldFile& w) { w.chunks[0].indices[4] = 4; }, keep},
        {"negative index", [](WorldFile& w) { w.chunks[0].indices[0] = -1; }, keep},
        {"huge material count", none, count(5, 0x7FFFFFFF)},
        {"effect name longer than the file", none,
         [](std::string& b, const ZvwLayout& l) { PutInt(b, l.sectionOffset[5] + 4, 0x7FFFFFFF); }},
        {"negative effect name length", none,
         [](std::string& b, const ZvwLayout& l) { PutInt(b, l.sectionOffset[5] + 4, -4); }},
        {"parameter value longer than the file",
         [](WorldFile& w) { w.materials[0].params.erase(w.materials[0].params.begin()); },
         [](std::string& b, const ZvwLayout& l) {
             // effect string, parameter count, "Empty", kind, then its byte count
             PutInt(b, l.sectionOffset[5] + 4 + 4 + 19 + 4 + 4 + 5 + 4, 0x7FFFFFF);
         }},
        {"part names a missing chunk", [](WorldFile& w) { w.meshes[0].parts[0].chunk = 1; }, keep},
        {"part names a missing material", [](WorldFile& w) { w.meshes[0].parts[0].material = 2; }, keep},
        {"part material below -1", [](WorldFile& w) { w.meshes[0].parts[0].material = -2; }, keep},
        {"part vertex range past the chunk", [](WorldFile& w) { w.meshes[1].parts[1].vertexCount = 4; },
         keep},
        {"part index range past the chunk", [](WorldFile& w) { w.meshes[1].parts[1].firstIndex = 4; }, keep},
        {"negative part index count", [](WorldFile& w) { w.meshes[1].parts[0].indexCount = -3; }, keep},
        {"huge mesh count", none, count(6, 0x7FFFFFFF)},
        {"huge object count", none, count(7, 0x7FFFFFFF)},
        {"object names a missing mesh", [](WorldFile& w) { w.objects[2].mesh = 2; }, keep},
        {"object names a negative mesh", [](WorldFile& w) { w.objects[2].mesh = -1; }, keep},
        {"triangle run past the triangles", [](WorldFile& w) { w.objects[3].triangleCount = 4; }, keep},
        {"negative first triangle", [](WorldFile& w) { w.objects[1].firstTriangle = -1; }, keep},
        {"negative triangle count", [](WorldFile& w) { w.objects[1].triangleCount = -1; }, keep},
        {"run overflowing 32 bits",
         [](WorldFile& w) {
             // Each value alone is non-negative, but the 32-bit sum 0x7FFFFFFF + 0x7FFFFFFF wraps
             // to -2, which is below the triangle count; the refusal shows the end of the run is
             // found without that wrap.
             w.objects[1].firstTriangle = 0x7FFFFFFF;
             w.objects[1].triangleCount = 0x7FFFFFFF;
         },
         keep},
        {"object name longer than the file", none,
         [](std::string& b, const ZvwLayout& l) { PutInt(b, l.sectionOffset[7] + 4, 1000000); }},
        {"huge placement count", none, count(8, 0x7FFFFFFF)},
        {"placement names a missing mesh", [](WorldFile& w) { w.placements[1].mesh = 5; }, keep},
        {"huge helper count", none, count(9, 0x7FFFFFFF)},
        {"negative helper count", none, count(9, -1)},
        {"helper name longer than the file", none,
         [](std::string& b, const ZvwLayout& l) { PutInt(b, l.sectionOffset[9] + 4, 104); }},
    };
    // Each case starts from a fresh sample, and layout is written again each time, because edits
    // change the lengths and so the offsets the patches use.
    for (const Case& c : cases) {
        WorldFile world = SampleWorld();
        c.edit(world);
        ASSERT_TRUE(WriteZvw("World.ZVW", world, &layout)) << c.what;
        std::string bytes = Bytes("World.ZVW");
        c.patch(bytes, layout);
        ExpectRefused(bytes, c.what);
    }
}

// Checks the promises a successful read makes to its users.
void ExpectConsistent(const WorldFile& w) {
    for (const WorldTriangle& t : w.triangles) {
        // Every triangle corner must name an existing vertex.
        for (int32_t v : t.vertices) ASSERT_TRUE(v >= 0 && static_cast<size_t>(v) < w.vertices.size());
    }
    for (const WorldObjectRecord& o : w.objects) {
        ASSERT_TRUE(o.mesh >= 0 && static_cast<size_t>(o.mesh) < w.meshes.size());
        // The sum is taken in size_t, so a run like the 0x7FFFFFFF + 0x7FFFFFFF case cannot wrap
        // while it is checked.
        ASSERT_TRUE(o.firstTriangle >= 0 && o.triangleCount >= 0 &&
                    static_cast<size_t>(o.firstTriangle) + static_cast<size_t>(o.triangleCount) <=
                        w.triangles.size());
    }
    for (const WorldMeshRecord& m : w.meshes) {
        for (const WorldPartRecord& p : m.parts) {
            ASSERT_TRUE(p.chunk >= 0 && static_cast<size_t>(p.chunk) < w.chunks.size());
            // -1 is allowed as "no material".
            ASSERT_TRUE(p.material >= -1 && p.material < static_cast<int32_t>(w.materials.size()));
            const WorldChunkRecord& c = w.chunks[static_cast<size_t>(p.chunk)];
            // Summed in 64 bits so that large first and count values cannot wrap.
            ASSERT_LE(static_cast<int64_t>(p.firstIndex) + p.indexCount,
                      static_cast<int64_t>(c.indices.size()));
            // A part's vertex range must fit in every stream of its chunk, not just the first one.
            for (const WorldStreamRecord& s : c.streams)
                ASSERT_LE(static_cast<int64_t>(p.firstVertex) + p.vertexCount, s.vertexCount);
        }
    }
    for (const WorldChunkRecord& c : w.chunks) {
        for (const WorldStreamRecord& s : c.streams)
            ASSERT_EQ(s.vertices.size(), static_cast<size_t>(s.vertexCount) * static_cast<size_t>(c.stride));
        for (int32_t i : c.indices) {
            for (const WorldStreamRecord& s : c.streams)
                ASSERT_TRUE(i >= 0 && i < s.vertexCount && i < 65536);
        }
    }
}

TEST_F(WorldFileTest, RandomlyDamagedFilesAreReadWholeOrRefused) {
    ASSERT_TRUE(WriteZvw("World.ZVW", SampleWorld(), &layout));
    const std::string whole = Bytes("World.ZVW");
    // A fixed seed makes every run damage the same bytes, so a failure can be repeated.
    uint32_t x = 12345;
    auto next = [&] {
        x = x * 1103515245u + 12345u;
        // Drops the low bits, which in this kind of generator repeat after short periods.
        return x >> 8;
    };
    int accepted = 0;
    for (int round = 0; round < 400; ++round) {
        std::string bytes = whole;
        // One to four bytes are changed per round.
        const int flips = 1 + static_cast<int>(next() % 4);
        for (int f = 0; f < flips; ++f) {
            // Offsets start at 15, so the magic and header words are never hit and each round
            // tests the sections themselves.
            const size_t at = 15 + next() % (bytes.size() - 15);
            // The new byte may equal the old one, leaving that flip with no effect.
            bytes[at] = static_cast<char>(next() & 0xFF);
        }
        WorldFile read;
        // A damaged file has only two allowed outcomes: read whole and consistent, or refused and
        // empty.
        if (ParseWorldFile("World.ZVW", reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), read,
                           WorldReadMode::KeepRenderData)) {
            ++accepted;
            ExpectConsistent(read);
        } else {
            ExpectEmpty(read);
        }
    }
    // Most single-byte changes hit vertex data, names or floats, which read fine.
    EXPECT_GT(accepted, 0);
}

}  // namespace
