#include "shell/cocoa/cocoa.objc.h"

namespace corvane::shell::cocoa {

namespace {

constexpr const char* kOwnerSlot = "corvaneOwner";

void** owner_slot(id object) {
  Ivar ivar = class_getInstanceVariable(object_getClass(object), kOwnerSlot);
  if (ivar == nullptr) return nullptr;
  return reinterpret_cast<void**>(reinterpret_cast<char*>(object) + ivar_getOffset(ivar));
}

struct BlockLayout {
  void* isa;
  int flags;
  int reserved;
  void (*invoke)(void);
};

}  // namespace

void call_block_with_integer(id block, NSInteger value) {
  if (block == nullptr) return;
  auto* layout = reinterpret_cast<BlockLayout*>(block);
  reinterpret_cast<void (*)(void*, NSInteger)>(layout->invoke)(layout, value);
}

AutoreleasePool::AutoreleasePool() : pool_(msg(msg(class_object("NSAutoreleasePool"), "alloc"), "init")) {}

AutoreleasePool::~AutoreleasePool() { msg<void>(pool_, "drain"); }

Class define_class(const char* name, const char* superclass, std::initializer_list<const char*> protocols,
                   std::initializer_list<MethodDefinition> methods) {
  if (Class existing = objc_getClass(name)) return existing;
  Class cls = objc_allocateClassPair(objc_getClass(superclass), name, 0);
  class_addIvar(cls, kOwnerSlot, sizeof(void*), alignof(void*) == 8 ? 3 : 2, "^v");
  for (const char* protocol_name : protocols) {
    // Delegates are asked with respondsToSelector:; the protocol, where the framework
    // has one loaded, is declared as well.
    if (Protocol* protocol = objc_getProtocol(protocol_name)) class_addProtocol(cls, protocol);
  }
  for (const MethodDefinition& method : methods)
    class_addMethod(cls, selector(method.name), method.imp, method.types);
  objc_registerClassPair(cls);
  return cls;
}

Retained make_instance(Class cls, void* owner) {
  Retained object = Retained::adopt(msg(msg(reinterpret_cast<id>(cls), "alloc"), "init"));
  set_owner(object.get(), owner);
  return object;
}

void set_owner(id object, void* owner) {
  if (void** slot = owner_slot(object)) *slot = owner;
}

void* owner_of(id object) {
  if (object == nullptr) return nullptr;
  void** slot = owner_slot(object);
  return slot != nullptr ? *slot : nullptr;
}

}  // namespace corvane::shell::cocoa
