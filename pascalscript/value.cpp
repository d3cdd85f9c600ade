#include "pascalscript/value.h"

#include <memory>

#include "pascalscript/types.h"
#include "tools/text_functions.h"
#include "tools/utf8.h"

namespace quarvel::pascalscript {

namespace {

// String objects this thread let go of, kept with their text's buffer for its next strings: a script
// run on every record then allocates nothing for the texts it reads or builds. The list itself is
// trivially destructible, so it stays usable while the thread's other objects are destroyed; once
// its objects are freed at thread exit it keeps no more.
struct SpareStrings {
  static constexpr std::size_t kCapacity = 32;
  static constexpr std::size_t kMaxKeptBytes = 256;  // a longer buffer goes back to the allocator
  StringObject* objects[kCapacity];
  std::size_t count = 0;
  bool registered = false;  // the thread-exit release below is armed
  bool closed = false;      // the thread is ending: nothing more is kept
};
thread_local SpareStrings spareStrings;

struct SpareStringsRelease {
  bool armed = false;
  ~SpareStringsRelease() {
    for (std::size_t k = 0; k < spareStrings.count; ++k) delete spareStrings.objects[k];
    spareStrings.count = 0;
    spareStrings.closed = true;
  }
};
thread_local SpareStringsRelease spareStringsRelease;

bool KeepSpare(StringObject* object) {
  SpareStrings& spares = spareStrings;
  if (spares.closed || spares.count == SpareStrings::kCapacity ||
      object->text.capacity() > SpareStrings::kMaxKeptBytes) {
    return false;
  }
  if (!spares.registered) {
    spareStringsRelease.armed = true;
    spares.registered = true;
  }
  object->text.clear();
  spares.objects[spares.count++] = object;
  return true;
}

// A string object holding one reference and no counted length: a spare one when there is one.
StringObject* NewStringObject() {
  SpareStrings& spares = spareStrings;
  if (spares.count == 0) {
    auto* object = new StringObject();
    object->isString = true;
    return object;
  }
  StringObject* object = spares.objects[--spares.count];
  object->refs = 1;
  object->isConstant = false;
  object->length = -1;
  return object;
}

}  // namespace

void Value::Destroy(HeapObject* object) {
  if (object->isString) {
    if (!KeepSpare(static_cast<StringObject*>(object))) delete static_cast<StringObject*>(object);
  } else {
    delete static_cast<ArrayObject*>(object);
  }
}

std::int64_t LengthOf(const Value& v) {
  if (v.kind != ValueKind::String || v.obj == nullptr) return 0;
  auto* s = static_cast<StringObject*>(v.obj);
  if (s->length < 0) s->length = tools::CharCount(s->text);
  return s->length;
}

namespace {

// A string value: no object for the empty string, else a new (or spare) object whose text `fill`
// writes.
template <typename Fill>
Value StringValue(bool empty, Fill&& fill) {
  Value v;
  if (empty) {
    v.SetObject(ValueKind::String, nullptr);
    return v;
  }
  StringObject* object = NewStringObject();
  v.SetObject(ValueKind::String, object);  // held first, so a failed fill frees it
  fill(object->text);
  return v;
}

}  // namespace

Value MakeString(std::string text) {
  return StringValue(text.empty(), [&](std::string& into) { into = std::move(text); });
}

Value CopyString(std::string_view text) {
  return StringValue(text.empty(), [&](std::string& into) { tools::AssignText(into, text); });
}

StringObject* UniqueString(Value& v) {
  if (v.obj == nullptr) return nullptr;
  auto* s = static_cast<StringObject*>(v.obj);
  if (s->refs == 1) return s;
  Value copy = CopyString(s->text);
  static_cast<StringObject*>(copy.obj)->length = s->length;
  v = std::move(copy);
  return static_cast<StringObject*>(v.obj);
}

void AssignString(Value& target, std::string_view text) {
  HeapObject* held = target.kind == ValueKind::String ? target.obj : nullptr;
  if (text.empty()) {
    target.SetObject(ValueKind::String, nullptr);
  } else if (held != nullptr && held->refs == 1 && !held->isConstant) {
    auto* s = static_cast<StringObject*>(held);
    tools::AssignText(s->text, text);
    s->length = -1;
  } else {
    // Any string `target` held is still held elsewhere, so `text` outlives the change of object.
    StringObject* object = NewStringObject();
    target.SetObject(ValueKind::String, object);  // held first, so a failed copy frees it
    tools::AssignText(object->text, text);
  }
}

std::string CharToText(std::int64_t code) {
  std::string text;
  tools::AppendUtf8(text, static_cast<char32_t>(code));
  return text;
}

Value DefaultValue(const Type& type) {
  Value v;
  switch (type.kind) {
    case TypeKind::Double:
    case TypeKind::Single: v.SetFloat(0); break;
    case TypeKind::Boolean: v.SetBool(false); break;
    case TypeKind::Char: v.SetChar(0); break;
    case TypeKind::String: v.SetObject(ValueKind::String, nullptr); break;
    case TypeKind::DynArray:
    case TypeKind::OpenArray:
    case TypeKind::Nil: v.SetObject(ValueKind::Object, nullptr); break;
    case TypeKind::StaticArray: v.SetObject(ValueKind::Object, NewArray(type, type.Count())); break;
    case TypeKind::Record: v.SetObject(ValueKind::Object, NewArray(type, 0)); break;
    default: v.SetInt(0); break;
  }
  return v;
}

ArrayObject* NewArray(const Type& type, std::int64_t count) {
  auto object = std::make_unique<ArrayObject>();
  object->type = &type;
  if (type.kind == TypeKind::StaticArray) object->low = type.low;
  if (type.kind == TypeKind::Record) {
    object->items.reserve(type.fields.size());
    for (const Field& field : type.fields) object->items.push_back(DefaultValue(*field.type));
  } else {
    object->items.reserve(static_cast<std::size_t>(count));
    for (std::int64_t k = 0; k < count; ++k) object->items.push_back(DefaultValue(*type.element));
  }
  return object.release();
}

namespace {

bool ItemIsAggregate(const ArrayObject& object, std::size_t index) {
  const Type& type = *object.type;
  const Type* itemType = type.kind == TypeKind::Record ? type.fields[index].type : type.element;
  return itemType->IsAggregate();
}

}  // namespace

void CopyAggregate(ArrayObject& target, const ArrayObject& source) {
  if (&target == &source) return;
  // Both have the same type, so the items line up; nested records and static arrays are values too.
  for (std::size_t k = 0; k < target.items.size() && k < source.items.size(); ++k) {
    if (ItemIsAggregate(source, k) && target.items[k].obj != nullptr && source.items[k].obj != nullptr) {
      CopyAggregate(*static_cast<ArrayObject*>(target.items[k].obj),
                    *static_cast<const ArrayObject*>(source.items[k].obj));
    } else {
      target.items[k] = source.items[k];
    }
  }
}

Value CloneAggregate(const Value& aggregate) {
  const auto& source = *static_cast<const ArrayObject*>(aggregate.obj);
  Value v;
  ArrayObject* copy = NewArray(*source.type, static_cast<std::int64_t>(source.items.size()));
  v.SetObject(ValueKind::Object, copy);
  CopyAggregate(*copy, source);
  return v;
}

}  // namespace quarvel::pascalscript
