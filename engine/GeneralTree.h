// TGeneral_Tree: the one search tree of the suite. It stores untyped item
// pointers in the order of an owner-supplied comparator, never looks inside an
// item and never frees one (the deleting callback does). Four callbacks
// (found-match, added-one, in-order, deleting) default to the virtual Do_
// hooks. The tree is an AVL tree in an arena of nodes, so sorted or
// reverse-sorted input costs O(n log n) and walks never run out of stack.
//
// Word-keyed derived trees insert the 19 seed keys (SeedKeysA / SeedKeysW)
// before any data; seeds are ordinary items that walks visit, and each caller
// keeps them out of its results (BuildPtrArray skips them through IsASeed).
//
// Compiled into both Lemmatix and Corpusapi (hidden in each). Single-threaded.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace qs {

// One tree node. Callers pass an item inside an `anything` record (usually the
// tree's `current`, with this_ set); the tree copies it into a node.
struct anything {
  void* this_ = nullptr;  // the item
  anything* left = nullptr;
  anything* right = nullptr;
  int8_t balance = 0;  // tree-internal: height(right) - height(left)
};
using anything_ptr = anything*;

using TTreeArrayOfPointer = std::vector<void*>;
using Tarray_of_anything_ptr = std::vector<anything_ptr>;

// "Procedure of object" callbacks; an empty function counts as unassigned.
using TDo_Something = std::function<void(anything_ptr& item)>;
using TFilterItOut = std::function<bool(anything_ptr& item)>;
// Negative when a sorts before b, 0 when equal, positive after (full 32 bits).
using TCompare2FunctOfObject = std::function<int32_t(const void* a, const void* b)>;
using TProcedureOfObject = std::function<void()>;
// Runs task(0) .. task(count - 1), in any order and possibly at once on
// other threads, and returns when all have ended.
using TTreeTaskRunner = std::function<void(size_t count, const std::function<void(size_t)>& task)>;

// The 19 seed keys, in insertion order, each one character and "_8z". The
// 8-bit table is in code page 1252 (0xC0 and 0xE0 for the accented letters).
constexpr int kSeedKeyCount = 19;
extern const char* const SeedKeysA[kSeedKeyCount];
extern const char16_t* const SeedKeysW[kSeedKeyCount];

// Always 0: the comparator of a tree created without one.
int32_t CompareAlwaysEqual(const void* a, const void* b);

class TGeneral_Tree {
 public:
  explicit TGeneral_Tree(TCompare2FunctOfObject ACompfunctOfObject = nullptr);
  // Releases the nodes through the deleting callback. A derived class whose
  // Do_Deleting frees items calls Clear() in its own destructor, because a
  // base destructor no longer reaches the derived override.
  virtual ~TGeneral_Tree();
  TGeneral_Tree(const TGeneral_Tree&) = delete;
  TGeneral_Tree& operator=(const TGeneral_Tree&) = delete;

  // Deletes every node (deleting callback per item), empties the built array.
  virtual void Clear();

  // Inserts from the root: true when a node was added; false when an equal
  // item is stored (the found-match callback then gets the stored node).
  bool Add_One(anything& new_one);
  // Inserts continuing the descent of the last WhereIs, which found nothing on
  // the unchanged tree (saves the second descent). When the tree has changed
  // since, it descends from the root instead.
  bool Add_One_To_Nearest(anything& new_one);
  // As Add_One, returning the new node, or nullptr when an equal item exists.
  anything_ptr Add_OnePtr(anything& new_one);

  // The node whose item equals new_one.this_, or nullptr; nearest_find is left
  // at the last node visited.
  anything_ptr WhereIs(anything& new_one);
  // The same descent with ApproxCompare; nearest_find is not touched.
  anything_ptr WhereIsApproxMatch(anything& new_one);

  // In-order walks: with the given callback, or with the in-order callback.
  void Traverse(const TDo_Something& DoInOrder);
  void Traverse();

  // Collects the items (seeds and filtered-out items skipped) in order into
  // BuiltArray(); a given DoInOrderAfterwards becomes the in-order callback
  // and runs over the array. Returns the number collected.
  int32_t BuildPtrArray(TFilterItOut FilterOutCriterion = nullptr,
                        TDo_Something DoInOrderAfterwards = nullptr);
  // Sorts BuiltArray() with the comparator (not stable). The overload makes
  // NewCompare the tree's comparator for good and reorders the tree with it,
  // so later searches and insertions follow the new order.
  void SortBuiltArray();
  void SortBuiltArray(TCompare2FunctOfObject NewCompare);

  // Hands every non-null entry to the in-order callback (going counts all).
  void TraverseArray(const TTreeArrayOfPointer& arr);
  void TraverseArray(const Tarray_of_anything_ptr& arr);

  // Makes NewCompare the comparator for good, reorders the tree with it and
  // visits every item (seeds included) in the new order with NewDoInOrder,
  // which stays the in-order callback.
  void TraverseReordering(TCompare2FunctOfObject NewCompare, TDo_Something NewDoInOrder);

