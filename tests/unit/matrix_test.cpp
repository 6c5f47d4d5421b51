#include <gtest/gtest.h>

#include "view/matrix.h"

TEST(Matrix4, TranslationTransposesIntoGlSlots)
{
    Matrix4 t = Matrix4::translation(Vector3(1, 2, 3)).transposed();
    EXPECT_EQ(t.m[12], 1);
    EXPECT_EQ(t.m[13], 2);
    EXPECT_EQ(t.m[14], 3);
}
