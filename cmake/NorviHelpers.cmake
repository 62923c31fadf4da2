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
  # Building the header costs about as much as compiling a few files: worth it for a large feature.
  set(units ${F_SOURCES})
  list(FILTER units INCLUDE REGEX "\\.cpp$")
  list(LENGTH units count)
  if(count GREATER_EQUAL 8)
    norvi_precompile(${target} QUICK)
  endif()
endfunction()

# norvi_precompile(target CORE|QUICK)
# Precompiles the Qt and coroutine headers that nearly every file of the target includes (QUICK
# adds Qt Quick and QML). Only what the files include anyway is listed, so a file still names what
# it uses; builds without precompiled headers (clang, cross builds) keep that honest. The files
# qmlcachegen writes for the QML files include little, and are left out. With ccache, the
# sloppiness it needs for precompiled headers is set by the top-level CMakeLists.txt.
function(norvi_precompile target kind)
  if(NOT NORVI_PRECOMPILED_HEADERS)
    return()
  endif()
  set(headers <QtCore/QObject> <QtCore/QString> <QtCore/QList> <QtCore/QHash> <QtCore/QVariant>
              <QtCore/QDateTime> <QCoroTask> <functional> <memory> <optional>)
  if(kind STREQUAL "QUICK")
    list(APPEND headers <QtQml/QQmlEngine> <QtQuick/QQuickItem>)
  endif()
  target_precompile_headers(${target} PRIVATE ${headers})
  # The arguments of a deferred call are read when it runs: the target's name goes in as text.
  cmake_language(EVAL CODE "cmake_language(DEFER CALL norvi_skip_qmlcache_pch [[${target}]])")
endfunction()

# Run once the directory is read, when qt_add_qml_module has added the generated sources.
function(norvi_skip_qmlcache_pch target)
  get_target_property(sources ${target} SOURCES)
  list(FILTER sources INCLUDE REGEX "/\\.rcc/qmlcache/")
  if(sources)
    set_source_files_properties(${sources} PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
  endif()
endfunction()

# Runs a command on an X server of its own; every test that opens a window on X goes through it.
set(NORVI_RUN_UNDER_XVFB ${PROJECT_SOURCE_DIR}/tests/support/run-under-xvfb)

# norvi_add_test(NAME name LABEL unit|integration|ui SOURCES ... LIBS ... [ENV k=v ...] [TIMEOUT s])
# Builds a QTest executable and registers it with CTest under the label.
function(norvi_add_test)
  cmake_parse_arguments(T "" "NAME;LABEL;TIMEOUT" "SOURCES;LIBS;ENV" ${ARGN})
  add_executable(${T_NAME} ${T_SOURCES})
  norvi_target_defaults(${T_NAME})
  # Every test finds the shared rigs and fakes of tests/support.
  target_link_libraries(${T_NAME} PRIVATE Qt6::Test norvi_test_support ${T_LIBS})
  # A test with a window (on X) gets an X server of its own, so tests can run side by side.
  if(T_ENV MATCHES "QT_QPA_PLATFORM=xcb")
    add_test(NAME ${T_NAME} COMMAND ${NORVI_RUN_UNDER_XVFB} $<TARGET_FILE:${T_NAME}>)
  else()
    add_test(NAME ${T_NAME} COMMAND ${T_NAME})
  endif()
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 120)
  endif()
  set_tests_properties(${T_NAME} PROPERTIES LABELS "${T_LABEL}" TIMEOUT ${T_TIMEOUT}
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;${T_ENV}")
endfunction()
