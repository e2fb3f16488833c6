/*
 * Exercises a self-balancing search tree of untyped pointers, ordered by a comparison function and
 * reporting additions, matches and deletions through callbacks or overridden methods. Integers
 * cast to pointers serve as items where ownership does not matter, and WordTree holds copied
 * strings where it does. A caller puts its key in the tree's current item and then searches or
 * adds; a failed search can be followed by an add at the nearest node. Results are checked by
 * walking the tree in order and, where balance matters, by comparing each node's stored balance
 * with measured heights.
 */
#include "engine/GeneralTree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using qs::anything;
using qs::anything_ptr;
using qs::TGeneral_Tree;

// The values are compared rather than subtracted, because a difference of two intptr_t values may
// not fit in the int32_t result.
int32_t CompareInts(const void* a, const void* b) {
  intptr_t x = reinterpret_cast<intptr_t>(a), y = reinterpret_cast<intptr_t>(b);
  return x < y ? -1 : (x > y ? 1 : 0);
}

// The pointer is only a carrier for the number and must not be dereferenced. Key(0) is no
// different from a nil pointer, which matters where arrays may hold nil entries.
void* Key(intptr_t k) { return reinterpret_cast<void*>(k); }
intptr_t KeyOf(const void* p) { return reinterpret_cast<intptr_t>(p); }

// Checks the order and the AVL shape; returns the height.
int CheckShape(anything_ptr n, const TGeneral_Tree& t, intptr_t* last, int* count) {
  // A missing child has height 0, so a leaf has height 1 and balance 0.
  if (n == nullptr) return 0;
  int hl = CheckShape(n->left, t, last, count);
  // The comparison is strict, so equal neighbours fail as well as wrong order. The caller must
  // start last below the smallest key: 0 for keys from 1, -1 for keys from 0.
  EXPECT_GT(KeyOf(n->this_), *last);
  *last = KeyOf(n->this_);
  ++*count;
  int hr = CheckShape(n->right, t, last, count);
  // Balance is right height minus left height: a node with only a right leaf has 1 - 0 = 1.
  EXPECT_EQ(n->balance, hr - hl);
  EXPECT_LE(std::abs(hr - hl), 1);
  return 1 + std::max(hl, hr);
}

std::vector<intptr_t> InOrder(TGeneral_Tree& t) {
  std::vector<intptr_t> out;
  t.Traverse([&](anything_ptr& item) { out.push_back(KeyOf(item->this_)); });
  return out;
}

// The key travels through the tree's own current item, so every call overwrites what an earlier
// search left there. False means that an equal key was already stored.
bool Insert(TGeneral_Tree& t, intptr_t k) {
  t.current.this_ = Key(k);
  return t.Add_One(t.current);
}

// A word-keyed tree with owned C-string items, seeded like the suite's trees.
class WordTree : public TGeneral_Tree {
 public:
  WordTree()
      : TGeneral_Tree([](const void* a, const void* b) {
          // strcmp promises only the sign of its result, so it is folded to -1, 0 or 1.
          int r = std::strcmp(static_cast<const char*>(a), static_cast<const char*>(b));
          return r < 0 ? -1 : (r > 0 ? 1 : 0);
        }) {}
  // Clearing has to happen in this destructor: by the time the base destructor runs, virtual calls
  // no longer reach this class's Do_Deleting and the copied strings would leak.
  ~WordTree() override { Clear(); }
  // The seeds go through Add like words do, so they too are copied, counted and later freed.
  void Seed_Tree() override {
    for (const char* s : qs::SeedKeysA) Add(s);
  }
  // The mark is looked for anywhere in the string, so a word containing it would be taken for a
  // seed and left out of the built array.
  bool IsASeed(const void* a) override { return std::strstr(static_cast<const char*>(a), "_8z") != nullptr; }
  // On entry the item still holds the caller's pointer. Without the copy, the tree would later
  // free memory it does not own, such as a string literal.
  void Do_Added_One(anything_ptr& item) override {
    item->this_ = strdup(static_cast<const char*>(item->this_));  // the tree owns a copy
  }
  void Do_Deleting(anything_ptr& item) override {
    ++deleted;
    free(item->this_);
    item->this_ = nullptr;
  }
  void Do_Found_Match(anything_ptr& item) override { found.push_back(static_cast<const char*>(item->this_)); }
  // The cast only fits the string into the untyped item. The characters are not changed:
  // comparisons read them, and a new item is replaced by its copy.
  bool Add(const char* s) {
    current.this_ = const_cast<char*>(s);
    return Add_One(current);
  }
  int deleted = 0;
  std::vector<std::string> found;
};

