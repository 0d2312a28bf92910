// The mesh file format without a device: the zvgen writer against the reader for every version,
// the layouts that differ between versions, and the checks that refuse truncated or corrupted
// files whole.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "MeshFixtures.h"
#include "TestSupport.h"

namespace {

using namespace meshtest;

// Compares raw bytes, so boxes, quaternions and parts must read back bit for bit rather than
// merely within a tolerance.
bool Same(const void* a, const void* b, size_t n) {
    return std::memcmp(a, b, n) == 0;
}

// Write overwrites the one sample file on each call and returns its bytes. Parse hands those bytes
// straight to the parser, keeping render data unless told otherwise.
class MeshFileTest : public ::testing::Test {
protected:
    std::string Write(const MeshFile& mesh) {
        EXPECT_TRUE(WriteZvm("Sample.ZVM", mesh));
        return zvtest::ReadFile(dir / "Sample.ZVM");
    }
    static MeshReadResult Parse(const std::string& bytes, MeshFile& out, MeshReadMode mode = MeshReadMode::KeepRenderData) {
        return ParseMeshFile(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), out, mode);
    }

    zvtest::TempDir dir;
};

// Writes and reads back the sample at every version from 0 up to kMeshFileVersion, so a layout
// change in the writer or reader for any single version fails here.
TEST_F(MeshFileTest, EveryVersionRoundTrips) {
    for (int32_t version = 0; version <= kMeshFileVersion; ++version) {
        SCOPED_TRACE("version " + std::to_string(version));
        const MeshFile written = SampleMesh(version);
        MeshFile read;
        ASSERT_EQ(Parse(Write(written), read), MeshReadResult::Ok);

        // SampleMesh never sets kind, so this checks what the writer stores. The two header words
        // are the fixture's 11 and -2.
        EXPECT_EQ(read.headerWord0, 11);
        EXPECT_EQ(read.kind, kMeshFileKind);
        EXPECT_EQ(read.version, version);
        EXPECT_EQ(read.headerWord3, -2);
        EXPECT_EQ(read.modelName, "Sample");

        ASSERT_EQ(read.chunks.size(), 2u);
        for (size_t c = 0; c < 2; ++c) {
            const MeshFileChunk& a = written.chunks[c];
            const MeshFileChunk& b = read.chunks[c];
            ASSERT_EQ(b.elements.size(), a.elements.size());
            // The element declarations are compared as eight bytes each, the same count the
            // corruption table below steps by.
            EXPECT_TRUE(Same(b.elements.data(), a.elements.data(), a.elements.size() * 8));
            EXPECT_EQ(b.vertexCount, a.vertexCount);
            ASSERT_EQ(b.streams.size(), 1u);
            // 20 bytes per vertex: three position floats and two texture floats.
            EXPECT_EQ(b.streams[0].vertexSize, 20);
            EXPECT_EQ(b.streams[0].vertices, a.streams[0].vertices);
            EXPECT_EQ(b.indices, a.indices);
            EXPECT_EQ(b.indexCount, 6);
        }

        ASSERT_EQ(read.materials.size(), 2u);
        EXPECT_EQ(read.materials[0].shader, "MeshTest.ZVS");
        ASSERT_EQ(read.materials[0].params.size(), 3u);
        EXPECT_EQ(read.materials[0].params[0].kind, kMeshParamTexture);
        EXPECT_EQ(read.materials[0].params[0].texture, "Hull.ZVT");
        EXPECT_EQ(read.materials[0].params[1].name, "Tint");
        EXPECT_EQ(read.materials[0].params[1].value, written.materials[0].params[1].value);
        // The third parameter (kind 7) has no value in the sample and must come back empty, not
        // with stray bytes.
        EXPECT_TRUE(read.materials[0].params[2].value.empty());
        EXPECT_TRUE(read.materials[1].params.empty());

        ASSERT_EQ(read.groups.size(), written.groups.size());
        for (size_t g = 0; g < read.groups.size(); ++g) {
            EXPECT_TRUE(Same(&read.groups[g].box, &written.groups[g].box, sizeof(MeshBox)));
            EXPECT_EQ(read.groups[g].label, written.groups[g].label);
            ASSERT_EQ(read.groups[g].parts.size(), written.groups[g].parts.size());
            EXPECT_TRUE(Same(read.groups[g].parts.data(), written.groups[g].parts.data(),
                             written.groups[g].parts.size() * sizeof(MeshFilePart)));
        }
        ASSERT_EQ(read.nodes.size(), 3u);
        for (size_t n = 0; n < 3; ++n) {
            const MeshFileNode& a = written.nodes[n];
            const MeshFileNode& b = read.nodes[n];
            EXPECT_EQ(b.name, a.name);
            EXPECT_TRUE(Same(&b.position, &a.position, sizeof(Vec3)));
            EXPECT_TRUE(Same(&b.rotation, &a.rotation, sizeof(Quaternion)));
            EXPECT_TRUE(Same(&b.scale, &a.scale, sizeof(Vec3)));
            // Every node is copied from the body node, so all three carry 5 and "second body".
            EXPECT_EQ(b.unused, 5);
            EXPECT_EQ(b.secondName, "second body");
            EXPECT_EQ(b.group, a.group);
            // SampleMesh zeroes the trailing word below version 2, so older versions must read 0
            // rather than the 9 of later ones.
            EXPECT_EQ(b.trailingWord, version >= 2 ? 9 : 0);
        }
        ASSERT_EQ(read.points.size(), 2u);
        EXPECT_EQ(read.points[1].name, "gun_right");
        EXPECT_TRUE(Same(&read.points[1].position, &written.points[1].position, sizeof(Vec3)));
        EXPECT_TRUE(Same(&read.points[1].second, &written.points[1].second, sizeof(Vec3)));
    }
}

