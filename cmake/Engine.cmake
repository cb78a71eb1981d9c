# zv_add_sources(): add every .cpp of the calling folder to the engine.
# Files under a "main/" subfolder are program entry points and stay out.
function(zv_add_sources)
  file(GLOB _srcs CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp")
  if(_srcs)
    target_sources(zorvane_engine PRIVATE ${_srcs})
  endif()
endfunction()

# zv_link_engine(target): link the whole engine archive. The global
# allocation operators and the start-up class registrations live in units
# that nothing names, so the linker must keep every object file.
function(zv_link_engine tgt)
  target_link_libraries(${tgt} PRIVATE "$<LINK_LIBRARY:WHOLE_ARCHIVE,zorvane_engine>" zv_deps)
  target_include_directories(${tgt} PRIVATE ${CMAKE_SOURCE_DIR})
endfunction()
