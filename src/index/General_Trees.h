// The generic unbalanced binary search tree on which every tree of the word index and of the
// braidlet engine is built. Nodes carry an untyped payload pointer; the order is a compare
// method given at creation; overridable actions run when a key is found again, when a node is
// added, when a node is visited in order and when a node is deleted.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace vx {

// One node: the payload and two links (nil when absent).
struct anything {
  void* this_ = nullptr;
  anything* left = nullptr;
  anything* right = nullptr;
};
using anything_ptr = anything*;

// (a, b) -> negative when a sorts before b, zero when equal, positive after.
using TCompare2FunctOfObject = std::function<int(void* a, void* b)>;
// An action on a node; it may set item->this_ to nil (the deleting actions do).
using TDo_Something = std::function<void(anything_ptr& item)>;
// True leaves the node out of a built array.
using TFilterItOut = std::function<bool(anything_ptr& item)>;
using TProcedureOfObject = std::function<void()>;
using TTreeArrayOfPointer = std::vector<void*>;
using Tarray_of_anything_ptr = std::vector<anything_ptr>;

// Raised when a walk meets more pending nodes than its stack holds.
class ELopsidedData : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The message of that exception.
const std::string& LopsidedDataMessage();

// The seed keys that word-keyed trees insert first, in this order, so that an alphabetical
// stream of words does not make the tree a chain. Both tables hold the same words: the UTF-16
// one, and the ANSI one in the Windows-1252 single-byte form.
inline constexpr int kSeedKeyCount = 19;
extern const std::array<std::u16string, kSeedKeyCount> kSeedKeysUtf16;
extern const std::array<std::string, kSeedKeyCount> kSeedKeysAnsi;

// Calls the shared yield procedure once every few hundred calls: the tree operations yield at
// every step, and a step costs far less than a clock read.
void TreeYield();

class TGeneral_Tree {
 public:
  // Deepest walk stack: 2049 entries, of which at most 2047 can be pending.
  static constexpr int kWalkStackEntries = 2049;
  static constexpr int kWalkStackLimit = 2048;

  explicit TGeneral_Tree(TCompare2FunctOfObject ACompfunctOfObject = {});
  // Frees the nodes without calling the deleting action: a subclass whose payloads need
  // releasing calls ReleaseAllNodes() from its own destructor.
  virtual ~TGeneral_Tree();
  TGeneral_Tree(const TGeneral_Tree&) = delete;
  TGeneral_Tree& operator=(const TGeneral_Tree&) = delete;

  // Virtual operations, in slot order.
  virtual void ConvertToUnicode() {}
  virtual void SetTreeInUnicode(bool Value);
  virtual int ApproxCompare(void* a, void* b) { return 0; }
  virtual bool IsASeed(void* a) { return false; }
  virtual void Do_Found_Match(anything_ptr& item) {}
  virtual void Do_Added_One(anything_ptr& item) {}
  virtual void Do_In_Order(anything_ptr& item) {}
  virtual void Do_Deleting(anything_ptr& item) {}
  virtual void Seed_Tree() {}

  bool Add_One(anything& new_one);
  bool Add_One_To_Nearest(anything& new_one);
  anything_ptr Add_OnePtr(anything& new_one);
  // Adds payloads given in strictly ascending order of the comparison: into an empty tree as
  // a balanced tree, with no comparisons beyond the check of the order (the added-one action
  // runs for each, as for an insertion); otherwise one by one, as Add_One adds them. Answers
  // how many were added. With known_ascending the caller has established the order under the
  // tree's comparison by other means, and the check is left out.
  int AddAscending(const std::vector<void*>& payloads, bool known_ascending = false);
  anything_ptr WhereIs(anything& new_one);
  anything_ptr WhereIsApproxMatch(anything& new_one);

