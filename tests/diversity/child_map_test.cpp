/*
 * Checks TChildMap, a map from byte keys to 32-bit values, by making the same assignments in a
 * std::map and comparing the two. The comparison goes through the entries by index as well as by
 * key. One test grows maps with random keys and checks copies against later changes; the other
 * moves maps of chosen sizes.
 */
#include "diversity/child_map.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <random>
#include <utility>

namespace {

using diversity::TChildMap;

// Entries must come by ascending key, as std::map iterates, and find must give -1 for an absent
// key. The size is asserted first so that no index runs past the end.
void expectSameEntries(const TChildMap& map, const std::map<std::uint8_t, std::int32_t>& model) {
    ASSERT_EQ(map.size(), model.size());
    std::size_t i = 0;
    for (const auto& [key, value] : model) {
        EXPECT_EQ(map.keyAt(i), key);
        EXPECT_EQ(map.valueAt(i), value);
        ++i;
    }
    // The counter is an int because a std::uint8_t would wrap from 255 to 0 and never end the
    // loop.
    for (int key = 0; key < 256; ++key) {
        const auto found = model.find(static_cast<std::uint8_t>(key));
        EXPECT_EQ(map.find(static_cast<std::uint8_t>(key)),
                  found == model.end() ? -1 : found->second);
    }
}

// Random assignments, through every size from empty to all 256 keys, agree with std::map,
// and copies taken on the way stay independent of the original.
TEST(ChildMap, AgreesWithStdMapThroughAllSizes) {
    for (unsigned seed = 1; seed <= 20; ++seed) {
        SCOPED_TRACE(testing::Message() << "seed " << seed);
        std::mt19937 random(seed);
        TChildMap map;
        std::map<std::uint8_t, std::int32_t> model;
        while (model.size() < 256) {
            const auto key = static_cast<std::uint8_t>(random() % 256);
            const auto value = static_cast<std::int32_t>(random() % 1000);
            map.assign(key, value);
            model[key] = value;
            if (random() % 16 == 0) {
                TChildMap copy(map);
                TChildMap assigned;
                assigned = map;
                // Changing the original after copying reveals shared storage: with value 41 the
                // map now holds 42, while both copies must still hold 41.
                map.assign(key, value + 1);
                model[key] = value + 1;
                auto copiedModel = model;
                copiedModel[key] = value;
                expectSameEntries(copy, copiedModel);
                expectSameEntries(assigned, copiedModel);
            }
        }
        expectSameEntries(map, model);
    }
}

TEST(ChildMap, MovesLeaveTheSourceEmpty) {
    for (int size : {1, 2, 3, 5, 40}) {
        SCOPED_TRACE(testing::Message() << "size " << size);
        TChildMap map;
        std::map<std::uint8_t, std::int32_t> model;
        for (int key = 0; key < size; ++key) {
            // Multiples of 3 leave absent keys between the present ones; the largest, 3 * 39 =
            // 117, fits a byte.
            map.assign(static_cast<std::uint8_t>(3 * key), key);
            model[static_cast<std::uint8_t>(3 * key)] = key;
        }
        TChildMap moved(std::move(map));
        expectSameEntries(moved, model);
        EXPECT_TRUE(map.empty());

        // The target starts with entries that the move must replace: 7 and 8 have to vanish, and
        // from size 5 on key 9 must change from 9 to 3.
        TChildMap target;
        target.assign(7, 7);
        target.assign(8, 8);
        target.assign(9, 9);
        target = std::move(moved);
        expectSameEntries(target, model);
        EXPECT_TRUE(moved.empty());
    }
}

} // namespace
