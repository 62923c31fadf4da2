# Toolchain of the Windows build: a Qt for MinGW, named by NORVI_QT_PREFIX (a cache variable or
# the environment variable of the same name), brings its own toolchain file, which this one loads.
#
# - On Linux it is the cross-built Qt that scripts/build-windows unpacks; Qt's build tools (moc,
#   rcc, qmlcachegen, qsb) are the host's (QT_HOST_PATH, Debian's Qt 6.4.2 in /usr), and
#   pkg-config reads only the prefix's .pc files, so no library of the host leaks in.
# - On Windows it is a Qt for MinGW from Qt's installer or MSYS2 (e.g. C:/Qt/6.4.2/mingw_64 or
#   C:/msys64/mingw64); nothing is cross-compiled and the host paths are not needed.
if(NOT NORVI_QT_PREFIX)
  set(NORVI_QT_PREFIX "$ENV{NORVI_QT_PREFIX}")
endif()
if(NOT NORVI_QT_PREFIX OR NOT EXISTS "${NORVI_QT_PREFIX}/lib/cmake/Qt6/qt.toolchain.cmake")
  message(FATAL_ERROR "NORVI_QT_PREFIX must name a Qt for MinGW (the folder holding lib/cmake/Qt6/"
                      "qt.toolchain.cmake); scripts/build-windows sets it on Linux. Got: '${NORVI_QT_PREFIX}'")
endif()
# try_compile runs this file again in a project of its own: hand the prefix on.
set(ENV{NORVI_QT_PREFIX} "${NORVI_QT_PREFIX}")
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES NORVI_QT_PREFIX)

if(NOT CMAKE_HOST_WIN32)
  if(NOT QT_HOST_PATH)
    set(QT_HOST_PATH /usr CACHE PATH "Qt of the build machine, whose tools run during the build")
  endif()
  if(NOT QT_HOST_PATH_CMAKE_DIR)
    set(QT_HOST_PATH_CMAKE_DIR /usr/lib/x86_64-linux-gnu/cmake CACHE PATH "CMake packages of QT_HOST_PATH")
  endif()
  set(ENV{PKG_CONFIG_LIBDIR} "${NORVI_QT_PREFIX}/lib/pkgconfig")
  set(ENV{PKG_CONFIG_PATH} "")
endif()

include("${NORVI_QT_PREFIX}/lib/cmake/Qt6/qt.toolchain.cmake")
