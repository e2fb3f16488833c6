# qs_library(NAME SHARED FOLDERS f1 f2 ... [EXTRA_SOURCES files] [PUBLIC_LIBS libs])
#
# Builds every .cpp/.c of each named folder into an object library
# NAME_<folder>_objs, then the shared library NAME from them all, and
# NAME_static (same objects) for the test programs, which need the hidden internal symbols. A folder with no
# sources yet adds nothing; a library with no sources at all is not created.
function(qs_library name kind)
  cmake_parse_arguments(Q "" "" "FOLDERS;EXTRA_SOURCES;PUBLIC_LIBS" ${ARGN})
  # One object library per folder (NAME_<folder>_objs), so that the build
  # follows the layer folders; the library is made of all of them.
  set(objs)
  set(first TRUE)
  string(TOUPPER ${name} up)
  set(libs)
  foreach(l IN LISTS Q_PUBLIC_LIBS)
    if(TARGET ${l} OR l MATCHES "::" OR l MATCHES "^-" OR l STREQUAL "dl")
      list(APPEND libs ${l})
    endif()
  endforeach()
  set(extra)
  foreach(e IN LISTS Q_EXTRA_SOURCES)
    if(EXISTS ${CMAKE_SOURCE_DIR}/${e})
      list(APPEND extra ${CMAKE_SOURCE_DIR}/${e})
    endif()
  endforeach()
  foreach(f IN LISTS Q_FOLDERS)
    file(GLOB_RECURSE s CONFIGURE_DEPENDS
      ${CMAKE_SOURCE_DIR}/${f}/*.cpp ${CMAKE_SOURCE_DIR}/${f}/*.c)
    if(first AND s)
      list(APPEND s ${extra})
      set(first FALSE)
    endif()
    if(NOT s)
      continue()
    endif()
    set(o ${name}_${f}_objs)
    add_library(${o} OBJECT ${s})
    target_include_directories(${o} PUBLIC ${CMAKE_SOURCE_DIR}/include ${CMAKE_SOURCE_DIR})
    target_compile_options(${o} PRIVATE ${QS_WARNINGS})
    target_compile_definitions(${o} PRIVATE BUILDING_${up}=1)
    target_link_libraries(${o} PUBLIC ${libs})
    list(APPEND objs $<TARGET_OBJECTS:${o}>)
  endforeach()
  if(NOT objs)
    return()
  endif()
  add_library(${name} ${kind} ${objs})
  target_link_libraries(${name} PUBLIC ${libs})
  # Our shared libraries find each other beside themselves, in the build
  # tree as where they are installed or copied: a run path naming the build
  # folder would load a second copy of a library from there.
  if(kind STREQUAL "SHARED")
    set_target_properties(${name} PROPERTIES BUILD_WITH_INSTALL_RPATH ON INSTALL_RPATH "$ORIGIN")
  endif()
  target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR}/include ${CMAKE_SOURCE_DIR})
  # Sanitized shared libraries leave the sanitizer runtime's symbols to the
  # program that loads them, so only the plain build forbids undefined ones.
  if(NOT QS_SANITIZE)
    target_link_options(${name} PRIVATE -Wl,--no-undefined)
  endif()
  add_library(${name}_static STATIC ${objs})
  target_link_libraries(${name}_static PUBLIC ${libs})
  target_include_directories(${name}_static PUBLIC ${CMAKE_SOURCE_DIR}/include ${CMAKE_SOURCE_DIR})
  target_compile_definitions(${name}_static INTERFACE BUILDING_${up}=1)
endfunction()
