// synth::bit_cast: std::bit_cast where the standard library has it, else the
// compiler's builtin of the same meaning. Some libc++ builds (for example the
// one shipped with older WebAssembly toolchains) lack std::bit_cast although
// their compiler provides __builtin_bit_cast.
#pragma once

#include <bit>
#include <type_traits>

namespace synth {

template <class To, class From>
requires(sizeof(To) == sizeof(From) && std::is_trivially_copyable_v<To> &&
         std::is_trivially_copyable_v<From>) constexpr To bit_cast(const From& from) noexcept {
#if defined(__cpp_lib_bit_cast) && __cpp_lib_bit_cast >= 201806L
  return std::bit_cast<To>(from);
#else
  return __builtin_bit_cast(To, from);
#endif
}

}  // namespace synth
