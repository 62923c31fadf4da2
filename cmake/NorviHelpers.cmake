# Shared compile options for every target of the project.
function(norvi_target_defaults target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wno-missing-field-initializers)
  target_compile_definitions(${target} PRIVATE QT_NO_FOREACH)
endfunction()

# norvi_add_feature(NAME name URI Norvi.Name QML_FILES ... SOURCES ...)
# A feature as a static QML module norvi_<name> (with its plugin norvi_<name>plugin) over the
# shared interface. A feature links the foundation only, never another feature.
function(norvi_add_feature)
  cmake_parse_arguments(F "" "NAME;URI" "QML_FILES;SOURCES" ${ARGN})
  find_package(Qt6 6.4 REQUIRED COMPONENTS Gui Qml Quick)
  set(target norvi_${F_NAME})
  qt_add_library(${target} STATIC)
  norvi_target_defaults(${target})
  target_include_directories(${target} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
  target_link_libraries(${target} PUBLIC norvi_ui norvi_core Qt6::Gui Qt6::Qml Qt6::Quick QCoro6::Core)
  string(REPLACE "." "/" module_dir ${F_URI})
  qt_add_qml_module(${target}
    URI ${F_URI}
    VERSION 1.0
    RESOURCE_PREFIX /qt/qml
    OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/${module_dir}
    IMPORT_PATH ${PROJECT_BINARY_DIR}/src/ui
    QML_FILES ${F_QML_FILES}
    SOURCES ${F_SOURCES}
  )
  norvi_target_defaults(${target}plugin)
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
