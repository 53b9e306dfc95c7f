#pragma once
// Readable type names without RTTI, for the container bounds message: the
// declaring keyword comes first for classes ("class String"). Types without an
// explicit name get one derived from the compiler's function signature.
#include <stdint.h>
#include <type_traits>

namespace vd {

namespace detail {
// Extracts "T = ..." from a __PRETTY_FUNCTION__ text into a static buffer,
// without namespace qualifiers.
const char* TypeNameFromSignature(const char* signature, bool isClass);
// "prefix<inner>" in a static buffer (one per call site through `slot`).
const char* ComposeTypeName(char* slot, int32_t cap, const char* prefix, const char* inner);
} // namespace detail

template <class T> struct TypeName {
    static const char* Get() {
        return detail::TypeNameFromSignature(__PRETTY_FUNCTION__, std::is_class_v<T>);
    }
};

#define VD_TYPE_NAME(Type, Text)                                                                   \
    template <> struct vd::TypeName<Type> {                                                        \
        static const char* Get() { return Text; }                                                  \
    };

} // namespace vd

VD_TYPE_NAME(int, "int")
VD_TYPE_NAME(unsigned, "unsigned int")
VD_TYPE_NAME(bool, "bool")
VD_TYPE_NAME(char, "char")
VD_TYPE_NAME(unsigned char, "unsigned char")
VD_TYPE_NAME(int64_t, "__int64")
VD_TYPE_NAME(void*, "void *")
