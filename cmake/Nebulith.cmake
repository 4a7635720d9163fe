# nebulith_library(<name> DIRS <dir>... [DEPS <target>...] [SYSTEM_INCLUDES <dir>...] [DEFINES <def>...])
# A static library of every .cpp/.h/.qrc directly inside the given folders (relative to the current source dir).
function(nebulith_library name)
  cmake_parse_arguments(ARG "" "" "DIRS;DEPS;SYSTEM_INCLUDES;DEFINES" ${ARGN})
  set(sources)
  foreach(dir IN LISTS ARG_DIRS)
    file(GLOB found CONFIGURE_DEPENDS
      ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*.cpp
      ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*.h
      ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*.ui
      ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*.qrc)
    list(APPEND sources ${found})
  endforeach()
  set(cpp ${sources})
  list(FILTER cpp INCLUDE REGEX "\\.cpp$")
  if(cpp)
    add_library(${name} STATIC ${sources})
  else()
    add_library(${name} INTERFACE)
  endif()
  if(cpp)
    set(scope PUBLIC)
  else()
    set(scope INTERFACE)
  endif()
  target_include_directories(${name} ${scope} ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} ${scope} ${ARG_DEPS})
  if(ARG_SYSTEM_INCLUDES)
    target_include_directories(${name} SYSTEM ${scope} ${ARG_SYSTEM_INCLUDES})
  endif()
  if(ARG_DEFINES)
    target_compile_definitions(${name} ${scope} ${ARG_DEFINES})
  endif()
endfunction()

# nebulith_tests(<name> DIR <dir> DEPS <target>... [X11])
# One GoogleTest executable of every .cpp below tests/<dir>, registered with CTest. Qt runs on the offscreen
# platform, or with X11 on the xcb platform (OpenGL widgets need a display; run ctest under xvfb-run).
function(nebulith_tests name)
  cmake_parse_arguments(ARG "X11" "DIR" "DEPS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${ARG_DIR}/*.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/${ARG_DIR}/*.h)
  if(NOT sources)
    return()
  endif()
  add_executable(${name} ${sources})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gtest_main Threads::Threads)
  target_compile_definitions(${name} PRIVATE NEBULITH_TEST_DATA_DIR="${CMAKE_CURRENT_SOURCE_DIR}/data"
    NEBULITH_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
  # Programs on the xcb platform share one X display, where windows compete for focus and shortcuts: they run
  # one at a time. Offscreen programs have a display of their own each.
  if(ARG_X11)
    set(platform xcb)
    set(serial RESOURCE_LOCK x_display)
  else()
    set(platform offscreen)
    set(serial)
  endif()
  # Tests never touch the user's own settings, data or caches: TestHome.cpp points the XDG folders into the build tree.
  set(home ${CMAKE_BINARY_DIR}/test-home)
  file(MAKE_DIRECTORY ${home}/config ${home}/data ${home}/cache)
  target_sources(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests/TestHome.cpp)
  target_compile_definitions(${name} PRIVATE NEBULITH_TEST_HOME="${home}")
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=${platform}" ${serial})
endfunction()
