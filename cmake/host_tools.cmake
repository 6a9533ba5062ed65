# The host tools of tools/ are built natively in every tree, the cross-compiled ones included,
# as an external project: target `host_tools`, programs in ${SONVISTA_HOST_TOOLS_DIR}.
# A custom command that runs a tool lists `host_tools` in its DEPENDS and names the program as
# ${SONVISTA_HOST_TOOLS_DIR}/NAME.
include(ExternalProject)
set(SONVISTA_HOST_TOOLS_DIR ${CMAKE_BINARY_DIR}/host-tools)
ExternalProject_Add(host_tools
    SOURCE_DIR ${CMAKE_SOURCE_DIR}/tools
    BINARY_DIR ${SONVISTA_HOST_TOOLS_DIR}
    CMAKE_ARGS -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_COMPILER=c++
    INSTALL_COMMAND ""
    BUILD_ALWAYS ON
    USES_TERMINAL_BUILD OFF)
