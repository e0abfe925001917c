# Warnings for all of our own code, on one interface target that every library links PRIVATE.
add_library(tilebook_warnings INTERFACE)
target_compile_options(tilebook_warnings INTERFACE -Wall -Wextra -Wno-missing-field-initializers)

# tilebook_library(NAME folder-name [SOURCES_DIR dir] PUBLIC ... PRIVATE ...)
# Builds tilebook_<NAME> (alias tilebook::<NAME>) from every .cpp of the folder outside tests/,
# with the repository root on the include path so headers are included as "folder/file.h".
function(tilebook_library name)
  cmake_parse_arguments(ARG "" "" "PUBLIC;PRIVATE" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  list(FILTER sources EXCLUDE REGEX "/tests/")
  list(FILTER sources EXCLUDE REGEX "/main\\.cpp$")
  # A subfolder with a CMakeLists.txt of its own is another library (app/screens).
  file(GLOB_RECURSE nested CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*/CMakeLists.txt)
  foreach(sub ${nested})
    get_filename_component(subdir ${sub} DIRECTORY)
    list(FILTER sources EXCLUDE REGEX "^${subdir}/")
  endforeach()
  add_library(tilebook_${name} STATIC ${sources})
  add_library(tilebook::${name} ALIAS tilebook_${name})
  target_include_directories(tilebook_${name} PUBLIC ${PROJECT_SOURCE_DIR} ${PROJECT_BINARY_DIR}/generated)
  target_link_libraries(tilebook_${name} PUBLIC ${ARG_PUBLIC} PRIVATE tilebook_warnings ${ARG_PRIVATE})
endfunction()

# tilebook_tests(NAME LIBS ...): one GoogleTest executable of every .cpp in tests/, under CTest.
function(tilebook_tests name)
  if(NOT TILEBOOK_BUILD_TESTS)
    return()
  endif()
  file(GLOB test_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/*.cpp)
  if(NOT test_sources)
    return()
  endif()
  add_executable(tilebook_${name}_tests ${test_sources} ${PROJECT_SOURCE_DIR}/cmake/test_support/sequential_opencv.cpp)
  target_link_libraries(tilebook_${name}_tests PRIVATE tilebook_warnings ${ARGN} GTest::gtest GTest::gmock GTest::gtest_main)
  target_compile_definitions(tilebook_${name}_tests PRIVATE
    TILEBOOK_SOURCE_DIR="${PROJECT_SOURCE_DIR}" TILEBOOK_BINARY_DIR="${PROJECT_BINARY_DIR}")
  gtest_discover_tests(tilebook_${name}_tests DISCOVERY_MODE PRE_TEST
    PROPERTIES ENVIRONMENT "SDL_VIDEODRIVER=offscreen;SDL_AUDIODRIVER=dummy")
endfunction()