TEST(GeneralTree, EmptyTree) {
  TGeneral_Tree t(CompareInts);
  int calls = 0;
  t.Traverse([&](anything_ptr&) { ++calls; });
  EXPECT_EQ(calls, 0);
  EXPECT_FALSE(t.TreeModified());
  t.current.this_ = Key(5);
  EXPECT_EQ(t.WhereIs(t.current), nullptr);
  // The search in an empty tree leaves no nearest node, so the new item has to become the root.
  EXPECT_TRUE(t.Add_One_To_Nearest(t.current));
  ASSERT_NE(t.Root(), nullptr);
  EXPECT_EQ(KeyOf(t.Root()->this_), 5);
  EXPECT_TRUE(t.TreeModified());
  EXPECT_EQ(t.counter, 1);
}

TEST(GeneralTree, EqualKeyCallsFoundMatchWithTheStoredItem) {
  WordTree t;
  t.Seed_Tree();
  EXPECT_TRUE(t.Add("apple"));
  int before = t.counter;
  char probe[] = "apple";
  EXPECT_FALSE(t.Add(probe));
  ASSERT_EQ(t.found.size(), 1u);
  EXPECT_EQ(t.found[0], "apple");
  // A match is reported but not counted, so the counter still equals the number of stored nodes.
  EXPECT_EQ(t.counter, before);
  // The stored item is the tree's copy, not the probe.
  t.current.this_ = probe;
  anything_ptr n = t.WhereIs(t.current);
  ASSERT_NE(n, nullptr);
  EXPECT_NE(n->this_, static_cast<void*>(probe));
}

TEST(GeneralTree, BuildPtrArraySkipsSeedsAndFilteredItems) {
  WordTree t;
  t.Seed_Tree();
  for (const char* w : {"delta", "alpha", "echo", "charlie", "bravo"}) t.Add(w);
  // Nineteen seeds and five words are stored, but the array built next holds only the five words.
  EXPECT_EQ(t.counter, 24);
  EXPECT_EQ(t.BuildPtrArray(), 5);
  std::vector<std::string> got;
  for (void* p : t.BuiltArray()) got.push_back(static_cast<const char*>(p));
  EXPECT_EQ(got, (std::vector<std::string>{"alpha", "bravo", "charlie", "delta", "echo"}));

  std::vector<std::string> after;
  // The first function returns true for items to leave out, here charlie, and the second is called
  // for each item kept.
  int n = t.BuildPtrArray(
      [](anything_ptr& item) { return static_cast<const char*>(item->this_)[0] == 'c'; },
      [&](anything_ptr& item) { after.push_back(static_cast<const char*>(item->this_)); });
  EXPECT_EQ(n, 4);
  EXPECT_EQ(after, (std::vector<std::string>{"alpha", "bravo", "delta", "echo"}));
  t.Clear();
  // Clearing visits the seeds as well, so it deletes 24 items and not just the 5 words.
  EXPECT_EQ(t.deleted, 24);
  EXPECT_EQ(t.counter, 0);
  EXPECT_EQ(t.Root(), nullptr);
}

