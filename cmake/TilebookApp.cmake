# The app executable: app/main.cpp and every library it assembles. Defined after all folders so
# that it can link whichever libraries exist.
add_executable(tilebook ${PROJECT_SOURCE_DIR}/app/main.cpp)
set(app_libs)
foreach(lib platform common app recognition book screens games arithmetic wordkit sim assembly)
  if(TARGET tilebook_${lib})
    list(APPEND app_libs tilebook_${lib})
  endif()
endforeach()
target_link_libraries(tilebook PRIVATE tilebook_warnings ${app_libs})
target_compile_definitions(tilebook PRIVATE TILEBOOK_VERSION="${PROJECT_VERSION}")
set_target_properties(tilebook PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/app)
