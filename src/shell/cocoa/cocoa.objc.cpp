/*
 * Builds at run time the Objective-C pieces that C++ cannot declare: classes whose instances point
 * back to a C++ object, blocks that run a std::function, and autorelease pools. A class comes from
 * define_class, an instance from make_instance, and a method implementation finds its C++ object
 * again through owner_of. Blocks go both ways: the call_block functions invoke one received from a
 * framework, while the make_block functions wrap a function in state that copies share by
 * reference count. Field order in the block structures is fixed by the blocks ABI.
 */
#include "shell/cocoa/cocoa.objc.h"

#include <atomic>

namespace corvane::shell::cocoa {

namespace {

constexpr const char* kOwnerSlot = "corvaneOwner";

// Finds the slot by name in the object's class or a superclass, so instances of a subclass work
// too. Null when the class has no slot. The offset counts bytes, hence the char pointer.
void** owner_slot(id object) {
  Ivar ivar = class_getInstanceVariable(object_getClass(object), kOwnerSlot);
  if (ivar == nullptr) return nullptr;
  return reinterpret_cast<void**>(reinterpret_cast<char*>(object) + ivar_getOffset(ivar));
}

// Only the leading fields, common to all blocks; what follows differs from block to block and is
// not touched.
struct BlockLayout {
  void* isa;
  int flags;
  int reserved;
  void (*invoke)(void);
};

// Args must be exactly the types the block takes, since the cast is unchecked; this is why
// call_block_with_bool converts to BOOL first. A null block is ignored.
template <typename... Args>
void invoke_block(id block, Args... args) {
  if (block == nullptr) return;
  auto* layout = reinterpret_cast<BlockLayout*>(block);
  reinterpret_cast<void (*)(void*, Args...)>(layout->invoke)(layout, args...);
}

// A block of ours taking the given arguments and returning R, laid out as a compiler lays out a block that
// captures one object with copy and dispose helpers. The runtime copies it to the heap with
// memmove and then calls `copy`; `dispose` runs when the last copy goes.
constexpr int kBlockHasCopyDispose = 1 << 25;
// Tells the runtime that the descriptor holds a type encoding after the two helpers.
constexpr int kBlockHasSignature = 1 << 30;

template <typename Return, typename... Args>
struct FunctionBlock {
  // Shared by the copies of a block. The count is atomic because blocks may be copied and released
  // on different threads; calls to the function itself are not serialized.
  struct State {
    std::function<Return(Args...)> function;
    std::atomic<int> references{1};
  };

  // Blocks keep a bare pointer to their descriptor, so it must outlive them; the ones used here
  // are namespace-scope constants.
  struct Descriptor {
    unsigned long reserved;
    unsigned long size;
    void (*copy)(FunctionBlock* destination, const FunctionBlock* source);
    void (*dispose)(const FunctionBlock* block);
    const char* signature;
  };

  void* isa;
  int flags;
  int reserved;
  Return (*invoke)(FunctionBlock* block, Args... values);
  const Descriptor* descriptor;
  State* state;

  static void release_state(State* state) {
    // fetch_sub returns the count before the subtraction, so 1 means this was the last reference.
    if (state->references.fetch_sub(1) == 1) delete state;
  }
  static Return run(FunctionBlock* block, Args... values) { return block->state->function(values...); }
  // The state pointer has already been moved across with the other bytes; only the count is left
  // to raise.
  static void copy(FunctionBlock* destination, const FunctionBlock*) { destination->state->references++; }
  static void dispose(const FunctionBlock* block) { release_state(block->state); }

