# The library's sources, compile definitions and the warnings that only its
# own sources take (C++ casts, not C casts; the tests are not held to that),
# one list for the library (CMakeLists.txt) and for the fuzz build
# (tests/fuzz). The includer sets
# MIVO_ROOT, MIVO_TARGET_NAME, MIVO_VERSION_TEXT and MIVO_BUILD_TIME.
file(GLOB MIVO_SOURCES CONFIGURE_DEPENDS ${MIVO_ROOT}/src/comm/*.cpp ${MIVO_ROOT}/src/kine/*.cpp)
set(MIVO_DEFINITIONS
  MIVO_BUILDING_LIBRARY
  MIVO_TARGET_NAME="${MIVO_TARGET_NAME}"
  MIVO_VERSION_NUMBER="${MIVO_VERSION_TEXT}"
  MIVO_BUILD_TIME="${MIVO_BUILD_TIME}")
set(MIVO_SOURCE_WARNINGS -Wold-style-cast)