TEST(GeneralTree, SortedInputStaysBalancedAndWalksInOrder) {
  // Ascending input keeps adding on the right and descending on the left, so both directions of
  // rotation are used. An unbalanced tree would become a chain 100000 nodes deep.
  for (bool descending : {false, true}) {
    const int n = 100000;
    int deleted = 0;
    {
      TGeneral_Tree t(CompareInts);
      // The counter is declared outside the inner block because the tree's destructor may still
      // call this function, and the count is read after that.
      t.DoDeletingFunction = [&](anything_ptr&) { ++deleted; };
      for (int i = 0; i < n; ++i) ASSERT_TRUE(Insert(t, descending ? n - i : i + 1));
      std::vector<intptr_t> walked = InOrder(t);
      ASSERT_EQ(walked.size(), static_cast<size_t>(n));
      EXPECT_TRUE(std::is_sorted(walked.begin(), walked.end()));
      EXPECT_EQ(walked.front(), 1);
      EXPECT_EQ(walked.back(), n);
      intptr_t last = 0;
      int count = 0;
      int height = CheckShape(t.Root(), t, &last, &count);
      // For 100000 items log2 is about 16.6, which makes the AVL bound about 23.9.
      EXPECT_LE(height, 25);  // about 1.44 log2 n
      EXPECT_EQ(count, n);
      t.Clear();
      EXPECT_EQ(deleted, n);
      EXPECT_EQ(t.counter, 0);
    }
    EXPECT_EQ(deleted, n);  // an emptied tree deletes nothing more when destroyed
  }
}

TEST(GeneralTree, RandomInsertionsMatchAnOrderedSet) {
  TGeneral_Tree t(CompareInts);
  // A fixed seed gives the same sequence on each run, so a failure can be repeated.
  std::mt19937 rng(7);
  std::set<intptr_t> reference;
  for (int i = 0; i < 20000; ++i) {
    // 20000 draws from 5000 values bring many repeats, so the refusal of equal keys is tested as
    // often as insertion.
    intptr_t k = static_cast<intptr_t>(rng() % 5000);
    bool use_nearest = i % 2 == 0;
    t.current.this_ = Key(k);
    bool added;
    if (use_nearest) {
      if (t.WhereIs(t.current) != nullptr) {
        added = false;
      } else {
        // This relies on the search just before it, which ended without a match and left the place
        // where the key belongs.
        added = t.Add_One_To_Nearest(t.current);
        EXPECT_TRUE(added);
      }
    } else {
      added = t.Add_One(t.current);
    }
    EXPECT_EQ(added, reference.insert(k).second);
  }
  EXPECT_EQ(t.counter, static_cast<int32_t>(reference.size()));
  std::vector<intptr_t> walked = InOrder(t);
  EXPECT_TRUE(std::equal(walked.begin(), walked.end(), reference.begin(), reference.end()));
  // Starts at -1 because 0 is among the possible keys.
  intptr_t last = -1;
  int count = 0;
  CheckShape(t.Root(), t, &last, &count);
}

TEST(GeneralTree, AddToNearestAfterAChangeDescendsFromTheRoot) {
  TGeneral_Tree t(CompareInts);
  for (intptr_t k : {50, 20, 80}) Insert(t, k);
  t.current.this_ = Key(10);
  // The failed search remembers a place below 20, where 10 would go at this moment.
  ASSERT_EQ(t.WhereIs(t.current), nullptr);
  Insert(t, 5);
  // With 5 and then 3 below it, 20 is two levels deeper on the left, so 5 moves up and 20 becomes
  // its right child. The remembered place can no longer be relied on.
  Insert(t, 3);  // rotates the part of the tree where 10 belongs
  // Insert has left 3 in the current item, so the key must be set again before the add.
  t.current.this_ = Key(10);
  EXPECT_TRUE(t.Add_One_To_Nearest(t.current));
  EXPECT_EQ(InOrder(t), (std::vector<intptr_t>{3, 5, 10, 20, 50, 80}));
}

TEST(GeneralTree, FullComparatorResultDecides) {
  // 65536 and -65536 have zero low 16 bits but are not "equal".
  TGeneral_Tree t([](const void* a, const void* b) -> int32_t {
    intptr_t d = KeyOf(a) - KeyOf(b);
    return d == 0 ? 0 : (d < 0 ? -65536 : 65536);
  });
  EXPECT_TRUE(Insert(t, 1));
  // Cut to 16 bits, the comparison with 1 would give 0 and this insertion would be refused as a
  // duplicate.
  EXPECT_TRUE(Insert(t, 2));
  EXPECT_FALSE(Insert(t, 2));
  t.current.this_ = Key(2);
  EXPECT_NE(t.WhereIs(t.current), nullptr);
  EXPECT_EQ(t.counter, 2);
}

