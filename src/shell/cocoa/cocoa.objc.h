#pragma once
// Typed messaging over the Objective-C runtime, ownership of Objective-C objects, and the
// classes the backend defines at run time (delegates, targets). Internal to the backend.

#include <cstddef>
#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>

#include "shell/cocoa/objc_runtime.h"

namespace corvane::shell::cocoa {

inline id class_object(const char* name) { return reinterpret_cast<id>(objc_getClass(name)); }

// A selector name as a template argument, so that each name is registered once.
template <size_t N>
struct SelectorName {
  char text[N];
  constexpr SelectorName(const char (&name)[N]) {
    for (size_t i = 0; i < N; ++i) text[i] = name[i];
  }
};

// "setTitle:"_sel: the selector, looked up with the runtime the first time the name is
// used and kept from then on.
template <SelectorName name>
SEL operator""_sel() {
  static const SEL cached = sel_registerName(name.text);
  return cached;
}

// Sends `name` with the given arguments; R is the method's return type.
template <typename R = id, typename... Args>
R msg(id receiver, SEL name, Args... args) {
  return reinterpret_cast<R (*)(id, SEL, Args...)>(objc_msgSend)(receiver, name, args...);
}

// For methods returning a structure too large for registers (NSRect on x86-64).
template <typename R, typename... Args>
R msg_stret(id receiver, SEL name, Args... args) {
#if defined(__x86_64__)
  return reinterpret_cast<R (*)(id, SEL, Args...)>(objc_msgSend_stret)(receiver, name, args...);
#else
  return msg<R>(receiver, name, args...);
#endif
}

inline bool responds_to(id object, SEL name) {
  return object != nullptr && msg<BOOL>(object, "respondsToSelector:"_sel, name) != NO;
}

// One owned reference of an Objective-C object.
class Retained {
 public:
  Retained() = default;
  // Takes over a reference the caller owns (from alloc/init, new, copy).
  static Retained adopt(id object) { return Retained(object); }
  // Adds a reference of its own.
  static Retained retain(id object) {
    return Retained(object != nullptr ? msg(object, "retain"_sel) : nullptr);
  }
  ~Retained() { reset(); }
  Retained(Retained&& other) noexcept : object_(other.release()) {}
  Retained& operator=(Retained&& other) noexcept {
    if (this != &other) {
      reset();
      object_ = other.release();
    }
    return *this;
  }
  Retained(const Retained&) = delete;
  Retained& operator=(const Retained&) = delete;

  id get() const { return object_; }
  explicit operator bool() const { return object_ != nullptr; }
  id release() {
    id object = object_;
    object_ = nullptr;
    return object;
  }
  void reset() {
    if (object_ != nullptr) msg<void>(object_, "release"_sel);
    object_ = nullptr;
  }

 private:
  explicit Retained(id object) : object_(object) {}
  id object_ = nullptr;
};

// Objects autoreleased while it lives are released when it ends. Every entry from the
// event loop into our code outside AppKit's own pools (startup, queued tasks) holds one.
class AutoreleasePool {
 public:
  AutoreleasePool();
  ~AutoreleasePool();
  AutoreleasePool(const AutoreleasePool&) = delete;
  AutoreleasePool& operator=(const AutoreleasePool&) = delete;

 private:
  id pool_;
};

template <typename F>
IMP method_imp(F function) {
  return reinterpret_cast<IMP>(function);
}

struct MethodDefinition {
  SEL name;
  IMP imp;
  const char* types;  // the runtime's type encoding
};

// Defines (once per process) a class of ours with the given methods, conforming to the
// named protocols, with one pointer-sized slot for the C++ object it speaks for.
Class define_class(const char* name, const char* superclass, std::initializer_list<const char*> protocols,
                   std::initializer_list<MethodDefinition> methods);

// A new instance of one of our classes, speaking for `owner`.
Retained make_instance(Class cls, void* owner);
void set_owner(id object, void* owner);
void* owner_of(id object);

template <typename T>
T* owner(id object) {
  return static_cast<T*>(owner_of(object));
}

// Call a block the framework handed to a callback (the decision and completion handlers
// of WebKit's delegates), following the blocks ABI: the block starts with its isa, flags,
// a reserved word and its invoke function, which takes the block and then the arguments.
void call_block(id block);
void call_block_with_bool(id block, bool value);
void call_block_with_integer(id block, NSInteger value);
void call_block_with_object(id block, id value);

// A block taking one NSInteger (the completion handler of a sheet or a panel) that runs
// `function`. The framework may keep it as long as it likes; copies share `function`.
Retained make_block_with_integer(std::function<void(NSInteger)> function);
// The same for a block taking one object (a monitor's update handler).
Retained make_block_with_object(std::function<void(id)> function);
// The same for a block taking a BOOL and an object (a completion handler with an error).
Retained make_block_with_bool_object(std::function<void(BOOL, id)> function);
// A block taking one object and returning one (an event monitor's handler, which returns the
// event to pass it on or nil to swallow it).
Retained make_block_returning_object(std::function<id(id)> function);

}  // namespace corvane::shell::cocoa