  // `descriptor` carries the block's type encoding.
  static Retained make(std::function<Return(Args...)> function, const Descriptor& descriptor) {
    // The count goes from 1 to 2 when _Block_copy calls the copy helper, and back to 1 at
    // release_state, leaving the heap block as sole holder. Its dispose then deletes the state.
    auto* state = new State{std::move(function)};
    FunctionBlock on_stack{
        _NSConcreteStackBlock, kBlockHasCopyDispose | kBlockHasSignature, 0, run, &descriptor, state};
    // The heap copy takes its own reference to the state; the one on the stack ends here.
    Retained block = Retained::adopt(static_cast<id>(_Block_copy(&on_stack)));
    release_state(state);
    return block;
  }
};

using IntegerBlock = FunctionBlock<void, NSInteger>;
using ObjectBlock = FunctionBlock<void, id>;
using BoolObjectBlock = FunctionBlock<void, BOOL, id>;
using FilterBlock = FunctionBlock<id, id>;

// The encoding reads: returns void, 16 bytes of arguments, the block at offset 0, a 64-bit integer
// at 8.
const IntegerBlock::Descriptor kIntegerBlockDescriptor{0, sizeof(IntegerBlock), IntegerBlock::copy,
                                                       IntegerBlock::dispose, "v16@?0q8"};
const ObjectBlock::Descriptor kObjectBlockDescriptor{0, sizeof(ObjectBlock), ObjectBlock::copy,
                                                     ObjectBlock::dispose, "v16@?0@8"};
#if defined(__x86_64__)
// BOOL is a signed char on x86-64 and a real bool in the other case, so only its letter differs.
// It takes 4 bytes at offset 8, which puts the object at 12 and the total at 20.
constexpr const char* kBoolObjectSignature = "v20@?0c8@12";
#else
constexpr const char* kBoolObjectSignature = "v20@?0B8@12";
#endif
const BoolObjectBlock::Descriptor kBoolObjectBlockDescriptor{
    0, sizeof(BoolObjectBlock), BoolObjectBlock::copy, BoolObjectBlock::dispose, kBoolObjectSignature};
const FilterBlock::Descriptor kFilterBlockDescriptor{0, sizeof(FilterBlock), FilterBlock::copy,
                                                     FilterBlock::dispose, "@16@?0@8"};

}  // namespace

void call_block(id block) { invoke_block(block); }

void call_block_with_bool(id block, bool value) { invoke_block(block, value ? YES : NO); }

void call_block_with_integer(id block, NSInteger value) { invoke_block(block, value); }

void call_block_with_object(id block, id value) { invoke_block(block, value); }

Retained make_block_with_integer(std::function<void(NSInteger)> function) {
  return IntegerBlock::make(std::move(function), kIntegerBlockDescriptor);
}

Retained make_block_with_object(std::function<void(id)> function) {
  return ObjectBlock::make(std::move(function), kObjectBlockDescriptor);
}

Retained make_block_with_bool_object(std::function<void(BOOL, id)> function) {
  return BoolObjectBlock::make(std::move(function), kBoolObjectBlockDescriptor);
}

Retained make_block_returning_object(std::function<id(id)> function) {
  return FilterBlock::make(std::move(function), kFilterBlockDescriptor);
}

AutoreleasePool::AutoreleasePool()
    : pool_(msg(msg(class_object("NSAutoreleasePool"), "alloc"_sel), "init"_sel)) {}

// Draining also releases the pool itself, so no separate release follows.
AutoreleasePool::~AutoreleasePool() { msg<void>(pool_, "drain"_sel); }

Class define_class(const char* name, const char* superclass, std::initializer_list<const char*> protocols,
                   std::initializer_list<MethodDefinition> methods) {
  // A name already registered wins, and the given methods are then ignored; each name must stand
  // for one set of methods.
  if (Class existing = objc_getClass(name)) return existing;
  Class cls = objc_allocateClassPair(objc_getClass(superclass), name, 0);
  // The alignment is passed as a power of two: 3 means 8 bytes. Instance variables can be added
  // only before the class is registered.
  class_addIvar(cls, kOwnerSlot, sizeof(void*), alignof(void*) == 8 ? 3 : 2, "^v");
  for (const char* protocol_name : protocols) {
    // Delegates are asked with respondsToSelector:; the protocol, where the framework
    // has one loaded, is declared as well.
    if (Protocol* protocol = objc_getProtocol(protocol_name)) class_addProtocol(cls, protocol);
  }
  for (const MethodDefinition& method : methods) class_addMethod(cls, method.name, method.imp, method.types);
  objc_registerClassPair(cls);
  return cls;
}

// The owner is set after init, so a method that init itself calls finds a null owner.
Retained make_instance(Class cls, void* owner) {
  Retained object = Retained::adopt(msg(msg(reinterpret_cast<id>(cls), "alloc"_sel), "init"_sel));
  set_owner(object.get(), owner);
  return object;
}

// Stores a plain pointer without ownership. Passing null detaches the object, and later callbacks
// get null from owner_of.
void set_owner(id object, void* owner) {
  if (void** slot = owner_slot(object)) *slot = owner;
}

// Null for a nil object, for one whose class has no slot and for one with no owner set, so callers
// test the result.
void* owner_of(id object) {
  if (object == nullptr) return nullptr;
  void** slot = owner_slot(object);
  return slot != nullptr ? *slot : nullptr;
}

}  // namespace corvane::shell::cocoa