  void Traverse();
  void Traverse(const TDo_Something& DoInOrder);
  int BuildPtrArray(TFilterItOut FilterOutCriterion = {}, TDo_Something DoInOrderAfterwards = {});
  void SortBuiltArray();
  void SortBuiltArray(TCompare2FunctOfObject NewCompare);
  void TraverseArray(const TTreeArrayOfPointer& arr);
  void TraverseArray(Tarray_of_anything_ptr& arr);
  void TraverseReordering(TCompare2FunctOfObject NewCompare, TDo_Something NewDoInOrder);
  void CopyFrom(TGeneral_Tree& Another, TDo_Something AnothersDoInOrder, bool ClearSelf, bool ClearAnother);
  // Deletes every node (deleting action first) and empties the tree.
  void Clear();
  // An action that does nothing; installed as the deleting action when the payloads belong
  // to another structure.
  void Do_Nowt(anything_ptr& item) {}
  TDo_Something NowtAction() {
    return [](anything_ptr&) {};
  }

  // Properties.
  anything_ptr Root() const { return froot; }
  const TTreeArrayOfPointer& BuiltArray() const { return fBuiltPtrArray; }
  TCompare2FunctOfObject& CompareFunctionOfObject() { return fCompareFunctOfObject; }
  void SetCompareFunctionOfObject(TCompare2FunctOfObject f) { fCompareFunctOfObject = std::move(f); }
  TDo_Something& DoFoundMatchFunction() { return fDoFoundMatchFunct; }
  TDo_Something& DoInOrderFunction() { return fDoInOrderFunct; }
  TDo_Something& DoAddedOneFunction() { return fDoAddedOneFunct; }
  TDo_Something& DoDeletingFunction() { return fDoDeletingFunct; }
  TFilterItOut& FilteredOut() { return fFilterItOut; }
  bool TreeModified() const { return fTreeModified; }
  void SetTreeModified(bool v) { fTreeModified = v; }
  // Changes whenever an operation that may add, remove or change nodes or payloads begins or
  // ends (insertions, walks with actions, deletions); a look-up table built from the payloads
  // holds while it stays the same and no such operation is running (Busy() false).
  std::uint64_t Generation() const { return fGeneration; }
  bool Busy() const { return fBusy > 0; }
  bool TreeInUnicode() const { return fTreeInUnicode; }

  // Public fields.
  TProcedureOfObject general_seedfunct;
  anything_ptr nearest_find = nullptr;
  int counter = 0;
  int going = 0;
  anything current{};

 protected:
  // Runs the deleting action on every node and frees them, with no depth limit and no
  // exception; for destructors of subclasses whose actions release payloads.
  void ReleaseAllNodes() noexcept;
  void DeleteAllNodes();
  bool insert_from(anything_ptr start, anything& new_one, anything_ptr* added);
  void walk(const TDo_Something& action);
  void quick_sort(TTreeArrayOfPointer& a, int L, int R, const TCompare2FunctOfObject& cmp);

  TTreeArrayOfPointer fBuiltPtrArray;
  TTreeArrayOfPointer fReorderPtrArray;
  bool fTreeInUnicode = false;
  int built_len = 0;
  bool fTreeModified = false;
  TFilterItOut fFilterItOut;
  TDo_Something fDoFoundMatchFunct, fDoInOrderFunct, fDoAddedOneFunct, fDoDeletingFunct;
  TCompare2FunctOfObject fCompareFunctOfObject;
  anything_ptr froot = nullptr;
  std::uint64_t fGeneration = 0;
  int fBusy = 0;
  // Marks one changing operation, from its start to its end (also when it throws).
  struct TChanging {
    explicit TChanging(TGeneral_Tree& t) : tree(t) {
      ++tree.fGeneration;
      ++tree.fBusy;
    }
    ~TChanging() {
      --tree.fBusy;
      ++tree.fGeneration;
    }
    TChanging(const TChanging&) = delete;
    TChanging& operator=(const TChanging&) = delete;
    TGeneral_Tree& tree;
  };
  bool already_converted_to_Unicode = false;
};

}  // namespace vx