// The bytes each version spends on groups and nodes, from the layout: version 0 repeats the
// blade's parts for both blade nodes; a box from 4, a label from 3, a trailing word from 2.
TEST_F(MeshFileTest, VersionsDifferOnlyInTheirOwnFields) {
    // Worked from version 1: version 2 adds one 4-byte word for each of three nodes (+12). Version
    // 3 adds a 4-byte length plus the characters of each label (4 + 10 + 4 + 11 = +29). Version 4
    // adds a 24-byte box to each of two groups (+48).
    const size_t v1 = Write(SampleMesh(1)).size();
    EXPECT_EQ(Write(SampleMesh(2)).size(), v1 + 3 * 4);
    EXPECT_EQ(Write(SampleMesh(3)).size(), v1 + 3 * 4 + 4 + std::strlen("body group") + 4 + std::strlen("blade group"));
    EXPECT_EQ(Write(SampleMesh(4)).size(), Write(SampleMesh(3)).size() + 2 * 24);
    // Version 0: no group count, no group index, one more copy of the blade's part, but a part
    // count per node in place of the group's.
    EXPECT_EQ(Write(SampleMesh(0)).size(), v1 - 4 - 3 * 4 + 24 + 4);
}

// Skipping render data keeps the counts and names but leaves indices, vertex bytes and parameter
// values empty.
TEST_F(MeshFileTest, SkippingRenderDataKeepsNodesAndCounts) {
    MeshFile read;
    ASSERT_EQ(Parse(Write(SampleMesh(4)), read, MeshReadMode::SkipRenderData), MeshReadResult::Ok);
    EXPECT_EQ(read.chunks[0].indexCount, 6);
    EXPECT_TRUE(read.chunks[0].indices.empty());
    EXPECT_TRUE(read.chunks[0].streams[0].vertices.empty());
    EXPECT_TRUE(read.materials[0].params[1].value.empty());
    EXPECT_EQ(read.nodes[2].name, "blade_2");
    EXPECT_EQ(read.points[0].name, "gun_left");
}

