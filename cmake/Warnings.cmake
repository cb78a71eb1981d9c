# Compiler and linker settings for our own code; third-party headers come
# in as SYSTEM.
add_compile_options(-Wall -Wextra)
if(NOT CMAKE_BUILD_TYPE)
  set(CMAKE_BUILD_TYPE Debug)
endif()

# Line tables are all that test failures and sanitizer reports need, and
# they keep the debug builds' compiles and links quick.
set(CMAKE_C_FLAGS_DEBUG "-g1")
set(CMAKE_CXX_FLAGS_DEBUG "-g1")
# The optimized tree that `make test` runs keeps its asserts: the tests
# then see the code as the compiler optimizes it, checks included.
option(ZV_KEEP_ASSERTS "Keep assert() in an optimized (RelWithDebInfo) tree" OFF)
if(ZV_KEEP_ASSERTS)
  set(CMAKE_C_FLAGS_RELWITHDEBINFO "-O2 -g1")
  set(CMAKE_CXX_FLAGS_RELWITHDEBINFO "-O2 -g1")
else()
  set(CMAKE_C_FLAGS_RELWITHDEBINFO "-O2 -g1 -DNDEBUG")
  set(CMAKE_CXX_FLAGS_RELWITHDEBINFO "-O2 -g1 -DNDEBUG")
endif()

# A faster linker when there is one: every test executable links the whole
# engine archive. lld serves GCC as well as clang, in half gold's time.
find_program(ZV_LLD ld.lld)
if(ZV_LLD)
  add_link_options(-fuse-ld=lld)
elseif(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  add_link_options(-fuse-ld=gold)
endif()
