// Keeps the module loadable with the libstdc++ of GCC 5 to 10, which the manylinux_2_24
// wheel promises. GCC 11 and later headers make every std::allocator<T>::allocate (a
// std::u32string growing, for one) call std::__throw_bad_array_new_length, a function only
// GCC 11's libstdc++ exports (GLIBCXX_3.4.29). Defining it here, with the behaviour the
// library gives it, binds those calls inside the module; the version script keeps it local,
// so it never stands in for the library's own copy elsewhere. This is what the manylinux
// toolchains' libstdc++_nonshared does for the symbols newer than their system library.
#include <new>

namespace std {

[[noreturn]] void __throw_bad_array_new_length() { throw bad_array_new_length(); }

}  // namespace std
