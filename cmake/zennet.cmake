# zn_add_test(NAME src... [LIBS lib...] [ENV VAR=value...] [LABELS l...])
# One GoogleTest program, run by ctest (through wine in the Windows builds).
function(zn_add_test name)
  cmake_parse_arguments(ZT "" "" "LIBS;ENV;LABELS" ${ARGN})
  add_executable(${name} ${ZT_UNPARSED_ARGUMENTS})
  target_link_libraries(${name} PRIVATE zntestsupport ${ZT_LIBS} gmock gtest_main)
  add_test(NAME ${name} COMMAND ${name})
  set(env "ZN_SOURCE_DIR=${CMAKE_SOURCE_DIR}" "ZN_BINARY_DIR=${CMAKE_BINARY_DIR}" ${ZT_ENV})
  if(ZN_WIN32)
    list(APPEND env "WINEDEBUG=-all")
  endif()
  set_tests_properties(${name} PROPERTIES ENVIRONMENT "${env}" TIMEOUT 600)
  if(ZT_LABELS)
    set_tests_properties(${name} PROPERTIES LABELS "${ZT_LABELS}")
  endif()
  if("window" IN_LIST ZT_LABELS)
    # Window tests take turns on the shared display: a test that plays the dialogs as they
    # open would otherwise meet another test's windows.
    set_property(TEST ${name} APPEND PROPERTY RESOURCE_LOCK display)
  endif()
endfunction()

# zn_add_script_test(NAME script args...): a shell-driven test (end to end, under Wine/Xvfb).
function(zn_add_script_test name)
  add_test(NAME ${name} COMMAND bash ${ARGN})
  set_tests_properties(${name} PROPERTIES TIMEOUT 900
    ENVIRONMENT "ZN_SOURCE_DIR=${CMAKE_SOURCE_DIR};ZN_BINARY_DIR=${CMAKE_BINARY_DIR};WINEDEBUG=-all")
endfunction()

# zn_library(NAME src...): a static library of our own sources on the shared seams; a
# missing source stops CMake.
function(zn_library name)
  add_library(${name} STATIC ${ARGN})
  target_link_libraries(${name} PUBLIC znbase)
endfunction()

# zn_import_library(NAME DEF): zn_NAME_imp, the import library of NAME.dll made from our
# own declaration of what the programs import from it (by ordinal where the DLL expects).
function(zn_import_library name def)
  set(implib ${CMAKE_CURRENT_BINARY_DIR}/lib${name}_imp.a)
  add_custom_command(OUTPUT ${implib}
    COMMAND ${CMAKE_DLLTOOL} -d ${def} -l ${implib}
    DEPENDS ${def}
    COMMENT "Import library for ${name}.dll")
  add_custom_target(${name}_implib DEPENDS ${implib})
  add_library(zn_${name}_imp INTERFACE)
  target_link_libraries(zn_${name}_imp INTERFACE ${implib})
  # Whatever links it finds the import library built.
  add_dependencies(zn_${name}_imp ${name}_implib)
endfunction()

# zn_dll(NAME src... DEF def): NAME.dll, exactly so named, exporting what DEF lists, in the
# build's bin folder beside the programs that load it.
function(zn_dll name)
  cmake_parse_arguments(ZD "" "DEF" "" ${ARGN})
  add_library(${name} SHARED ${ZD_UNPARSED_ARGUMENTS} ${ZD_DEF})
  set_target_properties(${name} PROPERTIES PREFIX "" OUTPUT_NAME ${name}
    RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin)
endfunction()
