// Parameter blocks and the name registry: ids by name, lookups that climb the parent chain, and
// setters that write the nearest writable entry and raise its change counter.
#include <gtest/gtest.h>

#include <cstring>

#include "core/Math3D.h"
#include "render/ParamBlock.h"
#include "render/ParamRegistry.h"

namespace {

TEST(ParamRegistryTest, NamesGetStableIdsAndEmptyNamesNone) {
    int32_t a = ParamRegistry::FindId("RegistryAlpha");
    int32_t b = ParamRegistry::FindId("RegistryBeta");
    EXPECT_GE(a, 0);
    EXPECT_EQ(b, a + 1);
    EXPECT_EQ(ParamRegistry::FindId("RegistryAlpha"), a);
    EXPECT_EQ(ParamRegistry::FindId(""), -1);
    EXPECT_STREQ(ParamRegistry::GetName(b).CStr(), "RegistryBeta");
    EXPECT_TRUE(ParamRegistry::GetName(-1).IsEmpty());
    // Names compare byte for byte.
    EXPECT_NE(ParamRegistry::FindId("registryalpha"), a);

    // The record goes with its last user; the name then comes back under a new id.
    EXPECT_EQ(ParamRegistry::UserCount(a), 1u);
    ParamRegistry::RemoveUser(a);
    EXPECT_TRUE(ParamRegistry::GetName(a).IsEmpty());
    EXPECT_GT(ParamRegistry::FindId("RegistryAlpha"), b);
}

TEST(ParamBlockTest, AddDeclaresOnceAndRemoveDropsTheEntry) {
    ParamBlock block;
    int32_t id = block.Add("BlockScale", kParamInline, false);
    EXPECT_EQ(block.Add("BlockScale", kParamInline, false), id);
    ASSERT_EQ(block.Entries().size(), 1u);
    const ParamEntry* entry = block.Entries()[0];
    EXPECT_EQ(entry->id, id);
    EXPECT_EQ(entry->owner, &block);
    EXPECT_EQ(entry->changeCounter, 0u);
    EXPECT_EQ(entry->Size(), 0u);
    EXPECT_EQ(entry->sizeAndFlags, kParamDeclared);
    EXPECT_EQ(block.Add("", kParamInline, false), -1);

    ParamEntry* found = nullptr;
    EXPECT_FALSE(block.Find(-1, &found));
    EXPECT_EQ(found, nullptr);
    block.Remove(id + 1000);  // not held: nothing happens
    EXPECT_EQ(block.Entries().size(), 1u);
    block.Remove(id);
    EXPECT_TRUE(block.Entries().empty());
    found = reinterpret_cast<ParamEntry*>(&block);
    EXPECT_FALSE(block.Find(id, &found));
    EXPECT_EQ(found, reinterpret_cast<ParamEntry*>(&block));  // untouched on a miss
}

TEST(ParamBlockTest, LookupsClimbToTheParent) {
    ParamBlock frame;
    ParamBlock object;
    object.SetParent(&frame);
    int32_t world = frame.Add("World", kParamMatrix, true);
    ParamEntry* entry = nullptr;
    ASSERT_TRUE(object.Find(world, &entry));
    EXPECT_EQ(entry->owner, &frame);

    object.Add("World", kParamMatrix, false);
    ASSERT_TRUE(object.Find(world, &entry));
    EXPECT_EQ(entry->owner, &object);
}

TEST(ParamBlockTest, SettersWriteTheNearestUnprotectedEntry) {
    ParamBlock frame;
    ParamBlock object;
    object.SetParent(&frame);
    int32_t fogNear = frame.Add("FogNearTest", kParamInline, true);
    int32_t shininess = frame.Add("ShininessTest", kParamTexture, false);
    int32_t own = object.Add("OwnProtected", kParamInline, true);

    // A protected ancestor entry is passed over; an unprotected one takes the value.
    object.SetFloat(fogNear, 3.0f);
    ParamEntry* fog = nullptr;
    ASSERT_TRUE(frame.Find(fogNear, &fog));
    EXPECT_EQ(fog->changeCounter, 0u);
    frame.SetFloat(fogNear, 3.0f);
    EXPECT_EQ(fog->changeCounter, 1u);
    EXPECT_EQ(fog->Size(), 4u);
    EXPECT_TRUE(fog->IsProtected());
    float stored;
    std::memcpy(&stored, fog->Data(), sizeof stored);
    EXPECT_EQ(stored, 3.0f);

    auto* texture = reinterpret_cast<Texture*>(0x1234);
    object.SetTexture(shininess, texture);
    ParamEntry* shine = nullptr;
    ASSERT_TRUE(frame.Find(shininess, &shine));
    EXPECT_EQ(shine->GetTexture(), texture);
    EXPECT_EQ(shine->changeCounter, 1u);
    EXPECT_EQ(shine->Size(), 8u);

    // A block's own protected entry is still its own to write.
    object.SetFloat(own, 1.5f);
    ParamEntry* ownEntry = nullptr;
    ASSERT_TRUE(object.Find(own, &ownEntry));
    EXPECT_EQ(ownEntry->changeCounter, 1u);

    Matrix4 m = Matrix4::Identity();
    int32_t view = object.Add("ViewTest", kParamMatrix, false);
    object.SetMatrix(view, &m);
    object.SetValue(view, reinterpret_cast<uintptr_t>(&m), 48);
    ParamEntry* viewEntry = nullptr;
    ASSERT_TRUE(object.Find(view, &viewEntry));
    EXPECT_EQ(viewEntry->GetMatrix(), &m);
    EXPECT_EQ(viewEntry->Size(), 48u);
    EXPECT_EQ(viewEntry->changeCounter, 2u);
    EXPECT_EQ(viewEntry->sizeAndFlags & (kParamDeclared | kParamProtected), kParamDeclared);

    // A parameter nobody declares: ignored.
    object.SetFloat(ParamRegistry::FindId("NobodyDeclares"), 1.0f);
}

TEST(ParamBlockTest, BlocksCountTheUsersOfTheirNames) {
    int32_t id;
    {
        ParamBlock a;
        ParamBlock b;
        id = a.Add("SharedUserTest", kParamInline, false);
        b.Add("SharedUserTest", kParamInline, false);
        // Registration counts one user, each declaration one more.
        EXPECT_EQ(ParamRegistry::UserCount(id), 3u);
        a.Remove(id);
        EXPECT_EQ(ParamRegistry::UserCount(id), 2u);
    }
    EXPECT_EQ(ParamRegistry::UserCount(id), 1u);
    EXPECT_STREQ(ParamRegistry::GetName(id).CStr(), "SharedUserTest");
}

}  // namespace
