/*
 * Checks LibrarySnapshot, a list of items held in chunks of at most kChunkSize that supports
 * prepend and replace, where copies share every chunk a change leaves alone. The first test
 * replays each change on a plain QList and keeps each intermediate snapshot beside the list it
 * should still equal. The second compares chunk pointers before and after one replace.
 */
#include "library/LibrarySnapshot.h"

#include <gtest/gtest.h>

using namespace corvandle::library;

namespace {

MacRecordingItem item(int number)
{
    // The title is the number, so every item differs and a changed title shows up in comparisons.
    return MacRecordingItem(QUuid::createUuid(), QString::number(number), QDateTime(), 0.0, {}, {}, std::nullopt,
                            std::nullopt, false, false, std::nullopt, {}, {}, MacSyncState::pending, std::nullopt,
                            std::nullopt);
}

} // namespace

// Every change is checked against a plain list, and every earlier snapshot must still
// show the list as it was when it was taken.
TEST(LibrarySnapshot, ChangesMatchAPlainListAndLeaveEarlierSnapshotsAlone)
{
    constexpr qsizetype chunk = LibrarySnapshot::kChunkSize;
    // Each case loads some items, prepends more, then replaces the given indexes of the final
    // list. In the third case, 2*chunk loaded plus chunk+2 prepended make 3*chunk+2 items, so
    // index 3*chunk+1 is the last one.
    const struct {
        const char* name;
        qsizetype loaded;
        qsizetype prepends;
        std::vector<qsizetype> replaced;
    } cases[] = {
        {"empty, then added", 0, chunk + 1, {0, chunk}},
        {"a part chunk at the top", 5, 3, {0, 7}},
        {"full chunks, the first filling up", 2 * chunk, chunk + 2, {0, chunk - 1, chunk, 3 * chunk + 1}},
        {"one item", 1, 0, {0}},
    };
    for (const auto& c : cases) {
        QList<MacRecordingItem> model;
        int next = 0;
        for (qsizetype i = 0; i < c.loaded; ++i)
            model.append(item(next++));
        LibrarySnapshot snapshot(model);
        // Snapshots are stored by value; a later change to the live snapshot that leaked into one
        // of these copies would show in the final loop.
        std::vector<std::pair<LibrarySnapshot, QList<MacRecordingItem>>> earlier{{snapshot, model}};

        for (qsizetype i = 0; i < c.prepends; ++i) {
            const MacRecordingItem added = item(next++);
            model.prepend(added);
            snapshot.prepend(added);
            earlier.emplace_back(snapshot, model);
        }
        for (const qsizetype index : c.replaced) {
            MacRecordingItem changed = model[index];
            changed.title += QStringLiteral(" changed");
            model[index] = changed;
            snapshot.replace(index, changed);
            earlier.emplace_back(snapshot, model);
        }

        EXPECT_EQ(snapshot.size(), model.size()) << c.name;
        EXPECT_EQ(snapshot.items(), model) << c.name;
        // No chunk may be empty or hold more than kChunkSize items, whatever the prepends and
        // replaces did.
        for (const auto& chunkItems : snapshot.chunks()) {
            EXPECT_FALSE(chunkItems->items.isEmpty()) << c.name;
            EXPECT_LE(chunkItems->items.size(), chunk) << c.name;
        }
        for (std::size_t i = 0; i < earlier.size(); ++i)
            EXPECT_EQ(earlier[i].first.items(), earlier[i].second) << c.name << ", snapshot " << i;
    }
}

TEST(LibrarySnapshot, AChangeSharesEveryChunkItDoesNotTouch)
{
    QList<MacRecordingItem> items;
    for (int i = 0; i < 4 * LibrarySnapshot::kChunkSize; ++i)
        items.append(item(i));
    const LibrarySnapshot before(items);
    LibrarySnapshot after = before;
    // Index 2*kChunkSize+1 lies in the third of four full chunks, so only chunks()[2] may become a
    // new object; every other chunk must be the very same pointer.
    after.replace(2 * LibrarySnapshot::kChunkSize + 1, item(-1));

    ASSERT_EQ(after.chunks().size(), before.chunks().size());
    for (std::size_t i = 0; i < before.chunks().size(); ++i)
        EXPECT_EQ(after.chunks()[i] == before.chunks()[i], i != 2) << i;
}
