# Shared compile options for every target of the project.
function(norvi_target_defaults target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wno-missing-field-initializers)
  target_compile_definitions(${target} PRIVATE QT_NO_FOREACH)
endfunction()

# norvi_add_test(NAME name LABEL unit|integration|ui SOURCES ... LIBS ... [ENV k=v ...] [TIMEOUT s])
# Builds a QTest executable and registers it with CTest under the label.
function(norvi_add_test)
  cmake_parse_arguments(T "" "NAME;LABEL;TIMEOUT" "SOURCES;LIBS;ENV" ${ARGN})
  add_executable(${T_NAME} ${T_SOURCES})
  norvi_target_defaults(${T_NAME})
  # Every test finds the shared rigs and fakes of tests/support.
  target_link_libraries(${T_NAME} PRIVATE Qt6::Test norvi_test_support ${T_LIBS})
  add_test(NAME ${T_NAME} COMMAND ${T_NAME})
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 120)
  endif()
  set_tests_properties(${T_NAME} PROPERTIES LABELS "${T_LABEL}" TIMEOUT ${T_TIMEOUT}
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;${T_ENV}")
endfunction()
