// Key-frame look-up: the key in effect at a frame and the key after it, on every track.
#include <gtest/gtest.h>

#include "src/model/boneanimation.h"

using qen::BoneAnimation;

namespace {

// A frame to look up, and the frames expected of the last key and the next key; before the first
// key both give the first, and at or past the last key both give the last.
struct LookupCase {
    float frame;
    int last, next; // frames of the keys found
};

// Keys at frames 0, 10 and 20.
const LookupCase LOOKUPS[] = {
    {15, 10, 20}, {10, 10, 20}, {0, 0, 10},  {25, 20, 20}, {20, 20, 20},
    {-5, 0, 0},   {9.5f, 0, 10}, {10.5f, 10, 20}, {19.99f, 10, 20},
};

TEST(BoneAnimationTest, KeysAreFoundAroundAFrameOnEveryTrack) {
    BoneAnimation animation{tulve::OID()};
    // Each track holds the key's frame on its own component, so every look-up shows which key it
    // found.
    for (int f : {0, 10, 20}) {
        animation.addKeyPos(f, {float(f), 0, 0});
        animation.addKeyScale(f, {0, float(f), 0});
        animation.addKeyRot(f, {0, 0, float(f), 1});
    }
    for (const LookupCase& c : LOOKUPS) {
        // Checked first because the look-ups below are dereferenced.
        ASSERT_NE(animation.lastKeyP(c.frame), nullptr);
        EXPECT_EQ(animation.lastKeyP(c.frame)->frame, c.last) << "position, last at " << c.frame;
        EXPECT_EQ(animation.nextKeyP(c.frame)->frame, c.next) << "position, next at " << c.frame;
        EXPECT_EQ(animation.lastKeyS(c.frame)->value.y, float(c.last)) << "scale, last at " << c.frame;
        EXPECT_EQ(animation.nextKeyS(c.frame)->value.y, float(c.next)) << "scale, next at " << c.frame;
        EXPECT_EQ(animation.lastKeyR(c.frame)->rotation.z, float(c.last)) << "rotation, last at " << c.frame;
        EXPECT_EQ(animation.nextKeyR(c.frame)->rotation.z, float(c.next)) << "rotation, next at " << c.frame;
    }
}

TEST(BoneAnimationTest, AnEmptyTrackHasNoKeysWhileOthersDo) {
    BoneAnimation animation{tulve::OID()};
    animation.addKeyPos(4, {1, 2, 3});
    // An empty track gives nullptr for both look-ups, while the position track's single key is
    // both last and next for any frame.
    EXPECT_EQ(animation.lastKeyS(4), nullptr);
    EXPECT_EQ(animation.nextKeyS(4), nullptr);
    EXPECT_EQ(animation.lastKeyR(0), nullptr);
    EXPECT_EQ(animation.nextKeyR(0), nullptr);
    EXPECT_EQ(animation.lastKeyP(100)->frame, 4);
    EXPECT_EQ(animation.nextKeyP(-100)->frame, 4);
}

TEST(BoneAnimationTest, KeysAtTheSameFrameAsTheFirstStartWithTheFirst) {
    BoneAnimation animation{tulve::OID()};
    animation.addKeyPos(5, {1, 0, 0});
    animation.addKeyPos(5, {2, 0, 0});
    animation.addKeyPos(8, {3, 0, 0});
    // At frame 5 the first key added is found, from frame 6 the second; next from frame 5 passes
    // over the duplicate to frame 8.
    EXPECT_EQ(animation.lastKeyP(5)->value.x, 1);
    EXPECT_EQ(animation.lastKeyP(6)->value.x, 2);
    EXPECT_EQ(animation.nextKeyP(5)->value.x, 3);
}

} // namespace