// Tries every prefix, from zero bytes up to one short of the whole file, so each field boundary of
// versions 0 and 4 is hit. Each prefix must be NotValid and leave no chunk, node or point behind.
TEST_F(MeshFileTest, EveryTruncationIsRefused) {
    for (int32_t version : {0, 4}) {
        const std::string bytes = Write(SampleMesh(version));
        for (size_t length = 0; length < bytes.size(); ++length) {
            MeshFile read;
            const char* reason = nullptr;
            ASSERT_EQ(ParseMeshFile(reinterpret_cast<const uint8_t*>(bytes.data()), length, read,
                                    MeshReadMode::KeepRenderData, &reason),
                      MeshReadResult::NotValid)
                << "version " << version << " cut at " << length;
            EXPECT_TRUE(read.chunks.empty() && read.nodes.empty() && read.points.empty());
        }
    }
}

// Bytes after the last point are not read, so appended data does not make the file invalid.
TEST_F(MeshFileTest, TrailingBytesAreIgnored) {
    MeshFile read;
    EXPECT_EQ(Parse(Write(SampleMesh(4)) + "tail", read), MeshReadResult::Ok);
    EXPECT_EQ(read.points.size(), 2u);
}

// Overwrites four bytes in host byte order at an offset taken from the table below.
void PutI32(std::string& bytes, size_t offset, int32_t value) {
    std::memcpy(bytes.data() + offset, &value, 4);
}

TEST_F(MeshFileTest, CorruptedFilesAreRefused) {
    // Offsets in the sample's first chunk: the model name "Sample" ends the header at 29.
    constexpr size_t kChunkCount = 29;
    // Worked from the header end at 29: the chunk count is at 29, the element count at 33, and two
    // 8-byte elements at 37 and 45. The vertex count is at 53, the stream count at 57 and the
    // vertex size at 62. Four 20-byte vertices take 66 to 145, so the index count is at 146 and
    // the third index at 146 + 4 + 8 = 158.
    constexpr size_t kElementCount = 33;
    constexpr size_t kElement0 = 37;
    constexpr size_t kElement1 = 45;
    constexpr size_t kVertexCount = 53;
    constexpr size_t kStreamCount = 57;
    constexpr size_t kVertexSize = 62;
    constexpr size_t kIndexCount = 66 + 80;
    constexpr size_t kIndex2 = kIndexCount + 4 + 2 * 4;

    struct Case {
        const char* what;
        std::function<void(std::string&)> corrupt;
        MeshReadResult expected;
    };
    // Each case alters one field. Only a wrong kind gives NotMesh; every other corruption,
    // including counts large enough to overflow a size, must give NotValid.
    const Case cases[] = {
        {"kind 4", [](std::string& b) { PutI32(b, 7, 4); }, MeshReadResult::NotMesh},
        {"bad magic", [](std::string& b) { b[2] = '3'; }, MeshReadResult::NotValid},
        {"version 5", [](std::string& b) { PutI32(b, 11, 5); }, MeshReadResult::NotValid},
        {"negative version", [](std::string& b) { PutI32(b, 11, -1); }, MeshReadResult::NotValid},
        {"model name longer than the file", [](std::string& b) { PutI32(b, 19, 1 << 30); }, MeshReadResult::NotValid},
        {"negative chunk count", [](std::string& b) { PutI32(b, kChunkCount, -1); }, MeshReadResult::NotValid},
        {"huge chunk count", [](std::string& b) { PutI32(b, kChunkCount, 0x7FFFFFFF); }, MeshReadResult::NotValid},
        {"element of a missing stream", [](std::string& b) { b[kElement1] = 1; }, MeshReadResult::NotValid},
        {"element past the vertex", [](std::string& b) { b[kElement1 + 2] = 16; }, MeshReadResult::NotValid},
        {"element of unknown type", [](std::string& b) { b[kElement0 + 4] = 17; }, MeshReadResult::NotValid},
        {"negative vertex count", [](std::string& b) { PutI32(b, kVertexCount, -4); }, MeshReadResult::NotValid},
        {"vertex bytes past the end", [](std::string& b) { PutI32(b, kVertexCount, 0x10000000); }, MeshReadResult::NotValid},
        {"negative vertex size", [](std::string& b) { PutI32(b, kVertexSize, -20); }, MeshReadResult::NotValid},
        {"huge stream count", [](std::string& b) { PutI32(b, kStreamCount, 0x40000000); }, MeshReadResult::NotValid},
        {"index of a missing vertex", [](std::string& b) { PutI32(b, kIndex2, 4); }, MeshReadResult::NotValid},
        {"negative index", [](std::string& b) { PutI32(b, kIndex2, -1); }, MeshReadResult::NotValid},
        {"element count past the end", [](std::string& b) { PutI32(b, kElementCount, 0x20000000); }, MeshReadResult::NotValid},
    };
    // Reads back the index count (6) and the vertex size (20) at their offsets, so a change in the
    // sample's layout stops the test instead of corrupting the wrong bytes.
    const std::string good = Write(SampleMesh(4));
    {
        std::string check = good;
        int32_t value = 0;
        std::memcpy(&value, check.data() + kIndexCount, 4);
        ASSERT_EQ(value, 6) << "the offsets of the table no longer match the sample";
        std::memcpy(&value, check.data() + kVertexSize, 4);
        ASSERT_EQ(value, 20);
    }
    // Each case starts from a fresh copy of the good file, so only one field is ever wrong at a
    // time.
    for (const Case& c : cases) {
        std::string bytes = good;
        c.corrupt(bytes);
        MeshFile read;
        EXPECT_EQ(Parse(bytes, read), c.expected) << c.what;
        EXPECT_TRUE(read.chunks.empty() && read.nodes.empty()) << c.what;
    }
}

