/*
 * Checks the Euclidean distance transforms against brute-force searches over seeded random inputs.
 * The one-dimensional transform is compared, entry by entry, with the minimum over p of (q - p)²
 * plus f[p]. The three-dimensional transform and its signed forms are compared with a scan of
 * every voxel pair. Each 3D case runs on one thread and on four, so both runs must give the same
 * exact results. A final test covers refused dimensions.
 */
#include "engines/cloud/distance_transform.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "common/hash.h"

namespace {

using olshape::kFarSquared;

// Lengths run from 0 to 24, so the empty input is covered too, and each length gets 20 random
// trials from a fixed seed.
TEST(DistanceTransform1D, MatchesBruteForce) {
    wh::Xorshift32Rng rng{12345};
    for (int n = 0; n <= 24; ++n) {
        for (int trial = 0; trial < 20; ++trial) {
            std::vector<float> f(static_cast<size_t>(n));
            for (float& x : f) {
                // About three draws in eight make an entry far, with no source. The rest are whole
                // numbers 0..39, so every exact sum is a small integer and ASSERT_EQ can compare
                // floats exactly.
                const uint32_t r = rng.NextBits() % 8;
                x = r < 3 ? kFarSquared : static_cast<float>(rng.NextBits() % 40);
            }
            // Filled with -1 so that any entry the transform never writes fails the comparison. v
            // and z are working arrays of n and n + 1 entries, handed to the call.
            std::vector<float> out(static_cast<size_t>(n), -1.0f);
            std::vector<int> v(static_cast<size_t>(n));
            std::vector<float> z(static_cast<size_t>(n) + 1);
            olshape::DistanceTransform1D(f.data(), n, out.data(), v.data(), z.data());
            for (int q = 0; q < n; ++q) {
                float best = kFarSquared;
                for (int p = 0; p < n; ++p) {
                    if (f[p] >= kFarSquared) continue;
                    // Example: with f[0] = 5 and q = 2, the candidate is 4 + 5 = 9. Far entries
                    // are skipped, so a line with no source expects kFarSquared.
                    best = std::min(best, static_cast<float>((q - p) * (q - p)) + f[p]);
                }
                ASSERT_EQ(out[q], best) << "n " << n << " q " << q;
            }
        }
    }
}

// Against every pair of voxels.
TEST(DistanceTransform3D, MatchesBruteForce) {
    struct Case {
        int nx, ny, nz;
        uint32_t percent;  // chance of a mask voxel
    };
    // The 0% case has no mask voxel, so every distance must stay at kFarSquared or more. At 100%
    // every voxel is a mask voxel. 1x1x1 is the smallest grid, and 13x1x2 is nearly flat.
    const Case cases[] = {{1, 1, 1, 50}, {5, 4, 3, 10}, {9, 7, 8, 2}, {9, 7, 8, 40}, {6, 6, 6, 0}, {4, 3, 5, 100}, {13, 1, 2, 15}};
    wh::Xorshift32Rng rng{99};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.nx << "x" << c.ny << "x" << c.nz << " " << c.percent << "%");
        const size_t count = static_cast<size_t>(c.nx) * c.ny * c.nz;
        std::vector<uint8_t> mask(count);
        // A chosen voxel gets a byte from 1 to 200, so some nonzero bytes lack bit 0x10. Such
        // voxels count for the one-sided transform but lie outside for the signed ones.
        for (uint8_t& m : mask) m = (rng.NextBits() % 100) < c.percent ? static_cast<uint8_t>(1 + rng.NextBits() % 200) : 0;
        // The one-sided transform, and both sides at once (mask bit 0x10 chosen out of
        // the mask bytes), on one thread and on several.
        std::vector<float> out, both(count), metres(count);
        for (unsigned threads : {1u, 4u}) {
            ASSERT_TRUE(olshape::DistanceTransform3D(mask, c.nx, c.ny, c.nz, out, threads));
            ASSERT_EQ(out.size(), count);
            olshape::SignedSquaredDistances(both.data(), mask.data(), 0x10, c.nx, c.ny, c.nz, threads);
            // Finished as signed distances for voxels of 0.25: the same values, in metres.
            const float deepest = olshape::SignedDistances(metres.data(), mask.data(), 0x10, c.nx, c.ny, c.nz, 0.25f, threads);
            // The returned depth is expected to be at least half a voxel (0.125 m), even when
            // nothing lies inside.
            float wantDeepest = 0.125f;
            for (size_t i = 0; i < count; ++i) {
                const float d = std::sqrt(both[i]);
                const bool in = (mask[i] & 0x10) != 0;
                ASSERT_EQ(metres[i], in ? -(d - 0.5f) * 0.25f : (d + 0.5f) * 0.25f) << i;
                if (in) wantDeepest = std::max(wantDeepest, -metres[i]);
            }
            EXPECT_EQ(deepest, wantDeepest);
            for (int z = 0; z < c.nz; ++z)
                for (int y = 0; y < c.ny; ++y)
                    for (int x = 0; x < c.nx; ++x) {
                        // Voxels are stored with x fastest, then y, then z.
                        const size_t at = static_cast<size_t>(x + c.nx * (y + c.ny * z));
                        const bool in = (mask[at] & 0x10) != 0;
                        float nearest = kFarSquared, other = kFarSquared;
                        for (int k = 0; k < c.nz; ++k)
                            for (int j = 0; j < c.ny; ++j)
                                for (int i = 0; i < c.nx; ++i) {
                                    const uint8_t m = mask[i + c.nx * (j + c.ny * k)];
                                    const auto d2 = static_cast<float>((x - i) * (x - i) + (y - j) * (y - j) + (z - k) * (z - k));
                                    if (m != 0) nearest = std::min(nearest, d2);
                                    // other tracks the nearest voxel on the opposite side of bit
                                    // 0x10, which is what the signed squared field must equal.
                                    if (((m & 0x10) != 0) != in) other = std::min(other, d2);
                                }
                        if (nearest < kFarSquared) {
                            ASSERT_EQ(out[at], nearest) << x << "," << y << "," << z;
                        } else {
                            // With no source anywhere, only "at or beyond kFarSquared" is
                            // required, not an exact value.
                            ASSERT_GE(out[at], kFarSquared);
                        }
                        if (other < kFarSquared) {
                            ASSERT_EQ(both[at], other) << "signed " << x << "," << y << "," << z;
                        } else {
                            ASSERT_GE(both[at], kFarSquared) << "signed " << x << "," << y << "," << z;
                        }
                    }
        }
    }
}

TEST(DistanceTransform3D, RefusesBadDimensions) {
    std::vector<float> out(3, 1.0f);
    // A zero dimension is refused and the output is emptied. The mask here is filled with 1s but
    // never read.
    EXPECT_FALSE(olshape::DistanceTransform3D(std::vector<uint8_t>(8, 1), 0, 2, 2, out));
    EXPECT_TRUE(out.empty());
    // Seven mask bytes do not match 2x2x2 = 8 voxels, so this call fails as well.
    EXPECT_FALSE(olshape::DistanceTransform3D(std::vector<uint8_t>(7, 1), 2, 2, 2, out));
}

}  // namespace