  // Walks Another with AnothersDoInOrder (left installed there), clearing
  // this tree first and Another afterwards when asked.
  void CopyFrom(TGeneral_Tree& Another, TDo_Something AnothersDoInOrder, bool ClearSelf,
                bool ClearAnother);

  void Do_Nowt(anything_ptr& item) {}

  // ---- virtual hooks
  virtual void ConvertItemsToUnicode() {}
  virtual void SetTreeInUnicode(bool value);
  virtual int32_t ApproxCompare(const void* a, const void* b) { return 0; }
  virtual bool IsASeed(const void* a) { return false; }
  virtual void Do_Found_Match(anything_ptr& item) {}
  virtual void Do_Added_One(anything_ptr& item) {}
  virtual void Do_In_Order(anything_ptr& item) {}
  virtual void Do_Deleting(anything_ptr& item) {}
  virtual void Seed_Tree() {}

  // ---- properties
  const TTreeArrayOfPointer& BuiltArray() const { return fBuiltPtrArray; }
  const TTreeArrayOfPointer& ReorderArray() const { return fReorderPtrArray; }
  bool TreeInUnicode() const { return fTreeInUnicode; }
  bool TreeModified() const { return fTreeModified; }
  void SetTreeModified(bool v) { fTreeModified = v; }
  anything_ptr Root() const { return froot; }

  TFilterItOut FilteredOut;
  TDo_Something DoFoundMatchFunction;
  TDo_Something DoInOrderFunction;
  TDo_Something DoAddedOneFunction;
  TDo_Something DoDeletingFunction;
  TCompare2FunctOfObject CompareFunctionOfObject;

  TProcedureOfObject general_seedfunct;  // seeding for the current encoding
  anything_ptr nearest_find = nullptr;   // last node visited by WhereIs
  int32_t counter = 0;                   // nodes, seeds included
  int32_t going = 0;                     // 1-based position of the walk
  anything current;                      // for passing an item in

 protected:
  bool already_converted_to_Unicode = false;
  // Releases every node through the deleting callback (going counts down);
  // the tree is empty afterwards, even when a callback throws.
  void DeleteAllNodes();
  // Replaces the tree's nodes (without the deleting callback) by a balanced
  // tree of the given items, which are already in comparator order.
  void RebuildFromSorted(const TTreeArrayOfPointer& sorted);
  // The same, with the subtrees below the top levels built as `tasks`
  // tasks of run (the nodes of a subtree are its own: tasks share nothing).
  void RebuildFromSorted(const TTreeArrayOfPointer& sorted, size_t tasks, const TTreeTaskRunner& run);
  // Takes the memory of the nodes of a rebuild of up to n items now (the
  // next rebuild in tasks of at most n items uses it), and returns where it
  // lies and its size in bytes, so that its pages can be touched ahead.
  std::pair<char*, size_t> ReserveRebuildNodes(size_t n);
  // As Clear, but without the deleting callback (for an owner whose items
  // go with it, so that no item needs visiting).
  void ForgetAllNodes();

 private:
  static constexpr int kMaxDepth = 96;  // AVL height bound for 2^31 nodes is < 46

  anything_ptr InsertFrom(anything& new_one, bool from_nearest);
  anything_ptr NewNode(const anything& from);
  void ReleaseNodes();
  template <class Visit>
  void Walk(Visit&& visit);
  void QuickSortPointers(TTreeArrayOfPointer& arr, int32_t lo, int32_t hi, int depth);
  void SortPointers(TTreeArrayOfPointer& arr, size_t count);
  void ReorderWithCurrentComparator();

  TTreeArrayOfPointer fBuiltPtrArray;
  TTreeArrayOfPointer fReorderPtrArray;
  bool fTreeInUnicode = false;
  int32_t built_len = 0;
  bool fTreeModified = false;
  anything_ptr froot = nullptr;

  // Path of the last WhereIs (root to nearest_find) for Add_One_To_Nearest.
  anything_ptr path_nodes_[kMaxDepth];
  uint8_t path_dirs_[kMaxDepth];
  int path_len_ = 0;
  uint64_t stamp_ = 0;       // bumped by every structural change
  uint64_t path_stamp_ = ~0ull;

  // Node arena: blocks that never move; released all at once. A block is
  // raw memory: a node is written whole when it is handed out.
  struct FreeNodeBlock {
    void operator()(anything* p) const noexcept { ::operator delete(static_cast<void*>(p)); }
  };
  using NodeBlock = std::unique_ptr<anything, FreeNodeBlock>;
  static NodeBlock NewNodeBlock(size_t nodes);
  std::vector<NodeBlock> blocks_;
  NodeBlock spare_;          // ReserveRebuildNodes's block, not yet used
  size_t spare_nodes_ = 0;
  size_t block_used_ = 0;
  size_t block_size_ = 0;
};

}  // namespace qs
