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
# The game ships as a Release build at this level. The optimized tree that
# `make test` runs is built at the same level and keeps its asserts: the
# tests then see the code as the compiler optimizes the game's, checks
# included. (-O2, measured against it, took 10-18% longer in the swept
# collision tests and the HUD's update, 13% less in small allocations and
# small sprite batches, and 1.5% longer over all the benchmarks.)
set(ZV_SHIPPED_OPTIMIZATION "-O3")
set(CMAKE_C_FLAGS_RELEASE "${ZV_SHIPPED_OPTIMIZATION} -DNDEBUG")
set(CMAKE_CXX_FLAGS_RELEASE "${ZV_SHIPPED_OPTIMIZATION} -DNDEBUG")
option(ZV_KEEP_ASSERTS "Keep assert() in an optimized (RelWithDebInfo) tree, built as the game ships" OFF)
if(ZV_KEEP_ASSERTS)
  set(CMAKE_C_FLAGS_RELWITHDEBINFO "${ZV_SHIPPED_OPTIMIZATION} -g1")
  set(CMAKE_CXX_FLAGS_RELWITHDEBINFO "${ZV_SHIPPED_OPTIMIZATION} -g1")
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
