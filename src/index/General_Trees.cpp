/*
 * Keeps untyped payload pointers in a binary search tree whose order comes from
 * fCompareFunctOfObject and whose side effects come from four replaceable actions: match, added,
 * in-order and deleting. Insertions go through insert_from, except for the balanced build in
 * AddAscending, and whole-tree visits go through walk, which also fills the arrays that are then
 * sorted and traversed. The tree owns its nodes but not the payloads; releasing those is left to
 * the deleting action. Operations that may run actions hold a TChanging, so Generation() and
 * Busy() show when a table built from the payloads is out of date.
 */
#include "index/General_Trees.h"

#include <exception>
#include <string>
#include <utility>

#include "platform/vx_defs.h"
#include "platform/vx_log.h"

namespace vx {

const std::string& LopsidedDataMessage() {
  static const std::string m = "lopsided data: stack overflow in Tree";
  return m;
}

const std::array<std::u16string, kSeedKeyCount> kSeedKeysUtf16 = {
    u"M_8z", u"F_8z", u"S_8z", u"C_8z", u"U_8z", u"\u00C0_8z", u"}_8z", u"P_8z", u"\u00E0_8z", u"J_8z",
    u"T_8z", u"m_8z", u"f_8z", u"s_8z", u"c_8z", u"u_8z",      u"p_8z", u"j_8z", u"t_8z"};
// Entry i here is the same word as entry i of the UTF-16 table, so a change to one needs the same
// change in the other. The underscore ends the hex escape in "\xC0_8z"; a hex digit placed
// straight after it would be taken into the escape.
const std::array<std::string, kSeedKeyCount> kSeedKeysAnsi = {
    "M_8z", "F_8z", "S_8z", "C_8z", "U_8z", "\xC0_8z", "}_8z", "P_8z", "\xE0_8z", "J_8z",
    "T_8z", "m_8z", "f_8z", "s_8z", "c_8z", "u_8z",    "p_8z", "j_8z", "t_8z"};

namespace {
unsigned g_tree_yield_counter = 0;

// Lets the deleting hook see an item of a tree that is being abandoned or released, where no
// error may stop the freeing of the other nodes: a failure of the hook is written to the log.
void delete_item_of_abandoned_tree(const TDo_Something& hook, anything_ptr item) noexcept {
  try {
    if (hook) hook(item);
  } catch (const std::exception& e) {
    AddToLogFile(std::string("A tree item could not be released: ") + e.what());
  }
}
}  // namespace

void TreeYield() {
  // The mask lets through calls 256, 512, 768 and so on. The counter is shared by all trees, and
  // its wrap to 0 keeps the rhythm because its range is a multiple of 256.
  if ((++g_tree_yield_counter & 255u) == 0) MyYieldProcess();
}

TGeneral_Tree::TGeneral_Tree(TCompare2FunctOfObject ACompfunctOfObject) {
  // Without a comparison everything counts as equal, so such a tree takes one node and reports
  // each later insertion as a match.
  if (ACompfunctOfObject) fCompareFunctOfObject = std::move(ACompfunctOfObject);
  else fCompareFunctOfObject = [](void*, void*) { return 0; };
  // Bound on the object being made, so a subclass's overrides run.
  fDoFoundMatchFunct = [this](anything_ptr& i) { Do_Found_Match(i); };
  fDoInOrderFunct = [this](anything_ptr& i) { Do_In_Order(i); };
  fDoAddedOneFunct = [this](anything_ptr& i) { Do_Added_One(i); };
  fDoDeletingFunct = [this](anything_ptr& i) { Do_Deleting(i); };
}

namespace {
// Frees every node under root, each after `before_free` has seen it; no recursion, so a
// lopsided tree cannot exhaust the stack.
template <typename F>
void free_nodes(anything_ptr root, F before_free) {
  std::vector<anything_ptr> pending;
  if (root) pending.push_back(root);
  while (!pending.empty()) {
    // Both links are read before the node is handed over and freed, as nothing of it can be read
    // afterwards. The nodes go parent first, not in key order.
    anything_ptr n = pending.back();
    pending.pop_back();
    if (n->left) pending.push_back(n->left);
    if (n->right) pending.push_back(n->right);
    before_free(n);
    delete n;
  }
}
}  // namespace

TGeneral_Tree::~TGeneral_Tree() {
  // The subclass part is gone: free the nodes only.
  free_nodes(froot, [](anything_ptr) {});
  froot = nullptr;
}

void TGeneral_Tree::SetTreeInUnicode(bool Value) {
  TChanging changing(*this);

  if (!fTreeInUnicode && counter > 0) ConvertToUnicode();
  fTreeInUnicode = Value;
}

bool TGeneral_Tree::insert_from(anything_ptr start, anything& new_one, anything_ptr* added) {
  // An insertion that ends in a match also changes the generation, since the match action may
  // alter the payload already held.
  TChanging changing(*this);

  // Descends from start to the empty link where the key belongs. On a match the found-match action
  // runs, nothing is allocated, *added becomes nil and the answer is false; otherwise the new node
  // is linked as a leaf.
  TreeYield();
  anything_ptr node = start;
  anything_ptr parent = nullptr;
  while (node) {
    TreeYield();
    parent = node;
    int c = fCompareFunctOfObject(new_one.this_, node->this_);
    if (c == 0) {
      anything_ptr found = node;
      fDoFoundMatchFunct(found);
      if (added) *added = nullptr;
      return false;
    }
    node = c < 0 ? node->left : node->right;
  }
  auto* n = new anything{new_one.this_, new_one.left, new_one.right};
  anything_ptr hook_item = n;
  // The action runs before the node is linked and may replace n->this_, for example with a copy of
  // its own. Any links it sees are the caller's, which is why they are cleared afterwards.
  fDoAddedOneFunct(hook_item);
  n->left = nullptr;
  n->right = nullptr;
  if (!froot) {
    froot = n;
  } else if (parent) {
    // The side is worked out again from the payload as the added-one action left it, so that
    // action must not change how the payload sorts against the rest of the tree.
    if (fCompareFunctOfObject(n->this_, parent->this_) < 0) parent->left = n;
    else parent->right = n;
  }
  ++counter;
  fTreeModified = true;
  if (added) *added = n;
  return true;
}

bool TGeneral_Tree::Add_One(anything& new_one) { return insert_from(froot, new_one, nullptr); }

int TGeneral_Tree::AddAscending(const std::vector<void*>& payloads, bool known_ascending) {
  bool ascending = froot == nullptr;
  // The check demands strictly ascending neighbours, so a single duplicate sends the whole list to
  // Add_One, where the found-match action deals with it. A tree that already has nodes takes that
  // way too, even with known_ascending.
  for (std::size_t i = 1; ascending && !known_ascending && i < payloads.size(); ++i) {
    TreeYield();
    ascending = fCompareFunctOfObject(payloads[i - 1], payloads[i]) < 0;
  }
  if (!ascending) {
    int added = 0;
    for (void* p : payloads) {
      anything one{p, nullptr, nullptr};
      if (Add_One(one)) ++added;
    }
    return added;
  }
  if (payloads.empty()) return 0;
  TChanging changing(*this);
  std::vector<anything_ptr> nodes;
  // Room is reserved first so that push_back cannot fail after the new, which would lose the node.
  nodes.reserve(payloads.size());
  // Nodes are made and shown to the added-one action before any is linked; if something throws
  // here, froot and counter are untouched and the tree stays empty.
  try {
    for (void* p : payloads) {
      TreeYield();
      nodes.push_back(new anything{p, nullptr, nullptr});
      anything_ptr hook_item = nodes.back();
      fDoAddedOneFunct(hook_item);
      nodes.back()->left = nodes.back()->right = nullptr;
    }
  } catch (...) {
    for (anything_ptr n : nodes) delete n;  // not yet in the tree
    throw;
  }
  // Each range's middle node is the parent of its halves' middles.
  struct Range {
    std::size_t lo, hi;  // [lo, hi)
    anything_ptr* link;
  };
  // Ranges wait on a list instead of in recursive calls, each with the address of the link its
  // middle node must fill. With 5 payloads node 2 becomes the root, node 1 heads [0, 2) and node 4
  // heads [3, 5); nodes 0 and 3 become their left children.
  std::vector<Range> todo{{0, nodes.size(), &froot}};
  while (!todo.empty()) {
    Range r = todo.back();
    todo.pop_back();
    // An empty range leaves its link nil, as it was set when the node was made.
    if (r.lo >= r.hi) continue;
    const std::size_t mid = r.lo + (r.hi - r.lo) / 2;
    *r.link = nodes[mid];
    todo.push_back({r.lo, mid, &nodes[mid]->left});
    todo.push_back({mid + 1, r.hi, &nodes[mid]->right});
  }
  counter += int(nodes.size());
  fTreeModified = true;
  return int(nodes.size());
}

bool TGeneral_Tree::Add_One_To_Nearest(anything& new_one) {
  // Starts at the last node WhereIs compared, so inserting a key straight after a failed search
  // for it needs one comparison instead of a full descent. Nothing is checked above that node: a
  // key that belongs elsewhere in the tree would be put out of order.
  return insert_from(nearest_find ? nearest_find : froot, new_one, nullptr);
}

anything_ptr TGeneral_Tree::Add_OnePtr(anything& new_one) {
  anything_ptr added = nullptr;
  insert_from(froot, new_one, &added);
  return added;
}

anything_ptr TGeneral_Tree::WhereIs(anything& new_one) {
  TreeYield();
  anything_ptr node = froot;
  while (node) {
    TreeYield();
    // Remembered at each step, so after a miss this is the would-be parent, and after a hit the
    // match itself, for Add_One_To_Nearest.
    nearest_find = node;
    int c = fCompareFunctOfObject(new_one.this_, node->this_);
    if (c == 0) return node;
    node = c < 0 ? node->left : node->right;
  }
  return nullptr;
}

anything_ptr TGeneral_Tree::WhereIsApproxMatch(anything& new_one) {
  TreeYield();
  anything_ptr node = froot;
  while (node) {
    // ApproxCompare must agree with the tree's order, since its sign chooses the branch. Unlike
    // WhereIs, this leaves nearest_find alone. With the base class's ApproxCompare, which answers
    // 0, the root is returned.
    int c = ApproxCompare(new_one.this_, node->this_);
    if (c == 0) return node;
    node = c < 0 ? node->left : node->right;
  }
  return nullptr;
}

void TGeneral_Tree::walk(const TDo_Something& action) {
  TChanging changing(*this);

  // Cleared before the action runs, so afterwards the flag tells whether the visit itself modified
  // the tree.
  fTreeModified = false;
  if (!froot) return;
  going = 0;
  std::array<anything_ptr, kWalkStackEntries> stack{};
  std::uint16_t depth = 0;
  anything_ptr cur = froot;
  for (;;) {
    TreeYield();
    while (cur) {
      stack[depth++] = cur;
      // The check follows the push, so the 2048th pending node raises the exception. Nodes visited
      // by then have already had their action.
      if (depth >= kWalkStackLimit) throw ELopsidedData(LopsidedDataMessage());
      cur = cur->left;
    }
    if (depth == 0) break;
    anything_ptr node = stack[--depth];
    // The right link is taken before the action runs, so an action that alters the node's own
    // links does not change the route.
    cur = node->right;
    // While the action runs, going is the visited node's position counted from 1;
    // TraverseReordering relies on this.
    ++going;
    TreeYield();
    anything_ptr item = node;
    if (action) action(item);
  }
}

void TGeneral_Tree::Traverse() { walk(fDoInOrderFunct); }

void TGeneral_Tree::Traverse(const TDo_Something& DoInOrder) { walk(DoInOrder); }

void TGeneral_Tree::DeleteAllNodes() {
  TChanging changing(*this);

  // Visits in key order as walk does, but frees each node after its action and counts going down
  // to the number still left. froot and counter are not reset on the normal way out; Clear does
  // that.
  going = counter;
  if (froot) {
    std::array<anything_ptr, kWalkStackEntries> stack{};
    std::uint16_t depth = 0;
    anything_ptr cur = froot;
    for (;;) {
      TreeYield();
      while (cur) {
        stack[depth++] = cur;
        if (depth >= kWalkStackLimit) {
          // Abandon the walk, but leave no dangling links: release what is still pending
          // (the stacked nodes with their right subtrees and the current subtree).
          froot = nullptr;
          std::vector<anything_ptr> rest(stack.begin(), stack.begin() + depth);
          std::vector<anything_ptr> sub;
          // Each stacked node's left side is either already freed or stacked itself, so only the
          // right subtrees and the left subtree of cur remain to be gathered.
          for (int i = 0; i < depth; ++i)
            if (stack[std::size_t(i)]->right) sub.push_back(stack[std::size_t(i)]->right);
          if (cur->left) sub.push_back(cur->left);
          while (!sub.empty()) {
            anything_ptr n = sub.back();
            sub.pop_back();
            rest.push_back(n);
            if (n->left) sub.push_back(n->left);
            if (n->right) sub.push_back(n->right);
          }
          for (anything_ptr n : rest) {
            delete_item_of_abandoned_tree(fDoDeletingFunct, n);
            delete n;
          }
          counter = 0;
          fReorderPtrArray.clear();
          throw ELopsidedData(LopsidedDataMessage());
        }
        cur = cur->left;
      }
      if (depth == 0) break;
      anything_ptr node = stack[--depth];
      cur = node->right;
      --going;
      anything_ptr item = node;
      fDoDeletingFunct(item);
      delete node;
    }
  }
  fReorderPtrArray.clear();
}

void TGeneral_Tree::ReleaseAllNodes() noexcept {
  TChanging changing(*this);

  free_nodes(froot, [this](anything_ptr n) { delete_item_of_abandoned_tree(fDoDeletingFunct, n); });
  froot = nullptr;
  counter = 0;
}

void TGeneral_Tree::Clear() {
  TChanging changing(*this);

  fTreeModified = true;
  try {
    DeleteAllNodes();
  } catch (...) {
    // After a failure the tree is still left empty, so no later call can follow links to freed
    // nodes.
    fBuiltPtrArray.clear();
    counter = 0;
    froot = nullptr;
    throw;
  }
  fBuiltPtrArray.clear();
  counter = 0;
  froot = nullptr;
}

int TGeneral_Tree::BuildPtrArray(TFilterItOut FilterOutCriterion, TDo_Something DoInOrderAfterwards) {
  TChanging changing(*this);

  built_len = 0;
  // Sized by counter to avoid regrowth and cut to built_len at the end, as filtered nodes and
  // seeds take no slot.
  fBuiltPtrArray.assign(std::size_t(counter), nullptr);
  fFilterItOut = std::move(FilterOutCriterion);
  walk([this](anything_ptr& item) {
    // The filter is asked before IsASeed, so it sees the seeds as well. It stays installed in
    // fFilterItOut after the call.
    if (fFilterItOut && fFilterItOut(item)) return;
    if (IsASeed(item->this_)) return;
    if (built_len >= int(fBuiltPtrArray.size())) fBuiltPtrArray.resize(std::size_t(built_len) + 1);
    fBuiltPtrArray[std::size_t(built_len++)] = item->this_;
  });
  fBuiltPtrArray.resize(std::size_t(built_len));
  if (DoInOrderAfterwards) {
    // Replaces the tree's own in-order action for good: a later Traverse() without an argument
    // runs this one.
    fDoInOrderFunct = std::move(DoInOrderAfterwards);
    TraverseArray(fBuiltPtrArray);
  }
  return built_len;
}

void TGeneral_Tree::quick_sort(TTreeArrayOfPointer& a, int L, int R, const TCompare2FunctOfObject& cmp) {
  int i = L, j = R;
  // L and R are both inclusive. The pivot is held as a pointer value, so swaps cannot change it.
  // The scans have no bounds check and stop only because cmp is consistent; a comparison that
  // contradicts itself could run them off the array. Equal payloads may change their relative
  // order.
  void* pivot = a[std::size_t((L + R) / 2)];
  while (i <= j) {
    while (cmp(a[std::size_t(i)], pivot) < 0) ++i;
    while (cmp(pivot, a[std::size_t(j)]) < 0) --j;
    if (i <= j) {
      std::swap(a[std::size_t(i)], a[std::size_t(j)]);
      ++i;
      --j;
    }
  }
  if (L < j) quick_sort(a, L, j, cmp);
  if (i < R) quick_sort(a, i, R, cmp);
}

void TGeneral_Tree::SortBuiltArray() {
  if (fBuiltPtrArray.size() > 1) quick_sort(fBuiltPtrArray, 0, int(fBuiltPtrArray.size()) - 1, fCompareFunctOfObject);
}

void TGeneral_Tree::SortBuiltArray(TCompare2FunctOfObject NewCompare) {
  // The new comparison becomes the tree's own while the nodes keep their old places, so searches
  // and insertions need the former one set back first.
  fCompareFunctOfObject = std::move(NewCompare);
  SortBuiltArray();
}

void TGeneral_Tree::TraverseArray(const TTreeArrayOfPointer& arr) {
  TChanging changing(*this);

  going = 0;
  for (void* p : arr) {
    ++going;
    if (!p) continue;
    // The action gets a temporary node without links; setting item->this_ to nil changes neither
    // the array nor the tree. Nil entries are skipped but still counted in going.
    anything tmp{p, nullptr, nullptr};
    anything_ptr item = &tmp;
    fDoInOrderFunct(item);
  }
}

void TGeneral_Tree::TraverseArray(Tarray_of_anything_ptr& arr) {
  TChanging changing(*this);

  going = 0;
  for (anything_ptr& p : arr) {
    ++going;
    // Here the action gets the array's own slot by reference and can replace the pointer in it.
    if (p) fDoInOrderFunct(p);
  }
}

void TGeneral_Tree::TraverseReordering(TCompare2FunctOfObject NewCompare, TDo_Something NewDoInOrder) {
  TChanging changing(*this);

  fReorderPtrArray.assign(std::size_t(counter), nullptr);
  // Can be installed before the walk because walk follows links and makes no comparisons. It and
  // the new in-order action both stay in force afterwards.
  fCompareFunctOfObject = std::move(NewCompare);
  walk([this](anything_ptr& item) {
    if (item->this_ && going - 1 < int(fReorderPtrArray.size())) {
      fReorderPtrArray[std::size_t(going - 1)] = item->this_;
      current.this_ = item->this_;
    }
  });
  if (fReorderPtrArray.size() > 1) quick_sort(fReorderPtrArray, 0, counter - 1, fCompareFunctOfObject);
  fDoInOrderFunct = std::move(NewDoInOrder);
  TraverseArray(fReorderPtrArray);
}

void TGeneral_Tree::CopyFrom(TGeneral_Tree& Another, TDo_Something AnothersDoInOrder, bool ClearSelf,
                             bool ClearAnother) {
  TChanging changing(*this);
  TChanging changing_other(Another);

  if (ClearSelf) Clear();
  Another.fDoInOrderFunct = std::move(AnothersDoInOrder);
  // Nothing is copied here directly: the action given for the other tree has to insert into this
  // one. It stays that tree's in-order action.
  Another.Traverse();
  // This runs the other tree's deleting action on its payloads, so payloads handed over by pointer
  // need an action there that does not release them.
  if (ClearAnother) Another.Clear();
}

}  // namespace vx