TEST(GeneralTree, WithoutComparatorEverythingMatches) {
  TGeneral_Tree t;
  int matches = 0;
  t.DoFoundMatchFunction = [&](anything_ptr&) { ++matches; };
  // The first item goes in because there is nothing to compare it with; the second is then taken
  // as equal to the root although its key differs.
  EXPECT_TRUE(Insert(t, 1));
  EXPECT_FALSE(Insert(t, 2));
  EXPECT_EQ(matches, 1);
  EXPECT_EQ(t.counter, 1);
}

TEST(GeneralTree, ReorderingMakesTheNewOrderLast) {
  TGeneral_Tree t(CompareInts);
  for (int i = 1; i <= 1000; ++i) Insert(t, i);
  // Negating reverses the order cleanly because CompareInts returns only -1, 0 or 1.
  auto descending = [](const void* a, const void* b) { return -CompareInts(a, b); };
  std::vector<intptr_t> visited;
  std::vector<int32_t> positions;
  t.TraverseReordering(descending, [&](anything_ptr& item) {
    visited.push_back(KeyOf(item->this_));
    // The tree's running position counts from 1, so it is 1000 at the last item.
    positions.push_back(t.going);
  });
  ASSERT_EQ(visited.size(), 1000u);
  EXPECT_EQ(visited.front(), 1000);
  EXPECT_EQ(visited.back(), 1);
  EXPECT_EQ(positions.back(), 1000);
  // Later searches and insertions follow the new order.
  t.current.this_ = Key(500);
  EXPECT_NE(t.WhereIs(t.current), nullptr);
  EXPECT_TRUE(Insert(t, 1001));
  // Key 1 is now the last item. It is found only if the search follows the new order as well as
  // the walk does.
  EXPECT_FALSE(Insert(t, 1));
  std::vector<intptr_t> walked = InOrder(t);
  EXPECT_EQ(walked.front(), 1001);
  EXPECT_TRUE(std::is_sorted(walked.rbegin(), walked.rend()));

  // SortBuiltArray with a new comparison reorders the tree as well.
  t.BuildPtrArray();
  t.SortBuiltArray(CompareInts);
  EXPECT_EQ(KeyOf(t.BuiltArray().front()), 1);
  EXPECT_EQ(KeyOf(t.BuiltArray().back()), 1001);
  walked = InOrder(t);
  EXPECT_TRUE(std::is_sorted(walked.begin(), walked.end()));
  // Key 700 is already stored. If the nodes were still linked in descending order, the ascending
  // search would go the wrong way and add it a second time.
  EXPECT_FALSE(Insert(t, 700));
}

TEST(GeneralTree, SortOfManyEqualAndAdversarialKeys) {
  TGeneral_Tree t(CompareInts);
  for (int i = 1; i <= 3000; ++i) Insert(t, i);
  // A comparison that calls most items equal: the sort must still finish and
  // leave the array ordered by it.
  auto coarse = [](const void* a, const void* b) -> int32_t {
    // Keys 1 to 3000 fall into three classes of 1000 items that compare equal, which is hard on a
    // sort that splits badly around equal keys.
    return CompareInts(Key(KeyOf(a) % 3), Key(KeyOf(b) % 3));
  };
  t.BuildPtrArray();
  t.SortBuiltArray(coarse);
  const auto& arr = t.BuiltArray();
  ASSERT_EQ(arr.size(), 3000u);
  for (size_t i = 1; i < arr.size(); ++i) EXPECT_LE(KeyOf(arr[i - 1]) % 3, KeyOf(arr[i]) % 3);
  // Items that the new comparison calls equal must all stay. Inserting them afresh with the
  // duplicate check would leave only three.
  EXPECT_EQ(t.counter, 3000);
}

TEST(GeneralTree, TraverseArraySkipsButCountsNilEntries) {
  TGeneral_Tree t(CompareInts);
  std::vector<std::pair<intptr_t, int32_t>> seen;
  t.DoInOrderFunction = [&](anything_ptr& item) { seen.push_back({KeyOf(item->this_), t.going}); };
  // The nil in the middle brings no call but still takes a position: 7 is at 1 and 9 at 3.
  t.TraverseArray(qs::TTreeArrayOfPointer{Key(7), nullptr, Key(9)});
  EXPECT_EQ(seen, (std::vector<std::pair<intptr_t, int32_t>>{{7, 1}, {9, 3}}));
  EXPECT_EQ(t.going, 3);
}

