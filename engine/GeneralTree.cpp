// TGeneral_Tree as an AVL tree (see GeneralTree.h). Insertion keeps the path
// of the descent in a fixed array and rebalances the deepest unbalanced node
// on it; walks use a fixed explicit stack, which the height bound makes safe.
#include "engine/GeneralTree.h"

#include <algorithm>
#include <bit>
#include <new>
#include <utility>
#include <vector>
#include <stdexcept>

#include "platform/process_state.h"

namespace qs {

// Stores item pointers in a height-balanced tree whose nodes live in arena blocks, and offers
// search, insertion, in-order walks and rebuilding in a new order. A search that misses records
// its path, and the next insertion may resume from it as long as the structure stamp is unchanged.
// Reordering collects the items into an array, sorts that and builds fresh nodes, so node pointers
// held from before are no longer valid. Callbacks do the work on items; the tree itself only links
// and releases nodes.
const char* const SeedKeysA[kSeedKeyCount] = {
    "M_8z", "F_8z", "S_8z", "C_8z", "U_8z", "\xC0_8z", "}_8z", "P_8z", "\xE0_8z", "J_8z",
    "T_8z", "m_8z", "f_8z", "s_8z", "c_8z", "u_8z", "p_8z", "j_8z", "t_8z"};

const char16_t* const SeedKeysW[kSeedKeyCount] = {
    u"M_8z", u"F_8z", u"S_8z", u"C_8z", u"U_8z", u"\u00C0_8z", u"}_8z", u"P_8z", u"\u00E0_8z", u"J_8z",
    u"T_8z", u"m_8z", u"f_8z", u"s_8z", u"c_8z", u"u_8z", u"p_8z", u"j_8z", u"t_8z"};

// Under this comparator a tree keeps a single item: the second insertion already matches the root.
int32_t CompareAlwaysEqual(const void*, const void*) { return 0; }

namespace {

// Returns a reference, so the caller can assign a new child through it.
inline anything_ptr& Link(anything_ptr node, uint8_t dir) { return dir ? node->right : node->left; }

// Rotates the subtree whose root y has balance -2 or +2; returns its new root.
anything_ptr Rotate(anything_ptr y) {
  anything_ptr w;
  if (y->balance == -2) {
    anything_ptr x = y->left;
    if (x->balance == -1) {
      // Single rotation: x leans the same way as y, so x moves up, its right subtree passes to y,
      // and both end level.
      w = x;
      y->left = x->right;
      x->right = y;
      x->balance = y->balance = 0;
    } else {
      // Double rotation: w sorts between x and y, so it becomes the root and its two subtrees are
      // shared out between them.
      w = x->right;
      x->right = w->left;
      w->left = x;
      y->left = w->right;
      w->right = y;
      // The side on which w was short leaves a gap in its new owner. With w at 1 its shorter left
      // subtree goes to x, which ends at -1, while y receives the taller one and ends at 0.
      x->balance = w->balance == 1 ? -1 : 0;
      y->balance = w->balance == -1 ? 1 : 0;
      w->balance = 0;
    }
  } else {
    // Mirror image of the branch above, for a subtree too tall on the right.
    anything_ptr x = y->right;
    if (x->balance == 1) {
      w = x;
      y->right = x->left;
      x->left = y;
      x->balance = y->balance = 0;
    } else {
      w = x->left;
      x->left = w->right;
      w->right = x;
      y->right = w->left;
      w->left = y;
      x->balance = w->balance == -1 ? 1 : 0;
      y->balance = w->balance == 1 ? -1 : 0;
      w->balance = 0;
    }
  }
  // The parent still points at y, so the caller must store w in that link or in froot.
  return w;
}

// Height of a tree of n nodes split at the middle item: 0 for none, 1 for one, 2 for two or three,
// 3 for four to seven. It fits only trees built that way, not those grown by insertion.
int HeightOfBalanced(size_t n) { return static_cast<int>(std::bit_width(n)); }

}  // namespace

TGeneral_Tree::TGeneral_Tree(TCompare2FunctOfObject ACompfunctOfObject) {
  CompareFunctionOfObject =
      ACompfunctOfObject ? std::move(ACompfunctOfObject) : TCompare2FunctOfObject(CompareAlwaysEqual);
  // Bound through virtual calls, so a derived class's overrides are used.
  DoFoundMatchFunction = [this](anything_ptr& item) { Do_Found_Match(item); };
  DoDeletingFunction = [this](anything_ptr& item) { Do_Deleting(item); };
  DoAddedOneFunction = [this](anything_ptr& item) { Do_Added_One(item); };
  DoInOrderFunction = [this](anything_ptr& item) { Do_In_Order(item); };
}

TGeneral_Tree::~TGeneral_Tree() {
  try {
    DeleteAllNodes();
  } catch (...) {
    // A destructor must not throw; the nodes are released regardless.
  }
}

void TGeneral_Tree::Clear() {
  fTreeModified = true;
  DeleteAllNodes();
  fBuiltPtrArray.clear();
  counter = 0;
  froot = nullptr;
}

// ---------------------------------------------------------------- nodes

TGeneral_Tree::NodeBlock TGeneral_Tree::NewNodeBlock(size_t nodes) {
  // Without this check the byte count below could wrap and yield a block far too small.
  if (nodes > SIZE_MAX / sizeof(anything)) throw std::bad_alloc();
  return NodeBlock(static_cast<anything*>(::operator new(nodes * sizeof(anything))));
}

anything_ptr TGeneral_Tree::NewNode(const anything& from) {
  if (blocks_.empty() || block_used_ == block_size_) {
    // Blocks grow from 256 to 64K nodes, so a tree of n nodes makes
    // O(log n + n / 64K) allocations.
    const size_t size = blocks_.empty() ? 256 : std::clamp<size_t>(block_size_ * 2, 256, 65536);
    // block_used_ and block_size_ describe only the last block. After a rebuild in tasks both
    // equal its node count, so the next insertion opens a new block: after 100 nodes, 200 is
    // raised to 256.
    blocks_.reserve(blocks_.size() + 1);
    blocks_.push_back(NewNodeBlock(size));
    block_size_ = size;
    block_used_ = 0;
  }
  // The copy also takes the links of the caller's record, so whoever asks for a node must set left
  // and right afterwards.
  anything_ptr n = ::new (blocks_.back().get() + block_used_++) anything(from);
  n->balance = 0;
  return n;
}

std::pair<char*, size_t> TGeneral_Tree::ReserveRebuildNodes(size_t n) {
  // Drops an earlier reservation first, so that two blocks are not held at once. ReleaseNodes
  // leaves the spare block alone, which lets it last until a rebuild in tasks takes it.
  spare_.reset();
  spare_nodes_ = 0;
  if (n == 0) return {nullptr, 0};
  spare_ = NewNodeBlock(n);
  spare_nodes_ = n;
  return {reinterpret_cast<char*>(spare_.get()), n * sizeof(anything)};
}

void TGeneral_Tree::ForgetAllNodes() {
  fTreeModified = true;
  ReleaseNodes();
  fReorderPtrArray.clear();
  fBuiltPtrArray.clear();
}

void TGeneral_Tree::ReleaseNodes() {
  blocks_.clear();
  block_used_ = block_size_ = 0;
  froot = nullptr;
  // The last found node and the saved path point into the freed blocks; clearing them and raising
  // the stamp keeps a later insertion from resuming there.
  nearest_find = nullptr;
  counter = 0;
  path_len_ = 0;
  ++stamp_;
}

// ---------------------------------------------------------------- insertion

anything_ptr TGeneral_Tree::InsertFrom(anything& new_one, bool from_nearest) {
  rt::MaybeYield();
  const TCompare2FunctOfObject& cmp = CompareFunctionOfObject;
  anything_ptr nodes[kMaxDepth];
  uint8_t dirs[kMaxDepth];
  int len = 0;
  anything_ptr cur = froot;
  // The stamps agree only if the last WhereIs ended without a match and the structure has not
  // changed since. The caller must pass an item that sorts like the one searched for, as the
  // copied part of the path is not compared again.
  if (from_nearest && path_stamp_ == stamp_ && path_len_ > 0 && nearest_find != nullptr &&
      path_nodes_[path_len_ - 1] == nearest_find) {
    // Resume the last search's descent at nearest_find.
    len = path_len_ - 1;
    // The last node is left out because the loop compares it again to find the direction: a path
    // of 12 nodes costs one comparison instead of 12.
    std::copy(path_nodes_, path_nodes_ + len, nodes);
    std::copy(path_dirs_, path_dirs_ + len, dirs);
    cur = nearest_find;
  }
  while (cur != nullptr) {
    // The comparator is a public field and may be empty; then every item counts as equal.
    int32_t c = cmp ? cmp(new_one.this_, cur->this_) : 0;
    if (c == 0) {
      if (DoFoundMatchFunction) {
        anything_ptr found = cur;
        DoFoundMatchFunction(found);
      }
      return nullptr;
    }
    if (len == kMaxDepth) throw std::logic_error("search tree deeper than its height bound");
    nodes[len] = cur;
    dirs[len] = c > 0 ? 1 : 0;
    ++len;
    cur = c > 0 ? cur->right : cur->left;
  }

  anything_ptr node = NewNode(new_one);
  // The node is not yet linked or counted here. An item put in its place by the callback must sort
  // at the same spot, because the descent is not repeated.
  if (DoAddedOneFunction) {
    anything_ptr added = node;
    DoAddedOneFunction(added);  // may replace node->this_
  }
  // Clears what the copied record or the callback left in the links, before the node joins the
  // tree.
  node->left = node->right = nullptr;
  node->balance = 0;

  if (len == 0) {
    froot = node;
  } else {
    Link(nodes[len - 1], dirs[len - 1]) = node;
    // Rebalance: update from the deepest node that was unbalanced before.
    int y = 0;
    // Nodes below y were level and now lean towards the new node. Nodes above y keep their
    // balance, because y either absorbs the extra height or is rotated. If all were level, y stays
    // 0 and the whole tree grows by one.
    for (int i = len - 1; i >= 0; --i) {
      if (nodes[i]->balance != 0) {
        y = i;
        break;
      }
    }
    // With balances 0, -1, 0 down the path, y is 1: only the last two nodes change. Going right at
    // y gives 0 and ends the matter; going left gives -2 and needs a rotation.
    for (int i = y; i < len; ++i) nodes[i]->balance += dirs[i] ? 1 : -1;
    if (nodes[y]->balance == 2 || nodes[y]->balance == -2) {
      // The rotation brings the subtree back to its height before the insertion, so one is enough
      // and only the link from above has to change.
      anything_ptr w = Rotate(nodes[y]);
      if (y == 0)
        froot = w;
      else
        Link(nodes[y - 1], dirs[y - 1]) = w;
    }
  }
  ++counter;
  // Makes any saved search path stale, since a rotation may have moved its nodes.
  ++stamp_;
  fTreeModified = true;
  return node;
}

bool TGeneral_Tree::Add_One(anything& new_one) { return InsertFrom(new_one, false) != nullptr; }

bool TGeneral_Tree::Add_One_To_Nearest(anything& new_one) { return InsertFrom(new_one, true) != nullptr; }

anything_ptr TGeneral_Tree::Add_OnePtr(anything& new_one) { return InsertFrom(new_one, false); }

// ---------------------------------------------------------------- search

anything_ptr TGeneral_Tree::WhereIs(anything& new_one) {
  rt::MaybeYield();
  const TCompare2FunctOfObject& cmp = CompareFunctionOfObject;
  path_len_ = 0;
  // No structure stamp reaches this value in practice, so the path counts as invalid until the
  // search has ended in a miss. After a match an insertion therefore starts at the root.
  path_stamp_ = ~0ull;
  anything_ptr cur = froot;
  if (cur == nullptr) nearest_find = nullptr;
  while (cur != nullptr) {
    nearest_find = cur;
    int32_t c = cmp ? cmp(new_one.this_, cur->this_) : 0;
    if (c == 0) return cur;
    if (path_len_ == kMaxDepth) throw std::logic_error("search tree deeper than its height bound");
    path_nodes_[path_len_] = cur;
    path_dirs_[path_len_] = c > 0 ? 1 : 0;
    ++path_len_;
    cur = c > 0 ? cur->right : cur->left;
  }
  path_stamp_ = stamp_;
  return nullptr;
}

anything_ptr TGeneral_Tree::WhereIsApproxMatch(anything& new_one) {
  rt::MaybeYield();
  anything_ptr cur = froot;
  while (cur != nullptr) {
    // The approximate comparison must agree with the tree's order, or the descent can pass by a
    // match. The base version returns 0, so it yields the root of any tree that is not empty.
    int32_t c = ApproxCompare(new_one.this_, cur->this_);
    if (c == 0) return cur;
    cur = c > 0 ? cur->right : cur->left;
  }
  return nullptr;
}

// ---------------------------------------------------------------- walks

template <class Visit>
void TGeneral_Tree::Walk(Visit&& visit) {
  anything_ptr stack[kMaxDepth];
  int depth = 0;
  anything_ptr cur = froot;
  // The stack holds the nodes whose left side is being walked; the walk ends when it is empty and
  // there is no right subtree left to enter.
  while (cur != nullptr || depth > 0) {
    while (cur != nullptr) {
      if (depth == kMaxDepth) throw std::logic_error("search tree deeper than its height bound");
      stack[depth++] = cur;
      cur = cur->left;
    }
    anything_ptr node = stack[--depth];
    cur = node->right;  // read first: the visit may release the item
    visit(node);
  }
}

void TGeneral_Tree::Traverse(const TDo_Something& DoInOrder) {
  // After this the modified flag tells whether the tree has changed since the last walk began.
  fTreeModified = false;
  if (froot == nullptr) return;
  going = 0;
  Walk([&](anything_ptr node) {
    // Raised before the callback, so the first item sees 1; TraverseReordering derives its array
    // index from it.
    ++going;
    rt::MaybeYield();
    if (DoInOrder) {
      anything_ptr item = node;  // the callback cannot relink the tree
      DoInOrder(item);
    }
  });
}

void TGeneral_Tree::Traverse() {
  TDo_Something cb = DoInOrderFunction;  // stays alive even if reassigned
  Traverse(cb);
}

void TGeneral_Tree::DeleteAllNodes() {
  // Nodes must stay alive while the callbacks run, so they are released by this guard at the end
  // of the scope, also when a callback throws.
  struct Release {
    TGeneral_Tree* t;
    ~Release() {
      t->ReleaseNodes();
      t->fReorderPtrArray.clear();
    }
  } release{this};
  going = counter;
  Walk([&](anything_ptr node) {
    // Lowered before the callback: with three nodes the items see 2, 1 and 0.
    --going;
    if (DoDeletingFunction) {
      anything_ptr item = node;
      DoDeletingFunction(item);
    }
  });
}

int32_t TGeneral_Tree::BuildPtrArray(TFilterItOut FilterOutCriterion, TDo_Something DoInOrderAfterwards) {
  built_len = 0;
  // The node count is the upper limit; the array is cut to the number kept after the walk.
  fBuiltPtrArray.assign(static_cast<size_t>(std::max(counter, 0)), nullptr);
  FilteredOut = std::move(FilterOutCriterion);
  Traverse([this](anything_ptr& item) {
    // The filter is asked before the seed test, so it is handed seeds as well and must cope with
    // them.
    if (FilteredOut && FilteredOut(item)) return;
    if (IsASeed(item->this_)) return;
    if (static_cast<size_t>(built_len) < fBuiltPtrArray.size()) fBuiltPtrArray[built_len++] = item->this_;
  });
  fBuiltPtrArray.resize(static_cast<size_t>(built_len));
  if (DoInOrderAfterwards) {
    // Installed only after the collecting walk, and it remains the in-order callback for later
    // walks.
    DoInOrderFunction = std::move(DoInOrderAfterwards);
    TraverseArray(fBuiltPtrArray);
  }
  return built_len;
}

void TGeneral_Tree::TraverseArray(const TTreeArrayOfPointer& arr) {
  going = 0;
  TDo_Something cb = DoInOrderFunction;
  for (void* p : arr) {
    ++going;
    if (p == nullptr || !cb) continue;
    // The callback gets a temporary record without links, so replacing its this_ reaches neither
    // the array nor the tree.
    anything temp;
    temp.this_ = p;
    anything_ptr item = &temp;
    cb(item);
  }
}

void TGeneral_Tree::TraverseArray(const Tarray_of_anything_ptr& arr) {
  going = 0;
  TDo_Something cb = DoInOrderFunction;
  for (anything_ptr p : arr) {
    ++going;
    if (p == nullptr || !cb) continue;
    // Unlike the overload for plain items, this passes the entry's own record, so a change to its
    // this_ lasts.
    anything_ptr item = p;
    cb(item);
  }
}

void TGeneral_Tree::CopyFrom(TGeneral_Tree& Another, TDo_Something AnothersDoInOrder, bool ClearSelf,
                             bool ClearAnother) {
  if (ClearSelf) Clear();
  // Nothing is copied here: the callback must add what it wants to this tree.
  Another.DoInOrderFunction = std::move(AnothersDoInOrder);
  Another.Traverse();
  // Runs Another's deleting callback on each item, so if that frees items, this tree must not hold
  // the same pointers.
  if (ClearAnother) Another.Clear();
}

// ---------------------------------------------------------------- sorting

void TGeneral_Tree::QuickSortPointers(TTreeArrayOfPointer& arr, int32_t lo, int32_t hi, int depth) {
  const TCompare2FunctOfObject& cmp = CompareFunctionOfObject;
  while (lo < hi) {
    // The budget is shared by the loop and the recursion, which bounds the work when the pivots
    // split badly.
    if (depth-- == 0) {
      // Pathological input: finish this range with a heap sort (O(n log n)).
      auto less = [&](void* a, void* b) { return cmp(a, b) < 0; };
      std::make_heap(arr.begin() + lo, arr.begin() + hi + 1, less);
      std::sort_heap(arr.begin() + lo, arr.begin() + hi + 1, less);
      return;
    }
    // Holds the item itself and not its index, because the swaps below may move it to another
    // slot.
    void* pivot = arr[static_cast<size_t>(lo + (hi - lo) / 2)];
    int32_t i = lo, j = hi;
    do {
      while (i < hi && cmp(arr[static_cast<size_t>(i)], pivot) < 0) ++i;
      while (j > lo && cmp(pivot, arr[static_cast<size_t>(j)]) < 0) --j;
      // Items equal to the pivot are swapped too, and both ends step inwards, so the pass ends
      // with j below i even when all items are equal.
      if (i <= j) {
        std::swap(arr[static_cast<size_t>(i)], arr[static_cast<size_t>(j)]);
        ++i;
        --j;
      }
    } while (i <= j);
    // Recurse into the smaller part, loop over the larger one.
    if (j - lo < hi - i) {
      // Recursing only into the smaller part keeps the call stack logarithmic.
      if (lo < j) QuickSortPointers(arr, lo, j, depth);
      lo = i;
    } else {
      if (i < hi) QuickSortPointers(arr, i, hi, depth);
      hi = j;
    }
  }
}

void TGeneral_Tree::SortPointers(TTreeArrayOfPointer& arr, size_t count) {
  if (count < 2 || !CompareFunctionOfObject) return;
  // For 1000 items the bit width is 10, which allows 28 partitions in a row before the heap sort
  // takes over.
  int depth = 2 * static_cast<int>(std::bit_width(count)) + 8;
  QuickSortPointers(arr, 0, static_cast<int32_t>(count - 1), depth);
}

void TGeneral_Tree::SortBuiltArray() { SortPointers(fBuiltPtrArray, fBuiltPtrArray.size()); }

void TGeneral_Tree::SortBuiltArray(TCompare2FunctOfObject NewCompare) {
  // Must come first, since both the reordering and the sort below read the comparator from this
  // field.
  CompareFunctionOfObject = NewCompare ? std::move(NewCompare) : TCompare2FunctOfObject(CompareAlwaysEqual);
  ReorderWithCurrentComparator();
  SortBuiltArray();
}

void TGeneral_Tree::RebuildFromSorted(const TTreeArrayOfPointer& sorted) {
  ReleaseNodes();
  size_t n = sorted.size();
  // Builds [lo, hi) with the middle item at the root; sizes of the two halves
  // differ by at most one, so the result is a valid AVL tree.
  struct Builder {
    TGeneral_Tree* t;
    const TTreeArrayOfPointer& items;
    anything_ptr Build(size_t lo, size_t hi) {
      if (lo >= hi) return nullptr;
      // For four items the middle is index 2, leaving two on the left and one on the right:
      // heights 2 and 1, balance -1.
      size_t mid = lo + (hi - lo) / 2;
      anything rec;
      rec.this_ = items[mid];
      anything_ptr node = t->NewNode(rec);
      node->left = Build(lo, mid);
      node->right = Build(mid + 1, hi);
      node->balance = static_cast<int8_t>(HeightOfBalanced(hi - mid - 1) - HeightOfBalanced(mid - lo));
      return node;
    }
  } builder{this, sorted};
  froot = builder.Build(0, n);
  counter = static_cast<int32_t>(n);
  ++stamp_;
}

void TGeneral_Tree::RebuildFromSorted(const TTreeArrayOfPointer& sorted, size_t tasks, const TTreeTaskRunner& run) {
  const size_t n = sorted.size();
  // With fewer than two items per task the plain rebuild is used; four tasks need at least eight
  // items.
  if (tasks <= 1 || !run || n < 2 * tasks) {
    RebuildFromSorted(sorted);
    return;
  }
  ReleaseNodes();
  // Node i holds item i, so the root of the items [lo, hi) is the node of
  // their middle item, known before that subtree is built: the top levels
  // are linked here and the subtrees below them built as tasks. The shape
  // is the one the plain rebuild makes.
  blocks_.reserve(1);
  if (spare_ && spare_nodes_ >= n) {
    blocks_.push_back(std::move(spare_));
  } else {
    blocks_.push_back(NewNodeBlock(n));
  }
  spare_.reset();
  spare_nodes_ = 0;
  anything* const nodes = blocks_.back().get();
  block_size_ = block_used_ = n;  // the block is full: the next node starts a new one
  auto root_of = [nodes](size_t lo, size_t hi) -> anything_ptr {
    return lo < hi ? nodes + (lo + (hi - lo) / 2) : nullptr;
  };
  // Writes only the middle node of the range. The children's addresses are computed from the
  // ranges and never read, so they need not be built yet.
  auto place = [&](size_t lo, size_t hi) {
    const size_t mid = lo + (hi - lo) / 2;
    anything_ptr node = ::new (nodes + mid) anything{};
    node->this_ = sorted[mid];
    node->left = root_of(lo, mid);
    node->right = root_of(mid + 1, hi);
    node->balance = static_cast<int8_t>(HeightOfBalanced(hi - mid - 1) - HeightOfBalanced(mid - lo));
  };
  // Ranges of the subtrees, in order, splitting the largest first; the
  // nodes of the ranges split are placed now.
  std::vector<std::pair<size_t, size_t>> ranges{{0, n}};
  // Each round splits all ranges, so there may be more of them than tasks. With 15 items and four
  // tasks, {0,15} becomes {0,7} and {8,15}, then four ranges of three, with nodes 7, 3 and 11
  // placed on the way.
  while (ranges.size() < tasks) {
    std::vector<std::pair<size_t, size_t>> next;
    next.reserve(ranges.size() * 2);
    for (const auto& [lo, hi] : ranges) {
      const size_t mid = lo + (hi - lo) / 2;
      place(lo, hi);
      if (lo < mid) next.emplace_back(lo, mid);
      if (mid + 1 < hi) next.emplace_back(mid + 1, hi);
    }
    if (next.empty()) break;
    ranges.swap(next);
  }
  // The tasks use locals by reference, so run must not return before the last one ends.
  run(ranges.size(), [&](size_t k) {
    struct Builder {
      decltype(place)& place_one;
      void Build(size_t lo, size_t hi) {
        if (lo >= hi) return;
        const size_t mid = lo + (hi - lo) / 2;
        place_one(lo, hi);
        Build(lo, mid);
        Build(mid + 1, hi);
      }
    } builder{place};
    builder.Build(ranges[k].first, ranges[k].second);
  });
  // Set only after all subtrees are complete; if run throws, froot and counter still describe an
  // empty tree.
  froot = root_of(0, n);
  counter = static_cast<int32_t>(n);
  ++stamp_;
}

void TGeneral_Tree::ReorderWithCurrentComparator() {
  if (counter < 1) return;
  TTreeArrayOfPointer items;
  items.reserve(static_cast<size_t>(counter));
  Walk([&](anything_ptr node) {
    // Null items cannot be compared, so they are left out and the rebuilt tree has fewer nodes.
    if (node->this_ != nullptr) items.push_back(node->this_);
  });
  SortPointers(items, items.size());
  // The items are already in their own array, so releasing the old nodes loses none of them.
  RebuildFromSorted(items);
}

void TGeneral_Tree::TraverseReordering(TCompare2FunctOfObject NewCompare, TDo_Something NewDoInOrder) {
  fReorderPtrArray.assign(static_cast<size_t>(std::max(counter, 0)), nullptr);
  CompareFunctionOfObject = NewCompare ? std::move(NewCompare) : TCompare2FunctOfObject(CompareAlwaysEqual);
  Traverse([this](anything_ptr& item) {
    if (item->this_ == nullptr) return;
    // The walk position gives the slot: the first item goes to index 0. Null items leave gaps,
    // which are removed below before the sort.
    if (going >= 1 && static_cast<size_t>(going) <= fReorderPtrArray.size())
      fReorderPtrArray[static_cast<size_t>(going - 1)] = item->this_;
    current.this_ = item->this_;
  });
  // Items that a callback set to nil carry no key: they leave the tree.
  fReorderPtrArray.erase(std::remove(fReorderPtrArray.begin(), fReorderPtrArray.end(), nullptr),
                         fReorderPtrArray.end());
  SortPointers(fReorderPtrArray, fReorderPtrArray.size());
  if (counter > 0) RebuildFromSorted(fReorderPtrArray);
  DoInOrderFunction = std::move(NewDoInOrder);
  // Visits the array and not the new nodes, so the callback gets temporary records.
  TraverseArray(fReorderPtrArray);
}

// ---------------------------------------------------------------- encoding

void TGeneral_Tree::SetTreeInUnicode(bool value) {
  // Runs before the flag changes, so an override still sees TreeInUnicode() as false; an empty
  // tree has nothing to convert.
  if (!fTreeInUnicode && counter > 0) ConvertItemsToUnicode();
  fTreeInUnicode = value;
}

}  // namespace qs
