#pragma once
// The Objective-C runtime's C API and the few C types of Apple's frameworks that the Cocoa
// backend uses. On a Mac these come from the SDK. Elsewhere the same declarations are
// written out here, exactly as the SDK has them, so that any compiler can check the
// backend; nothing built from them is ever linked on such a machine.

#if defined(__APPLE__)

#include <Block.h>
#include <CoreGraphics/CoreGraphics.h>
#include <Security/SecCode.h>
#include <dispatch/dispatch.h>
#include <objc/message.h>
#include <objc/runtime.h>

#else

#include <cstddef>
#include <cstdint>

extern "C" {

typedef struct objc_class* Class;
typedef struct objc_object* id;
typedef struct objc_selector* SEL;
typedef struct objc_ivar* Ivar;
typedef struct objc_object Protocol;
typedef void (*IMP)(void);
#if defined(__x86_64__)
typedef signed char BOOL;
#else
typedef bool BOOL;
#endif
#define YES ((BOOL)1)
#define NO ((BOOL)0)

Class objc_getClass(const char* name);
Protocol* objc_getProtocol(const char* name);
SEL sel_registerName(const char* name);
Class objc_allocateClassPair(Class superclass, const char* name, size_t extra_bytes);
void objc_registerClassPair(Class cls);
BOOL class_addMethod(Class cls, SEL name, IMP imp, const char* types);
BOOL class_addIvar(Class cls, const char* name, size_t size, uint8_t alignment, const char* types);
BOOL class_addProtocol(Class cls, Protocol* protocol);
Class object_getClass(id object);
Ivar class_getInstanceVariable(Class cls, const char* name);
ptrdiff_t ivar_getOffset(Ivar ivar);
// Called only through typed function pointers.
void objc_msgSend(void);
#if defined(__x86_64__)
void objc_msgSend_stret(void);
#endif

typedef double CGFloat;
struct CGPoint {
  CGFloat x;
  CGFloat y;
};
struct CGSize {
  CGFloat width;
  CGFloat height;
};
struct CGRect {
  CGPoint origin;
  CGSize size;
};
typedef struct CGPoint CGPoint;
typedef struct CGSize CGSize;
typedef struct CGRect CGRect;

// The blocks runtime (libSystem).
void* _Block_copy(const void* block);
void _Block_release(const void* block);
extern void* _NSConcreteStackBlock[32];

struct dispatch_queue_s;
typedef struct dispatch_queue_s* dispatch_queue_t;
typedef void (*dispatch_function_t)(void*);
extern struct dispatch_queue_s _dispatch_main_q;
#define dispatch_get_main_queue() (&_dispatch_main_q)
void dispatch_async_f(dispatch_queue_t queue, void* context, dispatch_function_t work);
typedef uint64_t dispatch_time_t;
#define DISPATCH_TIME_NOW (0ull)
dispatch_time_t dispatch_time(dispatch_time_t when, int64_t delta);
void dispatch_after_f(dispatch_time_t when, dispatch_queue_t queue, void* context, dispatch_function_t work);

// Code signing (Security) and the Core Foundation release its objects need.
typedef int32_t OSStatus;
typedef uint32_t SecCSFlags;
typedef struct __SecCode* SecCodeRef;
typedef struct __SecRequirement* SecRequirementRef;
typedef const void* CFTypeRef;
OSStatus SecCodeCopySelf(SecCSFlags flags, SecCodeRef* self);
OSStatus SecCodeCheckValidity(SecCodeRef code, SecCSFlags flags, SecRequirementRef requirement);
void CFRelease(CFTypeRef object);
}

#endif

// Foundation's integer types and geometry, as AppKit declares them for 64-bit code.
typedef long NSInteger;
typedef unsigned long NSUInteger;
typedef CGPoint NSPoint;
typedef CGSize NSSize;
typedef CGRect NSRect;

// NSOperatingSystemVersion, which Foundation declares in an Objective-C header.
struct OperatingSystemVersion {
  NSInteger major;
  NSInteger minor;
  NSInteger patch;
};