TEST(GeneralTree, CopyFromRunsTheCallbackOverTheOtherTree) {
  TGeneral_Tree source(CompareInts), target(CompareInts);
  for (int i = 1; i <= 10; ++i) Insert(source, i);
  Insert(target, 100);
  // Adding is left to the callback, which takes only the even keys. With both flags true, the
  // target's earlier 100 is gone and the source ends up empty.
  target.CopyFrom(
      source, [&](anything_ptr& item) { if (KeyOf(item->this_) % 2 == 0) Insert(target, KeyOf(item->this_)); },
      true, true);
  EXPECT_EQ(InOrder(target), (std::vector<intptr_t>{2, 4, 6, 8, 10}));
  EXPECT_EQ(source.counter, 0);
}

TEST(GeneralTree, DeletingCallbackThatThrowsStillEmptiesTheTree) {
  // Declared before the tree: its destructor runs the callback once more.
  int calls = 0;
  TGeneral_Tree t(CompareInts);
  for (int i = 1; i <= 100; ++i) Insert(t, i);
  t.DoDeletingFunction = [&](anything_ptr&) {
    // Only the tenth call throws. The destructor calls this again for the item added later, and an
    // exception leaving a destructor would end the program.
    if (++calls == 10) throw std::runtime_error("boom");
  };
  EXPECT_THROW(t.Clear(), std::runtime_error);
  EXPECT_EQ(t.counter, 0);
  EXPECT_EQ(t.Root(), nullptr);
  // The tree must be usable after the failed clear, not just empty.
  EXPECT_TRUE(Insert(t, 5));
  EXPECT_EQ(InOrder(t), (std::vector<intptr_t>{5}));
}

TEST(GeneralTree, UnicodeSwitchConvertsOnlyFilled8BitTrees) {
  struct Converting : TGeneral_Tree {
    Converting() : TGeneral_Tree(CompareInts) {}
    void ConvertItemsToUnicode() override { ++conversions; }
    int conversions = 0;
  } t;
  t.SetTreeInUnicode(true);  // empty: nothing to convert
  EXPECT_EQ(t.conversions, 0);
  // Back to 8-bit before an item goes in; otherwise the next switch would find the tree already in
  // Unicode and convert nothing.
  t.SetTreeInUnicode(false);
  Insert(t, 1);
  t.SetTreeInUnicode(true);
  EXPECT_EQ(t.conversions, 1);
  t.SetTreeInUnicode(true);  // already UTF-16
  EXPECT_EQ(t.conversions, 1);
  EXPECT_TRUE(t.TreeInUnicode());
}

TEST(GeneralTree, SeedKeysAreTheNineteenPivots) {
  EXPECT_STREQ(qs::SeedKeysA[0], "M_8z");
  // The hex escape ends at the underscore, which is not a hex digit, so the string begins with the
  // single byte 0xC0.
  EXPECT_STREQ(qs::SeedKeysA[5], "\xC0_8z");
  EXPECT_STREQ(qs::SeedKeysA[18], "t_8z");
  EXPECT_EQ(std::u16string(qs::SeedKeysW[8]), u"\u00E0_8z");
  EXPECT_EQ(std::u16string(qs::SeedKeysW[6]), u"}_8z");
}

}  // namespace