// The counts for two groups and three nodes match the lines MeshCacheTest expects in the log when
// each old version loads. Versions 3 and 4 ask for none.
TEST(MeshFileLayout, ReexportLinesByVersion) {
    struct Case {
        int32_t version;
        int32_t lines;
    };
    // Two groups and three nodes.
    for (const Case c : {Case{0, 1}, Case{1, 5}, Case{2, 2}, Case{3, 0}, Case{4, 0}})
        EXPECT_EQ(MeshReexportLines(c.version, 2, 3), c.lines) << "version " << c.version;
}

// The blade's box centred at x = 2 with half extents 4, 0.25 and 0.5 turns a quarter about y and
// moves to y = 3. Its centre lands at z = ±2 and the x and z extents swap.
TEST(MeshFileLayout, PlacedBoxIsTheBoxAroundTheTurnedBox) {
    const MeshBox box{{2.0f, 0.0f, 0.0f}, {4.0f, 0.25f, 0.5f}};
    // A quarter turn about y takes x to -z (left-handed, row vectors): the long side lies along z.
    const MeshBox placed = PlaceBox(box, {0.0f, 3.0f, 0.0f}, QuarterTurnY());
    EXPECT_NEAR(placed.centre.x, 0.0f, 1e-5f);
    EXPECT_NEAR(placed.centre.y, 3.0f, 1e-5f);
    // Only the size of z is checked, so the test does not depend on which way the turn goes.
    EXPECT_NEAR(std::fabs(placed.centre.z), 2.0f, 1e-5f);
    EXPECT_NEAR(placed.halfExtents.x, 0.5f, 1e-5f);
    EXPECT_NEAR(placed.halfExtents.y, 0.25f, 1e-5f);
    EXPECT_NEAR(placed.halfExtents.z, 4.0f, 1e-5f);

    // Turned by 45 degrees about y: each horizontal extent is (4 + 0.5) x cos 45.
    const float s = std::sin(0.3926991f);
    const float c = std::cos(0.3926991f);
    const MeshBox diagonal = PlaceBox(box, {0.0f, 0.0f, 0.0f}, {0.0f, s, 0.0f, c});
    EXPECT_NEAR(diagonal.halfExtents.x, 4.5f * 0.70710678f, 1e-4f);
    EXPECT_NEAR(diagonal.halfExtents.z, 4.5f * 0.70710678f, 1e-4f);
}

}  // namespace