namespace {

// Exposes the rebuilds from sorted items.
class RebuiltTree : public TGeneral_Tree {
 public:
  RebuiltTree() : TGeneral_Tree(CompareInts) {}
  using TGeneral_Tree::ForgetAllNodes;
  using TGeneral_Tree::RebuildFromSorted;
};

// Every node as (item, left item, right item, balance), in order.
std::vector<std::vector<intptr_t>> Shape(const TGeneral_Tree& t) {
  std::vector<std::vector<intptr_t>> out;
  std::vector<anything_ptr> stack;
  // The walk keeps its own stack: it goes left as far as it can, records a node, then turns to
  // that node's right child.
  for (anything_ptr cur = t.Root(); cur != nullptr || !stack.empty();) {
    while (cur != nullptr) {
      stack.push_back(cur);
      cur = cur->left;
    }
    anything_ptr n = stack.back();
    stack.pop_back();
    // -1 stands for a missing child and cannot be mistaken for a key, as the keys used here are
    // positive. Recording the links tells apart trees that hold the same items in a different
    // shape.
    out.push_back({KeyOf(n->this_), n->left ? KeyOf(n->left->this_) : -1, n->right ? KeyOf(n->right->this_) : -1,
                   n->balance});
    cur = n->right;
  }
  return out;
}

TEST(GeneralTree, RebuildInTasksMakesThePlainRebuildsTree) {
  // The sizes include an empty list, a single item and lists with fewer items than tasks, such as
  // 7 items in 8 tasks.
  for (size_t n : {0, 1, 2, 7, 64, 1000, 4099}) {
    std::vector<void*> items;
    // Keys run 1, 4, 7 and so on, which leaves gaps for keys that are certain to be new.
    for (size_t k = 0; k < n; ++k) items.push_back(Key(static_cast<intptr_t>(3 * k + 1)));
    RebuiltTree plain;
    plain.RebuildFromSorted(items);
    for (size_t tasks : {2, 3, 8, 64}) {
      SCOPED_TRACE(std::to_string(n) + " items in " + std::to_string(tasks) + " tasks");
      RebuiltTree parted;
      // 5 is not among the rebuilt keys, so it would show up in the shape and the count if it
      // survived.
      Insert(parted, 5);  // nodes there before go
      size_t ran = 0;
      // The tasks run last to first: none may rely on another's nodes.
      parted.RebuildFromSorted(items, tasks, [&](size_t count, const std::function<void(size_t)>& task) {
        // Testing before decrementing lets the unsigned index run from count - 1 down to 0 and
        // stop there without wrapping round.
        for (size_t k = count; k-- > 0;) task(k);
        ran += count;
      });
      EXPECT_EQ(Shape(parted), Shape(plain));
      EXPECT_EQ(parted.counter, static_cast<int32_t>(n));
      intptr_t last = 0;
      int count = 0;
      CheckShape(parted.Root(), parted, &last, &count);
      EXPECT_EQ(count, static_cast<int>(n));
      // The rebuilt tree finds and takes items as any tree does.
      if (n > 0) {
        // This is the key of the item at index n / 2, already stored: for 7 items it is 3 * 3 + 1
        // = 10.
        EXPECT_FALSE(Insert(parted, 3 * static_cast<intptr_t>(n / 2) + 1));
      }
      // The largest stored key is 3n - 2, so 3n + 2 is new and goes at the end; in the empty tree
      // it is simply 2.
      EXPECT_TRUE(Insert(parted, 3 * static_cast<intptr_t>(n) + 2));
      EXPECT_EQ(InOrder(parted).size(), n + 1);
    }
  }
}

TEST(GeneralTree, ForgetAllNodesVisitsNoItem) {
  struct ForgettingTree : WordTree {
    using WordTree::ForgetAllNodes;
  } t;
  t.Add("apple");
  t.Add("pear");
  // The items are freed by their owner here; the tree is told to forget them.
  std::vector<char*> owned;
  // The pointers are collected first, because once the nodes are forgotten the tree can no longer
  // reach its strings.
  t.Traverse([&](anything_ptr& item) { owned.push_back(static_cast<char*>(item->this_)); });
  t.ForgetAllNodes();
  for (char* p : owned) free(p);
  // No deletion callback ran. Had the tree freed the strings too, the loop above would have freed
  // them a second time.
  EXPECT_EQ(t.deleted, 0);
  EXPECT_EQ(t.counter, 0);
  EXPECT_EQ(t.Root(), nullptr);
  EXPECT_TRUE(InOrder(t).empty());
  // This string is the tree's own again and is freed when WordTree's destructor clears it.
  EXPECT_TRUE(t.Add("plum"));  // the tree goes on
}

}  // namespace
